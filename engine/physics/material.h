#pragma once

#include <cstdint>

#include "engine/core/object/object.h"
#include "engine/math/vector.h"

namespace nPhysics {

// Surface parameters of one physics material. The physics system owns a
// fixed set; material i is the immovable partner of every contact between
// a body and a static surface of that material.
class Material : public KxObject {
    KX_DTI_DECLARE(Material)

public:
    Material() = default;

    float mStaticFriction = 2.0f;
    float mKineticFriction = 1.4f;
    // The solver row holds 1 + this value.
    float mRestitution = 0.0f;
    KxVector3 mReference;
    uint32_t mReserved = 0;
};

} // namespace nPhysics
