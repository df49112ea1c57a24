#pragma once

#include <cstdint>

#include "engine/physics/base.h"

namespace nPhysics {

// Handle of one simulated body; its data lives in the physics system's
// per-slot arrays. Owned by the physics system.
class RigidBody : public Base {
    KX_DTI_DECLARE(RigidBody)

public:
    RigidBody() = default;
    explicit RigidBody(uint32_t index) : mIndex(index) {}

    // The body's slot in the solver body array.
    uint32_t mIndex = 0;
};

} // namespace nPhysics
