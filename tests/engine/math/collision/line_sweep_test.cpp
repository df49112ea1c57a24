#include "engine/math/collision/line_sweep.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/engine/math/collision/sweep_expect.h"

namespace {

using namespace KxCollision;

const float kRoot2 = std::sqrt(2.0f);
const float kCapX = std::sqrt(0.75f);

TEST(LineSweep, AABBFoundWhereverItLiesAlongTheLine)
{
    const KxAABB box{{-1, -2, -3}, {1, 2, 3}};
    const KxVector3 diagonal{1 / kRoot2, 1 / kRoot2, 0};
    expectCastCases<KxLine>(
        box, sweepLineAABB,
        {
            {"ahead", {{-5, 0, 0}, {1, 0, 0}}, {true, 4, {-1, 0, 0}, {1, 0, 0}}},
            {"around the point", {{0, 0, 0}, {1, 0, 0}}, {true, -1, {-1, 0, 0}, {1, 0, 0}}},
            {"behind", {{5, 0, 0}, {1, 0, 0}}, {true, -6, {-1, 0, 0}, {1, 0, 0}}},
            // Far beyond three half-diagonals: the back-off follows the box.
            {"far behind", {{100, 0, 0}, {1, 0, 0}}, {true, -101, {-1, 0, 0}, {1, 0, 0}}},
            {"far behind diagonal", {{50, 50, 0}, diagonal}, {true, -51 * kRoot2, {-1, -1, 0}, {1, 0, 0}}},
            {"far ahead", {{0, -1000, 0}, {0, 1, 0}}, {true, 998, {0, -2, 0}, {0, 1, 0}}},
            {"misses", {{-5, 3, 0}, {1, 0, 0}}, {false}},
            {"misses behind", {{500, 3, 0}, {1, 0, 0}}, {false}},
        });
}

TEST(LineSweep, OBBCastsInBoxSpace)
{
    // Box axes x → +y, y → −x; centre (10, 0, 0); world half sizes 2 (x), 1 (y), 3 (z).
    const KxOBB box{{{0, 1, 0, 0}, {-1, 0, 0, 0}, {0, 0, 1, 0}, {10, 0, 0, 1}}, {1, 2, 3}};
    expectCastCases<KxLine>(box, sweepLineOBB,
                            {
                                {"ahead", {{0, 0, 0}, {1, 0, 0}}, {true, 8, {8, 0, 0}, {1, 0, 0}}},
                                {"behind", {{20, 0, 0}, {1, 0, 0}}, {true, -12, {8, 0, 0}, {1, 0, 0}}},
                                {"from above", {{11, 9, 0}, {0, -1, 0}}, {true, 8, {11, 1, 0}, {0, -1, 0}}},
                                {"misses", {{0, 1.5f, 0}, {1, 0, 0}}, {false}},
                            });
}

TEST(LineSweep, SphereEntryAtASignedDistance)
{
    const KxSphere sphere{0, 0, 0, 2};
    expectCastCases<KxLine>(sphere, sweepLineSphere,
                            {
                                {"ahead", {{-5, 0, 0}, {1, 0, 0}}, {true, 3, {-2, 0, 0}, {1, 0, 0}}},
                                {"around the point", {{0, 0, 0}, {1, 0, 0}}, {true, -2, {-2, 0, 0}, {1, 0, 0}}},
                                {"behind", {{10, 0, 0}, {1, 0, 0}}, {true, -12, {-2, 0, 0}, {1, 0, 0}}},
                                {"graze", {{-5, 1.99998f, 0}, {1, 0, 0}}, {true, 5, {0, 1.99998f, 0}, {0, -1, 0}}},
                                {"misses", {{-5, 2.5f, 0}, {1, 0, 0}}, {false}},
                            });
}

TEST(LineSweep, CapsuleSidesCapsAndAxisRuns)
{
    const KxCapsule capsule{{0, 0, 0}, {0, 4, 0}, 1};
    expectCastCases<KxLine>(
        capsule, sweepLineCapsule,
        {
            {"side", {{-5, 2, 0}, {1, 0, 0}}, {true, 4, {-1, 2, 0}, {1, 0, 0}, 2}},
            {"side behind", {{5, 2, 0}, {1, 0, 0}}, {true, -6, {-1, 2, 0}, {1, 0, 0}, 2}},
            {"cap", {{-5, 4.5f, 0}, {1, 0, 0}}, {true, 5 - kCapX, {-kCapX, 4.5f, 0}, {kCapX, -0.5f, 0}, 4}},
            {"lower cap behind",
             {{5, -0.5f, 0}, {1, 0, 0}},
             {true, -5 - kCapX, {-kCapX, -0.5f, 0}, {kCapX, 0.5f, 0}, 0}},
            // Along the axis the line enters through the cap turned against it,
            // however far beyond the capsule its point lies.
            {"axis up", {{0, -5, 0}, {0, 1, 0}}, {true, 4, {0, -1, 0}, {0, 1, 0}, 0}},
            {"axis up far beyond", {{0, 100, 0}, {0, 1, 0}}, {true, -101, {0, -1, 0}, {0, 1, 0}, 0}},
            {"axis down far beyond", {{0, -100, 0}, {0, -1, 0}}, {true, -105, {0, 5, 0}, {0, -1, 0}, 4}},
            {"misses", {{-5, 2, 1.5f}, {1, 0, 0}}, {false}},
            {"misses beyond the cap", {{-5, 5.5f, 0}, {1, 0, 0}}, {false}},
            {"parallel outside", {{1.5f, 0, 0}, {0, 1, 0}}, {false}},
        });
    const KxCapsule point{{1, 1, 1}, {1, 1, 1}, 1};
    expectCastCases<KxLine>(point, sweepLineCapsule,
                            {
                                {"degenerate", {{-5, 1, 1}, {1, 0, 0}}, {true, 5, {0, 1, 1}, {1, 0, 0}, 0}},
                            });
}

TEST(LineSweep, PlaneCrossingEitherWay)
{
    const KxPlane plane{0, 1, 0, -1};
    // The line's record carries −n whichever side the line comes from.
    expectCastCases<KxLine>(plane, sweepLinePlane,
                            {
                                {"down", {{0, 5, 0}, {0, -1, 0}}, {true, 4, {0, 1, 0}, {0, -1, 0}}},
                                {"up from above", {{0, 5, 0}, {0, 1, 0}}, {true, -4, {0, 1, 0}, {0, -1, 0}}},
                                {"up from below", {{0, -3, 0}, {0, 1, 0}}, {true, 4, {0, 1, 0}, {0, -1, 0}}},
                                {"point on the plane", {{3, 1, 0}, {0.6f, 0.8f, 0}}, {true, 0, {3, 1, 0}, {0, -1, 0}}},
                                {"parallel", {{0, 5, 0}, {1, 5e-6f, 0}}, {false}},
                            });
}

TEST(LineSweep, ParallelPlaneClearsTheOutputs)
{
    float distance = 7.0f;
    KxContactInfo line;
    KxContactInfo plane;
    line.hit = plane.hit = true;
    EXPECT_FALSE(sweepLinePlane({{0, 1, 0}, {1, 0, 0}}, {0, 1, 0, -1}, &distance, &line, &plane));
    EXPECT_EQ(distance, 0.0f);
    EXPECT_FALSE(line.hit);
    EXPECT_FALSE(plane.hit);
}

TEST(LineSweep, TriangleCrossingWithinTheEdges)
{
    // Normal (0, −1, 0): the line's record carries (0, 1, 0).
    const KxTriangle triangle{{0, 0, 0}, {4, 0, 0}, {0, 0, 4}};
    expectCastCases<KxLine>(
        triangle, sweepLineTriangle,
        {
            {"ahead", {{1, 5, 1}, {0, -1, 0}}, {true, 5, {1, 0, 1}, {0, 1, 0}}},
            {"behind", {{1, -5, 1}, {0, -1, 0}}, {true, -5, {1, 0, 1}, {0, 1, 0}}},
            {"just outside an edge", {{-0.001f, 5, 1}, {0, -1, 0}}, {true, 5, {-0.001f, 0, 1}, {0, 1, 0}}},
            {"outside", {{-3, 5, 1}, {0, -1, 0}}, {false}},
            {"parallel", {{1, 0, 1}, {1, 0, 0}}, {false}},
        });
    float distance = 0.0f;
    KxContactInfo info;
    EXPECT_FALSE(sweepLineTriangle({{-3, 5, 1}, {0, -1, 0}}, triangle, &distance, &info, nullptr));
    EXPECT_FLOAT_EQ(distance, 5.0f);
    EXPECT_TRUE(recordNear(info, {{-3, 0, 1}, {0, 1, 0}, 0, true}));
}

} // namespace
