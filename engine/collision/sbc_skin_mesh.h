#pragma once
#include "engine/collision/collision_system.h"

// The registry of moving static-collision units. So far its enable flag and
// empty steps; the units and their tree come with the carried collision.
class sCollision::cSbcSkinMesh {
public:
    void beginFrame() {}
    void update() {}
    void reset() {}
    // Whether a registered unit's leaf meets the box: none are yet.
    bool isInBox(const KxVector3&, const KxVector3&) const { return false; }

    bool mbEnable = true;
    // Set by the world's reset.
    bool mbResetFlag = false;
};
