#pragma once

#include <span>

#include "engine/math/matrix44.h"
#include "engine/math/vector.h"

// Cubic polynomial fitted through four points, built at run time by particle
// and effect code, which evaluates the rows itself. Component j of the rows
// holds the polynomial of coordinate j. The rows mean, by the fill used:
//   through-points (fit*): p(s) = c0 + c1·s + c2·s² + c3·s³ passes through
//     P0..P3 at s = 0, 1, 2, 3;
//   Bezier (bezier*): p(u) = ((c0·u + c1)·u + c2)·u + c3 for u in [0, 1].
// A scalar curve keeps its c0..c3 in the four components of the first row.
class KxCubicCurve {
public:
    KxCubicCurve() = default;
    // Scalar through-points curve of the values values.x..values.w (P0..P3).
    explicit KxCubicCurve(const KxVector4& values) { fitScalar(values); }
    virtual ~KxCubicCurve() = default;

    // Through-points scalar fit into the first row; the other rows are untouched.
    void fitScalar(const KxVector4& values);
    // Through-points fits of x, y from each point's first two floats; z and w
    // of every row are cleared.
    void fit2(std::span<const float, 2> p0, std::span<const float, 2> p1, std::span<const float, 2> p2,
              std::span<const float, 2> p3);
    void fit2Array(std::span<const float, 8> points);
    // Through-points fits of x, y, z; w of every row is cleared.
    void fit3(const KxVector3& p0, const KxVector3& p1, const KxVector3& p2, const KxVector3& p3);
    void fit3Array(const KxMatrix44& points);
    // Through-points fit of all four components of the rows of points.
    void fit4Array(const KxMatrix44& points);
    // Bezier fit of x, y, z with control points p0..p3; w of every row is cleared.
    void bezier3(const KxVector3& p0, const KxVector3& p1, const KxVector3& p2, const KxVector3& p3);
    // Bezier fit of all four components of the rows of points.
    void bezier4Array(const KxMatrix44& points);

    KxVector4 c[4];
};
