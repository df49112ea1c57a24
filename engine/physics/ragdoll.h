#pragma once
#include <cstdint>
#include <vector>

#include "engine/math/matrix44.h"
#include "engine/physics/physics_unit.h"

class cResource;
class uModel;

// A ragdoll: a model's joints driven by simulated rigid bodies. This form
// carries what the ragdoll joint constraints read: the state bits that say
// whether the ragdoll simulates, and each body's world pose. The owner sets
// the resource and model it is built from; the bodies' poses are written
// each step by whoever runs the bodies.
class uRagdoll : public uPhysics {
    KX_DTI_DECLARE(uRagdoll)

public:
    // Bits of mRagdollFlags: the two states in which the bodies simulate.
    static constexpr uint32_t FLAG_SIMULATE = 0x20;
    static constexpr uint32_t FLAG_SIMULATE_DRIVEN = 0x80;

    bool isSimulating() const { return (mRagdollFlags & (FLAG_SIMULATE | FLAG_SIMULATE_DRIVEN)) != 0; }
    // World matrix of a body (rotation rows 0-2, position row 3); the
    // identity without a resource or a model, and for a body it does not have.
    KxMatrix44 getBodyMatrix(uint32_t body) const;

    uint32_t mRagdollFlags = 0;
    cResource* mpResource = nullptr;
    uModel* mpModel = nullptr;
    std::vector<KxMatrix44> mBodyMatrices;
};
