#pragma once

#include "engine/framework/unit.h"

// The abstract unit base of every physics unit (rigid bodies, ragdolls):
// adds nothing to a unit but its place in the class tree.
class uPhysics : public cUnit {
    KX_DTI_DECLARE(uPhysics)

public:
    ~uPhysics() override = default;
};
