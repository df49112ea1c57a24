#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/math/primitives.h"
#include "tests/engine/math/collision/collision_samples.h"

// Brute-force reference for the cylinder tests: the exact signed distance of a
// point from a solid cylinder, and point samples of the other shapes with the
// spacing that bounds how far any point of the shape lies from a sample.

// Signed distance from the cylinder (minus the depth inside); the axis must
// have a length.
inline float cylinderDistance(const KxCylinder& c, const KxVector3& p)
{
    const KxVector3 d = c.p1 - c.p0;
    const float length = d.length();
    const KxVector3 u = d * (1.0f / length);
    const float t = u.dot(p - c.p0);
    const float radial = (p - c.p0 - u * t).length() - c.r;
    const float axial = std::fmax(-t, t - length);
    if (radial <= 0.0f && axial <= 0.0f)
        return std::fmax(radial, axial);
    const float a = std::fmax(radial, 0.0f), b = std::fmax(axial, 0.0f);
    return std::sqrt(a * a + b * b);
}

// Points of a shape, and the largest distance of any point of the shape from
// the nearest of them.
struct Samples {
    std::vector<KxVector3> points;
    float spacing = 0.0f;
};

// The least signed distance of the samples from the cylinder.
inline float sampledDistance(const KxCylinder& c, const Samples& samples)
{
    float least = INFINITY;
    for (const KxVector3& p : samples.points)
        least = std::fmin(least, cylinderDistance(c, p));
    return least;
}

// Every point of a segment within step/2 of a sample.
inline Samples sampleSegment(const KxVector3& a, const KxVector3& b, int count)
{
    Samples s;
    for (int i = 0; i <= count; ++i)
        s.points.push_back(a + (b - a) * (float(i) / float(count)));
    s.spacing = (b - a).length() / float(count) * 0.5f;
    return s;
}

// The parallelogram a + i·e1 + j·e2 (triangle: i + j ≤ 1 only).
inline Samples sampleSheet(const KxVector3& a, const KxVector3& e1, const KxVector3& e2, int count, bool triangle)
{
    Samples s;
    for (int i = 0; i <= count; ++i) {
        for (int j = 0; j <= count; ++j) {
            if (triangle && i + j > count)
                continue;
            s.points.push_back(a + e1 * (float(i) / float(count)) + e2 * (float(j) / float(count)));
        }
    }
    s.spacing = (e1.length() + e2.length()) / float(count);
    return s;
}

inline void append(Samples& to, const Samples& from)
{
    to.points.insert(to.points.end(), from.points.begin(), from.points.end());
    to.spacing = std::fmax(to.spacing, from.spacing);
}

// The six faces of a box.
inline Samples sampleBoxSurface(const KxAABB& box, int count)
{
    const KxVector3 e = box.maxpos - box.minpos;
    const KxVector3 ex{e.x, 0, 0}, ey{0, e.y, 0}, ez{0, 0, e.z};
    Samples s;
    append(s, sampleSheet(box.minpos, ex, ey, count, false));
    append(s, sampleSheet(box.minpos, ey, ez, count, false));
    append(s, sampleSheet(box.minpos, ex, ez, count, false));
    append(s, sampleSheet(box.maxpos, ex * -1.0f, ey * -1.0f, count, false));
    append(s, sampleSheet(box.maxpos, ey * -1.0f, ez * -1.0f, count, false));
    append(s, sampleSheet(box.maxpos, ex * -1.0f, ez * -1.0f, count, false));
    return s;
}

inline Samples sampleTriangle(const KxTriangle& t, int count)
{
    return sampleSheet(t.p0, t.p1 - t.p0, t.p2 - t.p0, count, true);
}

// The side and both end discs of a cylinder (axis with a length).
inline Samples sampleCylinderSurface(const KxCylinder& c, int count)
{
    const KxVector3 d = c.p1 - c.p0;
    const KxVector3 u = d.getNormalized();
    const KxVector3 e1 = u.cross(std::fabs(u.x) < 0.9f ? KxVector3{1, 0, 0} : KxVector3{0, 1, 0}).getNormalized();
    const KxVector3 e2 = u.cross(e1);
    Samples s;
    for (int i = 0; i < count; ++i) {
        const float angle = 6.2831853f * float(i) / float(count);
        const KxVector3 radial = (e1 * std::cos(angle) + e2 * std::sin(angle)) * c.r;
        for (int j = 0; j <= count; ++j) {
            const float f = float(j) / float(count);
            s.points.push_back(c.p0 + d * f + radial); // side
            s.points.push_back(c.p0 + radial * f);     // p0 disc
            s.points.push_back(c.p1 + radial * f);     // p1 disc
        }
    }
    s.spacing = (6.2831853f * c.r + d.length() + c.r) / float(count);
    return s;
}

// A random cylinder about as large as the shapes of RandomShapes.
inline KxCylinder randomCylinder(RandomShapes& shapes)
{
    const KxVector3 p0 = shapes.point(2.0f);
    return {p0, p0 + shapes.direction() * shapes.uniform(0.5f, 4.0f), shapes.uniform(0.3f, 1.5f)};
}

// Reach of the cylinder from its centre.
inline float cylinderReach(const KxCylinder& c)
{
    return (c.p1 - c.p0).length() * 0.5f + c.r;
}

inline KxVector3 cylinderCentre(const KxCylinder& c)
{
    return (c.p0 + c.p1) * 0.5f;
}
