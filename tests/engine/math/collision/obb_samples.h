#pragma once

#include "engine/math/matrix44.h"
#include "engine/math/primitives.h"
#include "tests/engine/math/math_expect.h"

// Oriented boxes for the oriented-box tests.

inline KxOBB makeOBB(const KxMatrix44& axes, const KxVector3& centre, const KxVector3& extent)
{
    KxOBB box{axes, extent};
    box.coord.setRow(3, {centre, 1.0f});
    return box;
}

inline KxOBB makeOBB(const KxVector3& centre, const KxVector3& extent)
{
    return makeOBB(KxMatrix44::IDENTITY, centre, extent);
}

// Axes scaled uniformly by scale (rows of length scale).
inline KxOBB makeScaledOBB(float scale, const KxVector3& centre, const KxVector3& extent)
{
    KxMatrix44 axes;
    for (int k = 0; k < 3; ++k)
        axes.m[k][k] = scale;
    return makeOBB(axes, centre, extent);
}

inline bool finiteVector(const KxVector3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}
