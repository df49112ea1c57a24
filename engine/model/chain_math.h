#pragma once
#include <cmath>

#include "engine/math/matrix44.h"
#include "engine/math/quaternion.h"
#include "engine/math/vector.h"
#include "engine/model/motion_math.h"

// Matrix and rotation helpers of the chain solver.
namespace nChainMath {

inline constexpr float kEpsilon = 1.19209e-07f;

inline KxVector3 row3(const KxMatrix44& m, int r)
{
    return {m.m[r][0], m.m[r][1], m.m[r][2]};
}

inline void setRow3(KxMatrix44& m, int r, const KxVector3& v)
{
    m.m[r][0] = v.x;
    m.m[r][1] = v.y;
    m.m[r][2] = v.z;
}

// The inverse of a rotation-and-translation: rotation transposed.
inline KxMatrix44 rigidInverse(const KxMatrix44& m)
{
    KxMatrix44 r;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j)
            r.m[i][j] = m.m[j][i];
    }
    const KxVector3 t = row3(m, 3);
    for (int j = 0; j < 3; ++j)
        r.m[3][j] = -(t.x * r.m[0][j] + t.y * r.m[1][j] + t.z * r.m[2][j]);
    return r;
}

// The rotation taking unit vector a to unit vector b along the shortest
// arc; for nearly opposite vectors a half turn about an axis perpendicular
// to a.
inline KxQuaternion shortestArc(const KxVector3& a, const KxVector3& b)
{
    const float c = a.dot(b);
    if (c < -0.999f) {
        KxVector3 axis;
        if (std::fabs(a.x) < 0.01f)
            axis = a.cross({1.0f, 0.0f, 0.0f});
        else if (std::fabs(a.y) < 0.01f)
            axis = a.cross({0.0f, 1.0f, 0.0f});
        else
            axis = a.cross({0.0f, 0.0f, 1.0f});
        axis.normalize();
        // sin(π/2) = 1, cos(π/2) = 0: a half turn.
        return {axis.x, axis.y, axis.z, 0.0f};
    }
    const float s = std::sqrt((1.0f + c) * 2.0f);
    const KxVector3 axis = a.cross(b) * (1.0f / s);
    return {axis.x, axis.y, axis.z, s * 0.5f};
}

// The rotation rows of m turned by q (row vectors: each row times q's
// matrix); the translation row is kept.
inline void rotateRows(KxMatrix44& m, const KxQuaternion& q)
{
    for (int r = 0; r < 3; ++r)
        setRow3(m, r, nMotionMath::rotate(q, row3(m, r)));
}

} // namespace nChainMath
