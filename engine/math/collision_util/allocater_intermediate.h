#pragma once
#include "engine/core/object/object.h"

namespace nCollision {

// A member-less base of collision classes that are allocated and freed
// through their own type records (tree nodes, collider parameters).
class cAllocaterIntermediate : public KxObject {
    KX_DTI_DECLARE(cAllocaterIntermediate)

public:
    ~cAllocaterIntermediate() override = default;

protected:
    cAllocaterIntermediate() = default;
};

} // namespace nCollision
