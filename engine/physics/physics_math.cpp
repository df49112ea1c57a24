#include "engine/physics/physics_math.h"

#include <algorithm>
#include <cmath>

namespace nPhysics {

float reciprocalSqrt(float x)
{
    return x > 0.0f ? 1.0f / std::sqrt(x) : 0.0f;
}

KxVector3 normalizeRefined(const KxVector3& v)
{
    const float lengthSq = v.lengthSq();
    return v * refineReciprocalSqrt(reciprocalSqrt(lengthSq), lengthSq);
}

float arcCos(float x)
{
    return std::acos(std::clamp(x, -1.0f, 1.0f));
}

KxQuaternion quatMul(const KxQuaternion& a, const KxQuaternion& b)
{
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y + a.y * b.w + a.z * b.x - a.x * b.z,
            a.w * b.z + a.z * b.w + a.x * b.y - a.y * b.x, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

KxQuaternion quatConjugate(const KxQuaternion& q)
{
    return {-q.x, -q.y, -q.z, q.w};
}

float quatLengthSq(const KxQuaternion& q)
{
    return q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
}

KxQuaternion quatNormalize(const KxQuaternion& q)
{
    const float k = reciprocalSqrt(quatLengthSq(q));
    return {q.x * k, q.y * k, q.z * k, q.w * k};
}

KxVector3 quatRotate(const KxQuaternion& q, const KxVector3& v)
{
    // v + 2w(u × v) + 2u × (u × v): the expanded rotation matrix.
    const KxVector3 u(q.x, q.y, q.z);
    const KxVector3 t = u.cross(v) * 2.0f;
    return v + t * q.w + u.cross(t);
}

KxVector3 quatRotateInverse(const KxQuaternion& q, const KxVector3& v)
{
    return quatRotate(quatConjugate(q), v);
}

} // namespace nPhysics
