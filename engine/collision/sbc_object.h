#pragma once
#include "engine/collision/collision_system.h"

// The registry of geometry collision units. So far its enable flag and
// empty steps; the units and their trees come with the carried collision.
class sCollision::SbcObject {
public:
    void beginFrame() {}
    void update() {}
    void reset() {}
    void shiftOrigin(const KxVector3&) {}

    bool mbEnable = true;
    // Set by the world's reset.
    bool mbResetFlag = false;
};
