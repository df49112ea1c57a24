#include "engine/physics/contact_manifold.h"

#include <cstring>

#include <gtest/gtest.h>

#include "engine/physics/constraint.h"
#include "engine/physics/contact_event.h"
#include "tests/engine/physics/solver_test_util.h"

namespace {

using namespace nPhysics;
using solver_test::BodyDesc;
using solver_test::makeFixedBody;
using solver_test::makeSolverBody;

constexpr float kTol = 1e-6f;
constexpr ManifoldThresholds kThresholds{0.1f, 0.04f, 0.0001f, 0.0f};

// Corners of A's bottom face (y = −0.5), wound so that inside points see no outside edge.
constexpr KxVector3 kSquare[4] = {{-1, -0.5f, -1}, {-1, -0.5f, 1}, {1, -0.5f, 1}, {1, -0.5f, -1}};

ContactRecord contactAt(const KxVector3& p, float separation = -0.01f, const KxVector3& normal = {0, 1, 0})
{
    return {KxVector4(p, separation), KxVector4(p, 0.0f), KxVector4(normal, 0.0f)};
}

// A at the origin over a fixed B at the origin: local, arm and world points coincide.
struct Fixture {
    SolverBody a = makeSolverBody({});
    SolverBody b = makeFixedBody();
    ContactManifold m{};

    // Stores the given corners in order, each with impulses (i + 1, i + 2, i + 3).
    void store(std::initializer_list<KxVector3> points)
    {
        for (const KxVector3& p : points) {
            const uint32_t i = m.getPointCount();
            solver_test::PointDesc desc;
            desc.armA = p;
            desc.armB = p;
            for (uint32_t r = 0; r < ROW_COUNT; ++r) {
                desc.impulse[r] = static_cast<float>(i + 1 + r);
            }
            solver_test::setPoint(m, i, desc);
            m.mLocalA[i] = KxVector4(p, 0.0f);
            m.mLocalB[i] = KxVector4(p, 0.0f);
            m.setPointCount(i + 1);
        }
    }
    KxVector3 local(uint32_t i) const { return m.mLocalA[i].getVector3(); }
    float impulse(uint32_t i) const { return m.mRows[i][ROW_NORMAL].getImpulse(); }
};

void expectPoint(const KxVector3& actual, const KxVector3& expected)
{
    EXPECT_NEAR(actual.x, expected.x, kTol);
    EXPECT_NEAR(actual.y, expected.y, kTol);
    EXPECT_NEAR(actual.z, expected.z, kTol);
}

TEST(ManifoldAdd, FirstTwoPointsAreAppendedWithClearedImpulses)
{
    Fixture f;
    f.m.mRows[1][0].mDirection.w = 9.0f;
    f.m.addContact(f.a, f.b, contactAt(kSquare[0], -0.02f), kThresholds);
    f.m.addContact(f.a, f.b, contactAt(kSquare[1]), kThresholds);
    EXPECT_EQ(f.m.getPointCount(), 2u);
    expectPoint(f.local(1), kSquare[1]);
    EXPECT_EQ(f.impulse(1), 0.0f);
    EXPECT_FLOAT_EQ(f.m.mSeparation[0], -0.02f);
}

TEST(ManifoldAdd, SlotChoiceByMergeInLineAndPolygon)
{
    struct Case {
        const char* name;
        std::initializer_list<KxVector3> stored;
        KxVector3 point;
        uint32_t count;     // after
        int slot;           // where the new point lands; −1: not added
        float keptImpulse;  // its normal impulse afterwards
        KxVector3 order[4]; // local points afterwards
    };
    const KxVector3* s = kSquare;
    const Case cases[] = {
        {"merge into point 2", {s[0], s[1], s[2]}, {1.005f, -0.5f, 1}, 3, 2, 3.0f, {s[0], s[1], {1.005f, -0.5f, 1}}},
        {"in line: nearer replaced", {s[0], s[3]}, {2, -0.5f, -1}, 2, 1, 2.0f, {s[0], {2, -0.5f, -1}}},
        {"in line: first nearer", {s[0], s[3]}, {-2, -0.5f, -1}, 2, 0, 1.0f, {{-2, -0.5f, -1}, s[3]}},
        {"inside: unchanged", {s[0], s[1], s[2], s[3]}, {0, -0.5f, 0}, 4, -1, 0, {s[0], s[1], s[2], s[3]}},
        {"one edge, three stored: inserted",
         {s[0], s[1], s[2]},
         {-2, -0.5f, 0},
         4,
         1,
         0,
         {s[0], {-2, -0.5f, 0}, s[1], s[2]}},
        {"one edge, full, A1 < A2",
         {s[0], s[1], s[2], s[3]},
         {-2, -0.5f, -0.5f},
         4,
         0,
         0,
         {{-2, -0.5f, -0.5f}, s[1], s[2], s[3]}},
        {"one edge, full, tie", {s[0], s[1], s[2], s[3]}, {-2, -0.5f, 0}, 4, 1, 0, {s[0], {-2, -0.5f, 0}, s[2], s[3]}},
        {"two edges at corner 0",
         {s[0], s[1], s[2], s[3]},
         {-2, -0.5f, -2},
         4,
         0,
         0,
         {{-2, -0.5f, -2}, s[1], s[2], s[3]}},
        {"two edges at corner 2", {s[0], s[1], s[2], s[3]}, {2, -0.5f, 2}, 4, 2, 0, {s[0], s[1], {2, -0.5f, 2}, s[3]}},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.store(c.stored);
        f.m.addContact(f.a, f.b, contactAt(c.point), kThresholds);
        EXPECT_EQ(f.m.getPointCount(), c.count) << c.name;
        for (uint32_t i = 0; i < c.count; ++i) {
            SCOPED_TRACE(c.name);
            expectPoint(f.local(i), c.order[i]);
        }
        if (c.slot >= 0) {
            EXPECT_EQ(f.impulse(static_cast<uint32_t>(c.slot)), c.keptImpulse) << c.name;
        }
    }
}

TEST(ManifoldAdd, ThreeOutsideEdgesFollowTheInsideEdge)
{
    // A crossed (bow-tie) order lets a point see three edges; search a grid
    // for such points and check the layout each inside edge calls for.
    const KxVector3* s = kSquare;
    const KxVector3 stored[4] = {s[0], s[2], s[1], s[3]};
    bool seen[4] = {};
    for (int gx = -12; gx <= 12; ++gx) {
        for (int gz = -12; gz <= 12; ++gz) {
            const KxVector3 u{gx * 0.25f, -0.5f, gz * 0.25f};
            uint32_t outsideCount = 0;
            uint32_t inside = 0;
            for (uint32_t i = 0; i < 4; ++i) {
                const KxVector3 e = stored[(i + 1) % 4] - stored[i];
                if (e.cross(u - stored[i]).dot(stored[i]) > 0.0f) {
                    ++outsideCount;
                } else {
                    inside = i;
                }
            }
            if (outsideCount != 3 || seen[inside]) {
                continue;
            }
            seen[inside] = true;
            // Layout after the add, by inside edge: j 0 → slot 2; 1 → slot 0;
            // 2 → point 3 to 0, slot 1; 3 → point 3 to 2, slot 1.
            const KxVector3 expected[4][4] = {{stored[0], stored[1], u, stored[3]},
                                              {u, stored[1], stored[2], stored[3]},
                                              {stored[3], u, stored[2], stored[3]},
                                              {stored[0], u, stored[3], stored[3]}};
            Fixture f;
            f.store({stored[0], stored[1], stored[2], stored[3]});
            f.m.addContact(f.a, f.b, contactAt(u), kThresholds);
            EXPECT_EQ(f.m.getPointCount(), 4u);
            for (uint32_t i = 0; i < 4; ++i) {
                SCOPED_TRACE(inside);
                expectPoint(f.local(i), expected[inside][i]);
            }
        }
    }
    EXPECT_TRUE(seen[0] || seen[1] || seen[2] || seen[3]);
}

TEST(ManifoldAdd, FrictionDirectionsFromSlidingOrFromTheNormal)
{
    Fixture f;
    f.a.mLinearVelocity = {3, -1, 4, 0};
    f.m.addContact(f.a, f.b, contactAt({0, -0.5f, 0}), kThresholds);
    expectPoint(f.m.mRows[0][ROW_FRICTION1].mDirection.getVector3(), {0.6f, 0, 0.8f});
    expectPoint(f.m.mRows[0][ROW_FRICTION2].mDirection.getVector3(), KxVector3(0.6f, 0, 0.8f).cross({0, 1, 0}));

    Fixture g;
    g.a.mLinearVelocity = {0.0005f, -1, 0, 0};
    g.m.addContact(g.a, g.b, contactAt({0, -0.5f, 0}), kThresholds);
    KxVector3 p;
    KxVector3 q;
    Constraint::planeSpace({0, 1, 0}, p, q);
    expectPoint(g.m.mRows[0][ROW_FRICTION1].mDirection.getVector3(), p);
    expectPoint(g.m.mRows[0][ROW_FRICTION2].mDirection.getVector3(), q);

    // A zero normal gives finite directions.
    Fixture h;
    h.a.mLinearVelocity = {1, 0, 0, 0};
    h.m.addContact(h.a, h.b, contactAt({0, -0.5f, 0}, 0.0f, {}), kThresholds);
    for (uint32_t r = 0; r < ROW_COUNT; ++r) {
        const KxVector4& d = h.m.mRows[0][r].mDirection;
        EXPECT_TRUE(std::isfinite(d.x) && std::isfinite(d.y) && std::isfinite(d.z));
    }
}

TEST(ManifoldRefresh, MovesPointsAndDropsBeyondTheBoundariesInclusive)
{
    struct Case {
        KxVector3 moveA;
        bool survives;
    };
    // Separation and drift exactly at the keep values survive.
    const ManifoldThresholds t{0.25f, 0.25f, 0.0001f, 0.0f};
    for (const Case& c : {Case{{0, 0.25f, 0}, true}, Case{{0, 0.5f, 0}, false}, Case{{0.5f, 0, 0}, true},
                          Case{{0.75f, 0, 0}, false}, Case{{0, -1, 0}, true}}) {
        Fixture f;
        f.store({kSquare[0], kSquare[1], kSquare[2]});
        f.a.mPosition = KxVector4(c.moveA, 0.0f);
        f.m.refresh(f.a, f.b, t);
        EXPECT_EQ(f.m.getPointCount(), c.survives ? 3u : 0u) << c.moveA.x << " " << c.moveA.y;
        if (c.survives) {
            EXPECT_FLOAT_EQ(f.m.mSeparation[1], c.moveA.y);
            expectPoint(f.m.mArmA[1].getVector3(), kSquare[1]);
            EXPECT_EQ(f.impulse(2), 3.0f);
        }
    }
}

TEST(ManifoldRefresh, SurvivorsArePackedInOrderWithTheirImpulses)
{
    Fixture f;
    f.store({kSquare[0], kSquare[1], kSquare[2], kSquare[3]});
    // Turn A about x so that the z = −1 corners lift away and the z = 1 ones sink.
    const float angle = 0.5f;
    f.a.mOrientation = {std::sin(angle / 2), 0, 0, std::cos(angle / 2)};
    f.m.refresh(f.a, f.b, ManifoldThresholds{0.0f, 10.0f, 0.0f, 0.0f});
    ASSERT_EQ(f.m.getPointCount(), 2u);
    expectPoint(f.local(0), kSquare[1]);
    expectPoint(f.local(1), kSquare[2]);
    EXPECT_EQ(f.impulse(0), 2.0f);
    EXPECT_EQ(f.impulse(1), 3.0f);
    EXPECT_EQ(f.m.mRows[1][ROW_FRICTION2].getImpulse(), 5.0f);
    EXPECT_LT(f.m.mSeparation[1], 0.0f);
}

TEST(ContactEvent, ConstructorAndSetSnapshotBothBodies)
{
    BodyDesc sa;
    sa.position = {1, 2, 3};
    sa.linear = {4, 5, 6};
    sa.angular = {7, 8, 9};
    sa.level = 3;
    BodyDesc sb;
    sb.position = {-1, -2, -3};
    sb.flags = SolverBody::kFixed;
    const SolverBody a = makeSolverBody(sa);
    const SolverBody b = makeSolverBody(sb);
    const ContactEvent built(a, b);
    ContactEvent set;
    set.set(a, b);
    EXPECT_EQ(std::memcmp(&built.mPositionA, &set.mPositionA, 8 * sizeof(KxVector4)), 0);
    EXPECT_EQ(built.mLinearVelocityA.w, 0.0f); // the level is not copied
    EXPECT_EQ(built.mAngularVelocityB.w, 0.0f);
    EXPECT_EQ(built.mPositionB.x, -1.0f);
    EXPECT_EQ(built.mAngularVelocityA.z, 9.0f);
}

} // namespace
