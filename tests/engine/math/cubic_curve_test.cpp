#include "engine/math/cubic_curve.h"

#include <gtest/gtest.h>

#include "tests/engine/math/math_expect.h"

namespace {

// p(s) = c0 + c1·s + c2·s² + c3·s³.
KxVector4 throughPointsAt(const KxCubicCurve& c, float s)
{
    return c.c[0] + c.c[1] * s + c.c[2] * (s * s) + c.c[3] * (s * s * s);
}

// p(u) = ((c0·u + c1)·u + c2)·u + c3.
KxVector4 bezierAt(const KxCubicCurve& c, float u)
{
    return ((c.c[0] * u + c.c[1]) * u + c.c[2]) * u + c.c[3];
}

const KxMatrix44 kPoints({1.0f, -2.0f, 3.0f, 4.0f}, {2.0f, 0.5f, -1.0f, 8.0f}, {-3.0f, 1.0f, 0.0f, 2.0f},
                         {5.0f, 5.0f, 2.5f, -1.0f});

// A marker the fills must overwrite or leave, depending on the component.
KxCubicCurve dirtyCurve()
{
    KxCubicCurve c;
    for (KxVector4& row : c.c)
        row = {9.0f, 9.0f, 9.0f, 9.0f};
    return c;
}

TEST(KxCubicCurve, ThroughPointsFitsPassThroughAllFourPoints)
{
    KxCubicCurve four = dirtyCurve();
    four.fit4Array(kPoints);
    KxCubicCurve three = dirtyCurve();
    three.fit3Array(kPoints);
    KxCubicCurve separate = dirtyCurve();
    separate.fit3(kPoints.getRow(0).getVector3(), kPoints.getRow(1).getVector3(), kPoints.getRow(2).getVector3(),
                  kPoints.getRow(3).getVector3());
    const float flat[8] = {1.0f, -2.0f, 2.0f, 0.5f, -3.0f, 1.0f, 5.0f, 5.0f};
    KxCubicCurve two = dirtyCurve();
    two.fit2Array(flat);

    for (int k = 0; k < 4; ++k) {
        const KxVector4 p = kPoints.getRow(k);
        const float s = float(k);
        EXPECT_TRUE(vectorNear(throughPointsAt(four, s), p, 1e-5f)) << k;
        EXPECT_TRUE(vectorNear(throughPointsAt(three, s), {p.getVector3(), 0.0f}, 1e-5f)) << k;
        EXPECT_TRUE(vectorNear(throughPointsAt(separate, s), {p.getVector3(), 0.0f}, 1e-5f)) << k;
        EXPECT_TRUE(vectorNear(throughPointsAt(two, s), {p.x, p.y, 0.0f, 0.0f}, 1e-5f)) << k;
    }
}

TEST(KxCubicCurve, ThroughPointsCoefficientsStartWithTheConstantTerm)
{
    KxCubicCurve c;
    c.fit3({0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0});
    EXPECT_TRUE(vectorNear(c.c[0], {0, 0, 0, 0}, 1e-6f));
    EXPECT_TRUE(vectorNear(c.c[1], {1, 0, 0, 0}, 1e-6f));
    EXPECT_TRUE(vectorNear(c.c[2], {0, 0, 0, 0}, 1e-6f));
    EXPECT_TRUE(vectorNear(c.c[3], {0, 0, 0, 0}, 1e-6f));
}

TEST(KxCubicCurve, ScalarFitFillsOnlyTheFirstRow)
{
    KxCubicCurve c = dirtyCurve();
    c.fitScalar({1.0f, 3.0f, 7.0f, 13.0f}); // s² + s + 1
    EXPECT_TRUE(vectorNear(c.c[0], {1.0f, 1.0f, 1.0f, 0.0f}, 1e-5f));
    EXPECT_TRUE(vectorNear(c.c[1], {9, 9, 9, 9}, 0.0f));
    const KxCubicCurve constructed(KxVector4{1.0f, 3.0f, 7.0f, 13.0f});
    EXPECT_TRUE(vectorNear(constructed.c[0], c.c[0], 0.0f));
}

TEST(KxCubicCurve, BezierFitsRunFromTheFirstToTheLastControlPoint)
{
    KxCubicCurve four = dirtyCurve();
    four.bezier4Array(kPoints);
    KxCubicCurve three = dirtyCurve();
    three.bezier3(kPoints.getRow(0).getVector3(), kPoints.getRow(1).getVector3(), kPoints.getRow(2).getVector3(),
                  kPoints.getRow(3).getVector3());
    const KxVector4 p0 = kPoints.getRow(0), p1 = kPoints.getRow(1), p2 = kPoints.getRow(2), p3 = kPoints.getRow(3);
    EXPECT_TRUE(vectorNear(bezierAt(four, 0.0f), p0, 0.0f));
    EXPECT_TRUE(vectorNear(bezierAt(four, 1.0f), p3, 1e-5f));
    // The middle of a cubic Bezier is (P0 + 3·P1 + 3·P2 + P3) / 8.
    EXPECT_TRUE(vectorNear(bezierAt(four, 0.5f), (p0 + p1 * 3.0f + p2 * 3.0f + p3) * 0.125f, 1e-5f));
    EXPECT_TRUE(vectorNear(bezierAt(three, 0.0f), {p0.getVector3(), 0.0f}, 0.0f));
    EXPECT_TRUE(vectorNear(bezierAt(three, 1.0f), {p3.getVector3(), 0.0f}, 1e-5f));
}

} // namespace
