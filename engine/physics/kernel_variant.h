#pragma once

#include "engine/math/vector.h"

// What the contact and joint kernel templates share: which body of an item is
// fixed, and the in-place add of a change to a delta's xyz.
namespace nPhysics {

enum class FixedBody { NONE, A, B };

// v.xyz += d; w kept.
inline void addXyz(KxVector4& v, const KxVector3& d)
{
    v = KxVector4(v.getVector3() + d, v.w);
}

} // namespace nPhysics
