#include "engine/physics/axis.h"

#include <gtest/gtest.h>

#include "engine/physics/physics_math.h"
#include "tests/engine/physics/physics_test_util.h"

namespace {

using namespace nPhysics;
using namespace physics_test;

constexpr float kBig = kUnbounded;

// A slider along A's X axis with Y as the second axis, anchors at the body
// origins, travel limits [−5, 8]; B placed so that the displacement is u.
JointRecord sliderRecord(uint32_t rowCount)
{
    JointRecord record;
    record.mItem.setState(rowCount, Constraint::KIND_AXIS, 1);
    record.mParam[4] = KxVector4(0.0f, 0.0f, 5.0f, -8.0f);
    record.mParam[5] = KxVector4(1.0f, 0.0f, 0.0f, 0.0f);
    record.mParam[6] = KxVector4(0.0f, 1.0f, 0.0f, 0.0f);
    return record;
}

TEST(PhysicsAxis, TravelLimitsBoundRowZero)
{
    struct Case {
        const char* what;
        float u;
        float e0;
        float lower;
        float upper;
    };
    const Case cases[] = {
        {"beyond the upper limit by more than the margin", 12.0f, 3.0f, -kBig, 0.0f},
        {"beyond the upper limit within the margin", 9.0f, 0.0f, -kBig, 0.0f},
        {"free inside the range", 7.5f, 0.0f, 0.0f, 0.0f},
        {"beyond the lower limit", -8.0f, -2.0f, 0.0f, kBig},
        {"beyond the lower limit within the margin", -5.5f, 0.0f, 0.0f, kBig},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        JointRecord record = sliderRecord(3);
        const physics_test::Rows out =
            runRows(&Constraint::Axis::prepareRows, record, makeBody({}, {}), makeBody({-c.u, 0, 0}, {}));
        EXPECT_NEAR(out.posErr.x, c.e0, 1e-5f);
        expectBounds(record.mRows[0], c.lower, c.upper);
        EXPECT_EQ(out.posErr.w, 0.0f);
        EXPECT_EQ(record.mParam[4].y, 0.0f) << "no spring row, no state";
    }
}

TEST(PhysicsAxis, SidewaysOffsetAndVelocityGoIntoRowsOneAndTwo)
{
    JointRecord record = sliderRecord(3);
    record.mParam[0] = KxVector4(0.0f, 0.0f, 1.0f, 0.0f); // anchor A one unit up Z
    const SolverBody a = makeBody({}, {}, {1, 2, 0}, {0, 0, 1});
    const SolverBody b = makeBody({0, -2, 4}, {}, {0, 0, 0.5f});
    const physics_test::Rows out = runRows(&Constraint::Axis::prepareRows, record, a, b);
    // L = (0, 0, 1) − (0, −2, 4) = (0, 2, −3); third axis Y × X = −Z.
    expectNear(record.mRows[0].getAxis(), {1, 0, 0});
    expectNear(record.mRows[1].getAxis(), {0, 1, 0});
    expectNear(record.mRows[2].getAxis(), {0, 0, -1});
    expectNear(record.mRows[3].getAxis(), {1, 0, 0});
    expectNear(record.mParam[2].getVector3(), {0, 0, 1});
    EXPECT_NEAR(out.posErr.y, 2.0f, 1e-5f);
    EXPECT_NEAR(out.posErr.z, 3.0f, 1e-5f);
    // h = (1, 2, 0) + (0, 0, 1) × (0, 0, 1) − (0, 0, 0.5).
    expectNear(out.velTerm.getVector3(), {1, 2, 0.5f});
    expectBounds(record.mRows[1], -kBig, kBig);
    expectBounds(record.mRows[2], -kBig, kBig);
}

TEST(PhysicsAxis, SpringRowBoundsCarryStiffnessOffsetAndBlendedDamping)
{
    // Damping (fast compression 4, fast extension 3, slow compression 2, slow
    // extension 1); speed = ΔU × 60 × 0.01.
    struct Case {
        const char* what;
        float k;
        float c;
        float u;
        float previous;
        float lower;
        float upper;
    };
    const Case cases[] = {
        {"compressed at rest: [0, c − kU]", 2.0f, 0.5f, -1.0f, -1.0f, 0.0f, 2.5f},
        {"extended at rest: [−kU − c, 0]", 2.0f, 0.5f, 1.0f, 1.0f, -2.5f, 0.0f},
        {"extending slowly: slow coefficient", 0.0f, 0.0f, 0.1f, 0.0f, -0.1f, 0.0f},
        {"extending just above 0.1", 0.0f, 0.0f, 0.17f, 0.0f, -(1.0f + 0.002f * 5 * 2) * 0.17f, 0.0f},
        {"extending just below 0.3", 0.0f, 0.0f, 0.498f, 0.0f, -(1.0f + 0.1988f * 5 * 2) * 0.498f, 0.0f},
        {"extending fast: fast coefficient", 0.0f, 0.0f, 1.0f, 0.0f, -3.0f, 0.0f},
        {"compressing at 0.3: the blend reaches the fast coefficient", 0.0f, 0.0f, -0.5f, 0.0f, 0.0f, 2.0f},
        {"compressing fast", 0.0f, 0.0f, -1.0f, 0.0f, 0.0f, 4.0f},
        {"a bound pushed past zero is clamped", 0.0f, -3.0f, 1.0f, 1.0f, 0.0f, 0.0f},
        {"compressing against a compressed spring", 2.0f, 0.5f, -1.0f, -0.5f, 0.0f, 2.5f + 4.0f * 0.5f},
    };
    System system; // steps per second 60
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        JointRecord record = sliderRecord(4);
        record.mParam[4].x = c.k;
        record.mParam[4].y = c.previous;
        record.mParam[4].z = 100.0f; // limits far away
        record.mParam[4].w = -100.0f;
        record.mParam[5].w = c.c;
        record.mParam[7] = KxVector4(4.0f, 3.0f, 2.0f, 1.0f);
        const physics_test::Rows out =
            runRows(&Constraint::Axis::prepareRows, record, makeBody({}, {}), makeBody({-c.u, 0, 0}, {}));
        expectBounds(record.mRows[3], c.lower, c.upper);
        EXPECT_NEAR(out.posErr.w, c.u, 1e-5f);
        EXPECT_NEAR(out.velTerm.w, c.u - c.previous, 1e-5f);
        EXPECT_NEAR(record.mParam[4].y, c.u, 1e-5f) << "the displacement is kept for the next step";
    }
}

} // namespace
