#pragma once

#include "engine/math/quaternion.h"
#include "engine/math/vector.h"

// Scalar and quaternion helpers shared by the mass formulas, the constraint
// row functions and the solver kernels. Exact library functions are used
// throughout so that results do not depend on the processor's estimates.
namespace nPhysics {

// Largest f32: a row bound of ± this is unbounded.
inline constexpr float kUnbounded = 3.4028235e38f;

// 1/√x; 0 for x ≤ 0 (so a zero vector or quaternion scaled by it stays zero).
float reciprocalSqrt(float x);
// The reciprocal the solver kernels take where a processor estimate would
// do: exact, and 0 for x = 0 (a zero row gets no effective mass, not infinity).
inline float reciprocal(float x)
{
    return x != 0.0f ? 1.0f / x : 0.0f;
}
// One Newton step on a reciprocal r of x: 2r − r²·x.
inline float refineReciprocal(float r, float x)
{
    return 2.0f * r - r * r * x;
}
// One Newton step on a reciprocal square root r of x: r·(1.5 − 0.5·x·r²).
inline float refineReciprocalSqrt(float r, float x)
{
    return r * (1.5f - 0.5f * x * r * r);
}
// v scaled by the refined reciprocal square root of its squared length; the
// zero vector stays zero.
KxVector3 normalizeRefined(const KxVector3& v);
// acos with the argument clamped to [−1, 1] (rounding may push a unit
// quaternion's w just past 1).
float arcCos(float x);

// a ⊗ b: the rotation b followed by a.
KxQuaternion quatMul(const KxQuaternion& a, const KxQuaternion& b);
KxQuaternion quatConjugate(const KxQuaternion& q);
// q scaled to unit length; the zero quaternion stays zero.
KxQuaternion quatNormalize(const KxQuaternion& q);
// v rotated by q (q·v·q* for a unit q), the same as v times the row-vector
// matrix KxMatrix44::setQuaternion builds.
KxVector3 quatRotate(const KxQuaternion& q, const KxVector3& v);
// v rotated by the conjugate of q: a world direction seen in q's frame.
KxVector3 quatRotateInverse(const KxQuaternion& q, const KxVector3& v);
// Quaternions stored in record parameter vectors, lane for lane.
inline KxQuaternion asQuaternion(const KxVector4& v)
{
    return {v.x, v.y, v.z, v.w};
}
inline KxVector4 asVector4(const KxQuaternion& q)
{
    return {q.x, q.y, q.z, q.w};
}
// Four-lane squared length.
float quatLengthSq(const KxQuaternion& q);

} // namespace nPhysics
