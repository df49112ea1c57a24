#pragma once

#include "engine/math/vector.h"

// What the contact and joint kernel templates share: which body of an item is
// fixed, the in-place add of a change to a delta's xyz and the inverse
// inertia product. Forced inline: they sit in the kernels' innermost loops.
namespace nPhysics {

enum class FixedBody { NONE, A, B };

// v.xyz += d; w kept.
[[gnu::always_inline]] inline void addXyz(KxVector4& v, const KxVector3& d)
{
    v.x += d.x;
    v.y += d.y;
    v.z += d.z;
}

// I⁻¹·v with the tensor given by its rows.
[[gnu::always_inline]] inline KxVector3 applyInverseInertia(const KxVector4 (&rows)[3], const KxVector3& v)
{
    return {rows[0].x * v.x + rows[0].y * v.y + rows[0].z * v.z, rows[1].x * v.x + rows[1].y * v.y + rows[1].z * v.z,
            rows[2].x * v.x + rows[2].y * v.y + rows[2].z * v.z};
}

} // namespace nPhysics
