#pragma once

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <functional>
#include <random>

#include "engine/math/collision/triangle_distance.h"
#include "engine/math/primitives.h"

// Random shape records for the property and reference tests, and the bands
// within which the routines approximate on purpose. A fixed seed
// gives the same sequence on every run; points lie in a cube of half size
// reach about the origin, so that about half the pairs meet.
class RandomShapes {
public:
    explicit RandomShapes(uint32_t seed, float reach = 4.0f) : mEngine(seed), mReach(reach) {}

    float uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(mEngine); }
    KxVector3 point() { return point(mReach); }
    KxVector3 point(float reach) { return {uniform(-reach, reach), uniform(-reach, reach), uniform(-reach, reach)}; }
    // Uniform over the sphere of directions.
    KxVector3 direction()
    {
        for (;;) {
            const KxVector3 v = point(1.0f);
            if (v.lengthSq() > 0.01f && v.lengthSq() <= 1.0f)
                return v.getNormalized();
        }
    }
    KxLineSegment segment()
    {
        const KxVector3 a = point();
        return {a, a + direction() * uniform(0.1f, 5.0f)};
    }
    KxLine line() { return {point(), direction()}; }
    KxRay ray() { return {point(), direction()}; }
    KxSphere sphere()
    {
        const KxVector3 c = point();
        return {c.x, c.y, c.z, uniform(0.1f, 2.0f)};
    }
    KxCapsule capsule() { return {point(), point(), uniform(0.1f, 1.5f)}; }
    KxAABB box()
    {
        const KxVector3 a = point(mReach * 0.75f);
        return {a, a + KxVector3{uniform(0.2f, 3.0f), uniform(0.2f, 3.0f), uniform(0.2f, 3.0f)}};
    }
    // Unit axes, any orientation.
    KxOBB obb()
    {
        KxMatrix44 coord;
        coord.setEulerTranslation({uniform(-3, 3), uniform(-3, 3), uniform(-3, 3)}, point(mReach * 0.75f));
        return {coord, {uniform(0.2f, 2), uniform(0.2f, 2), uniform(0.2f, 2)}};
    }
    // Doubled area above 1, so never degenerate.
    KxTriangle triangle()
    {
        for (;;) {
            const KxTriangle t{point(), point(), point()};
            if (!KxCollision::isDegenerateTriangle(t) && (t.p1 - t.p0).cross(t.p2 - t.p0).length() > 1.0f) {
                return t;
            }
        }
    }

private:
    std::mt19937 mEngine;
    float mReach;
};

// Directions within ten times the closest-point routines' parallel tolerance
// (1 − c² ≤ 0.01, about 6°): there the pair routines measure from the ends.
inline bool nearlyParallel(const KxVector3& u, const KxVector3& v)
{
    const float c = u.dot(v);
    return 1.0f - c * c <= 0.01f;
}

// A unit direction within the slab tests' limit of a component (0.001) or
// within the edge scans' parallel tolerance of a box axis.
inline bool nearAxis(const KxVector3& d)
{
    const float m[3] = {std::fabs(d.x), std::fabs(d.y), std::fabs(d.z)};
    for (const float c : m) {
        if (c < 0.002f || c > 0.999f)
            return true;
    }
    return false;
}

// Minimum of a convex function over [lo, hi] by golden-section search.
inline float scanMin(const std::function<float(float)>& f, float lo, float hi)
{
    const double g = 0.6180339887498949;
    double a = lo, b = hi;
    double c = b - g * (b - a), d = a + g * (b - a);
    double fc = f(float(c)), fd = f(float(d));
    for (int i = 0; i < 120; ++i) {
        if (fc < fd) {
            b = d, d = c, fd = fc;
            c = b - g * (b - a);
            fc = f(float(c));
        } else {
            a = c, c = d, fc = fd;
            d = a + g * (b - a);
            fd = f(float(d));
        }
    }
    return std::fmin(std::fmin(float(fc), float(fd)), std::fmin(f(lo), f(hi)));
}

// A thin shape as origin, unit direction and parameter range.
struct Thin {
    KxVector3 origin, dir;
    float lo, hi;
    KxVector3 at(float t) const { return origin + dir * t; }
};
inline Thin thinOf(const KxLine& l)
{
    return {l.from, l.dir, -1000.0f, 1000.0f};
}
inline Thin thinOf(const KxRay& r)
{
    return {r.from, r.dir, 0.0f, 1000.0f};
}
inline Thin thinOf(const KxLineSegment& s)
{
    const KxVector3 d = s.p1 - s.p0;
    return {s.p0, d.getNormalized(), 0.0f, d.length()};
}

inline bool finite(const KxVector3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Signed distance of a box from a two-sided plane, from its eight corners:
// the gap when it lies on one side, minus the smaller part's depth when it
// cuts the plane.
inline float boxPlaneDistance(const KxAABB& box, const KxPlane& plane)
{
    float lo = FLT_MAX, hi = -FLT_MAX;
    for (int k = 0; k < 8; ++k) {
        const float c =
            plane.calcDistance({(k & 1) ? box.maxpos.x : box.minpos.x, (k & 2) ? box.maxpos.y : box.minpos.y,
                                (k & 4) ? box.maxpos.z : box.minpos.z});
        lo = std::fmin(lo, c);
        hi = std::fmax(hi, c);
    }
    return lo > 0 ? lo : (hi < 0 ? -hi : -std::fmin(-lo, hi));
}
