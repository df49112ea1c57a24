#pragma once
#include <cmath>

#include "engine/math/quaternion.h"
#include "engine/math/vector.h"

// The rotation arithmetic of motion playback: Hamilton products, inverses,
// rotations by a quaternion's matrix and the normalised linear blend the
// layers use instead of spherical interpolation.
namespace nMotionMath {

inline KxQuaternion multiply(const KxQuaternion& a, const KxQuaternion& b)
{
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

// The conjugate over the squared length; the identity for a zero quaternion.
inline KxQuaternion inverse(const KxQuaternion& q)
{
    const float n = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
    if (n == 0.0f)
        return KxQuaternion::IDENTITY;
    const float s = 1.0f / n;
    return {-q.x * s, -q.y * s, -q.z * s, q.w * s};
}

// v times the rotation matrix of q (row vectors); q is not normalised first.
inline KxVector3 rotate(const KxQuaternion& q, const KxVector3& v)
{
    const float x = q.x, y = q.y, z = q.z, w = q.w;
    return {v.x * (1 - 2 * (y * y + z * z)) + v.y * 2 * (x * y - w * z) + v.z * 2 * (x * z + w * y),
            v.x * 2 * (x * y + w * z) + v.y * (1 - 2 * (x * x + z * z)) + v.z * 2 * (y * z - w * x),
            v.x * 2 * (x * z - w * y) + v.y * 2 * (y * z + w * x) + v.z * (1 - 2 * (x * x + y * y))};
}

inline float dot(const KxQuaternion& a, const KxQuaternion& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
}

// Unit length; a zero quaternion stays as it is.
inline KxQuaternion normalize(const KxQuaternion& q)
{
    const float n = std::sqrt(dot(q, q));
    if (n == 0.0f)
        return q;
    const float s = 1.0f / n;
    return {q.x * s, q.y * s, q.z * s, q.w * s};
}

// a + (b - a) * w with b negated when it points away from a; not normalised.
inline KxQuaternion nlerp(const KxQuaternion& a, const KxQuaternion& b, float w)
{
    const float s = dot(a, b) < 0.0f ? -1.0f : 1.0f;
    return {a.x + (s * b.x - a.x) * w, a.y + (s * b.y - a.y) * w, a.z + (s * b.z - a.z) * w, a.w + (s * b.w - a.w) * w};
}

// The mirror image through the x = 0 plane: translation x, rotation y and z
// negated.
inline KxVector3 mirror(const KxVector3& v)
{
    return {-v.x, v.y, v.z};
}

inline KxQuaternion mirror(const KxQuaternion& q)
{
    return {q.x, -q.y, -q.z, q.w};
}

} // namespace nMotionMath
