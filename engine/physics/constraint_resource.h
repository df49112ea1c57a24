#pragma once
#include <cstdint>

#include "engine/framework/resource.h"

class uConstraint;

// The base of the joint-constraint parameter resources: the identifier and
// priority that a constraint unit built from the resource takes, and that
// a resource can take back from a unit. Each derived resource names its
// own file extension.
class rConstraint : public cResource {
    KX_DTI_DECLARE(rConstraint)

public:
    void registerProperties(KxPropertyList* list) override;
    // The unit's priority and identifier into mPri and mID.
    virtual void copyFromConstraint(const uConstraint& unit);

    uint32_t mID = 0;
    uint32_t mPri = 1000;
};
