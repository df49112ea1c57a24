#pragma once
#include "engine/framework/unit.h"

// The common base of the "geo2" geometry units, their colliders and groups;
// it adds nothing to the unit and is never made by itself.
class uGeometry2Base : public cUnit {
    KX_DTI_DECLARE(uGeometry2Base)

public:
    uGeometry2Base() = default;
    ~uGeometry2Base() override = default;
};
