#pragma once
#include <cstdint>

#include "engine/framework/unit.h"

// An enemy's intelligence: decides what the enemy does. So far a least
// form: the first action it asks for.
class uEmIntel : public cUnit {
    KX_DTI_DECLARE(uEmIntel)

public:
    uEmIntel() = default;
    ~uEmIntel() override = default;

    // The action an enemy that leaves its first action to its intelligence
    // starts with; families override it.
    virtual int32_t getFirstAction() { return 0; }
};
