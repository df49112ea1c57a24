#include "engine/model/cns_tiny_chain.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/core/io/memory_stream.h"
#include "engine/core/property/property_list.h"
#include "engine/framework/coord.h"
#include "engine/framework/unit_system.h"
#include "engine/math/collision/contact_info.h"
#include "engine/math/sin_table.h"
#include "engine/model/chain_col_resource.h"
#include "engine/model/chain_math.h"
#include "engine/model/cns_tiny_chain_resource.h"
#include "engine/render/grass_wind.h"
#include "engine/render/scene_system.h"
#include "tests/engine/model/chain_fixture.h"
#include "tests/fixtures/chain_writers.h"
#include "tests/support/allocation_counter.h"

using kx::test::buildStrandChains;
using kx::test::CclWriter;
using kx::test::CtcWriter;
using kx::test::JointTreeModel;
using kx::test::runFrame;
using kx::test::StrandModel;
using Node = uCnsTinyChain::cChainNode;
using Group = uCnsTinyChain::cChainGroup;

namespace {

template <class R>
R* loaded(const std::vector<uint8_t>& bytes)
{
    R* res = new R;
    std::vector<uint8_t> copy = bytes;
    KxMemoryStream stream(copy.data(), uint32_t(copy.size()), KxMemoryStream::FLAG_READ);
    EXPECT_TRUE(res->load(&stream));
    return res;
}

void expectNear(const KxVector3& a, const KxVector3& b, float tolerance, const char* what = "")
{
    EXPECT_NEAR(a.x, b.x, tolerance) << what;
    EXPECT_NEAR(a.y, b.y, tolerance) << what;
    EXPECT_NEAR(a.z, b.z, tolerance) << what;
}

// A rig: a model of strands and a chain unit on them, no damping, frames
// of 1/60 s.
struct Rig {
    Rig(uint32_t chains, uint32_t length) : model(chains, length)
    {
        model.mDeltaTime = 1.0f;
        buildStrandChains(unit, model, chains, length);
    }
    Group& group(uint32_t g = 0) { return *unit.getGroup(g); }
    Node& node(uint32_t i, uint32_t g = 0) { return *group(g).node(i); }

    StrandModel model;
    uCnsTinyChain unit;
};

} // namespace

TEST(TinyChain, SetResourceAppliesTheSetUpFieldByField)
{
    CtcWriter w;
    w.id = 12;
    w.pri = 77;
    w.attr = 0x1011;
    w.stepTime = 0.02f;
    w.gravityScaling = 0.5f;
    w.globalDamping = 0.1f;
    w.globalTransForceCoef = 0.3f;
    w.springScaling = 2.0f;
    w.windScaling = 4.0f;
    w.solveNum = {2, 3, 4, 5, 6, 7};
    CtcWriter::Group g;
    g.attr = 0x40105;
    g.colAttribute = 3;
    g.colGroup = 4;
    g.colType = 5;
    g.gravity = {1.0f, 2.0f, 3.0f};
    g.damping = 0.25f;
    g.transForceCoef = 0.5f;
    g.springCoef = 0.75f;
    g.windCoef = 1.5f;
    g.limitForce = 55.0f;
    g.frictionCoef = 0.125f;
    g.reflectCoef = 0.375f;
    w.chain({10, 11, 12}, g);
    w.nodes[0][1] = {11, 2, 3, 1, 2, 9, 2, 0, 3.0f, {}, 7.0f, 2.5f, 0.5f};
    w.nodes[0][1].angleAxis[12] = 4.0f;
    w.nodes[0][2].angleLimit = 1.0f;
    rCnsTinyChain* res = loaded<rCnsTinyChain>(w.build());

    uCnsTinyChain unit;
    unit.mReflectScaling = 0.5f;
    unit.mGroundLevel = 3.0f;
    unit.setResource(res);
    EXPECT_EQ(res->getRefCount(), 2);
    EXPECT_EQ(unit.mID, 12u);
    EXPECT_EQ(unit.getPriority(), 77);
    EXPECT_EQ(unit.mAttr, 0x1011u);
    EXPECT_FLOAT_EQ(unit.mStepTime, 0.02f);
    EXPECT_FLOAT_EQ(unit.mGravityScaling, 0.5f);
    EXPECT_FLOAT_EQ(unit.mGlobalDamping, 0.1f);
    EXPECT_FLOAT_EQ(unit.mGlobalTransForceCoef, 0.3f);
    EXPECT_FLOAT_EQ(unit.mSpringScaling, 2.0f);
    EXPECT_FLOAT_EQ(unit.mWindScaling, 4.0f);
    EXPECT_EQ(std::vector<int>({unit.mSolveStrNum, unit.mSolveAngNum, unit.mSolveMdlColNum, unit.mSolveSelColNum,
                                unit.mSolveScrColNum, unit.mSolveChnColNum}),
              std::vector<int>({2, 3, 4, 5, 6, 7}));
    EXPECT_FLOAT_EQ(unit.mReflectScaling, 0.5f) << "kept";
    EXPECT_FLOAT_EQ(unit.mGroundLevel, 3.0f) << "kept";

    ASSERT_EQ(unit.getGroupNum(), 1u);
    EXPECT_EQ(unit.getGroup(1), nullptr) << "none past the count";
    const Group& group = *unit.getGroup(0);
    EXPECT_EQ(group.getAttrCollision(), 0x05u);
    EXPECT_EQ(group.getAttrForce(), 0x40100u);
    EXPECT_EQ(group.mColAttribute, 3u);
    EXPECT_EQ(group.mColGroup, 4u);
    EXPECT_EQ(group.mColType, 5u);
    expectNear(group.mGravity, {1.0f, 2.0f, 3.0f}, 0.0f);
    EXPECT_FLOAT_EQ(group.mDamping, 0.25f);
    EXPECT_FLOAT_EQ(group.mTransForceCoef, 0.5f);
    EXPECT_FLOAT_EQ(group.mSpringCoef, 0.75f);
    EXPECT_FLOAT_EQ(group.mWindCoef, 1.5f);
    EXPECT_FLOAT_EQ(group.mLimitForce, 55.0f);
    EXPECT_FLOAT_EQ(group.mFrictionCoef, 0.125f);
    EXPECT_FLOAT_EQ(group.mReflectCoef, 0.375f);

    ASSERT_EQ(group.getNodeNum(), 3u);
    const Node& n = *group.node(1);
    EXPECT_EQ(n.mJointNo, 11u);
    EXPECT_EQ(
        std::vector<int>({n.mAttr, n.mAttach, n.mRotMode, n.mAngleMode, n.mRefJntNo, n.mShapeObject, n.mShapeScroll}),
        std::vector<int>({2, 3, 1, 0, 9, 2, 0}))
        << "attribute bit 1 forces angle mode 0";
    EXPECT_FLOAT_EQ(n.mR, 3.0f);
    EXPECT_FLOAT_EQ(n.mAngleAxis.m[3][0], 4.0f);
    EXPECT_FLOAT_EQ(n.getAngleLimit(), 6.2831855f) << "above 2π taken as 2π";
    EXPECT_FLOAT_EQ(n.mMass, 2.5f);
    EXPECT_FLOAT_EQ(n.mElasticCoef, 0.5f);
    EXPECT_EQ(group.node(0)->mAngleMode, 1);

    // The same resource again changes nothing; null keeps the groups.
    unit.setResource(res);
    EXPECT_EQ(res->getRefCount(), 2);
    unit.setResource(static_cast<rCnsTinyChain*>(nullptr));
    EXPECT_EQ(res->getRefCount(), 1);
    EXPECT_EQ(unit.getGroupNum(), 1u);
    res->release();
}

// The half-angle cosine and sine come from the sine table at the rounded
// index of half the angle; the property shows and takes degrees.
TEST(TinyChain, AngleLimitKeepsItsHalfAngleFromTheSineTable)
{
    struct Case {
        float radians;
        uint32_t index; // round(radians / 2 × 4096 / 2π)
    };
    const Case cases[] = {{0.0f, 0}, {0.7853982f, 256}, {3.1415927f, 1024}, {1.0f, 326}, {100.0f, 2048}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.radians);
        Node node;
        node.setAngleLimit(c.radians);
        EXPECT_EQ(node.mSinHalfLimit, sinTable[c.index]);
        EXPECT_EQ(node.mCosHalfLimit, sinTable[(c.index + 1024) & 4095]);
    }
    Node node;
    KxPropertyList list;
    node.registerProperties(&list);
    KxProperty* limit = list.find("mAngleLimit");
    ASSERT_NE(limit, nullptr);
    EXPECT_NEAR(limit->getF32(), 45.0f, 1e-3f);
    limit->setF32(90.0f);
    EXPECT_NEAR(node.getAngleLimit(), 1.5707964f, 1e-5f);
    EXPECT_EQ(node.mCosHalfLimit, sinTable[512 + 1024]);
}

TEST(TinyChain, StepsFollowTheAccumulator)
{
    struct Case {
        const char* name;
        uint32_t attr;
        uint32_t stabilize;
        std::vector<float> frames; // seconds
        std::vector<uint32_t> steps;
        float accumulator; // after the last frame
    };
    const float t60 = 1.0f / 60.0f;
    const Case cases[] = {
        {"first frame only fills", 0, 0, {t60}, {0}, t60},
        {"at least one step, short", uCnsTinyChain::ATTR_STEP_EVERY_FRAME, 0, {0.01f}, {1}, 0.0f},
        {"at least one step, long", uCnsTinyChain::ATTR_STEP_EVERY_FRAME, 0, {0.025f}, {1}, 0.025f - t60},
        {"capped frame", 0, 0, {0.2f}, {2}, 0.05f - 2 * t60},
        {"stabilising", 0, 32, {0.001f}, {32}, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(1, 3);
        rig.unit.mAttr = c.attr;
        rig.unit.mStabilizeNum = c.stabilize;
        for (size_t f = 0; f < c.frames.size(); ++f) {
            rig.model.mDeltaTime = c.frames[f] * 60.0f;
            runFrame(rig.unit, rig.model);
            EXPECT_EQ(rig.unit.getStepCount(), c.steps[f]) << "frame " << f;
        }
        EXPECT_NEAR(rig.unit.getAccumulator(), c.accumulator, 1e-6f);
        EXPECT_EQ(rig.unit.mStabilizeNum, 0u);
    }
}

// Frames of half a step: after the first two, every second frame steps
// once and the frames between interpolate; the accumulator never holds
// more than a step.
TEST(TinyChain, HalfStepFramesStepEverySecondFrame)
{
    Rig rig(1, 3);
    rig.model.mDeltaTime = 0.5f;
    uint32_t steps = 0;
    for (uint32_t f = 0; f < 12; ++f) {
        runFrame(rig.unit, rig.model);
        EXPECT_LE(rig.unit.getStepCount(), 1u) << f;
        steps += rig.unit.getStepCount();
        EXPECT_LE(rig.unit.getAccumulator(), 1.0f / 60.0f + 1e-6f) << f;
        EXPECT_EQ(rig.group().mRootOffset.w, rig.unit.getStepCount() ? 1.0f : 0.0f) << "interpolated " << f;
    }
    EXPECT_GE(steps, 5u);
    EXPECT_LE(steps, 6u);
}

// A short step of the "at least one step" mode keeps its length.
TEST(TinyChain, StepLengthIsTheTimeAccumulatedUpToTheStepTime)
{
    Rig rig(1, 2);
    rig.unit.mAttr = uCnsTinyChain::ATTR_STEP_EVERY_FRAME;
    rig.model.mDeltaTime = 0.6f;
    runFrame(rig.unit, rig.model);
    EXPECT_FLOAT_EQ(rig.unit.getStepLength(), 0.01f);
}

// A free node falls as position Verlet does: after k steps of h from rest
// it has dropped g·h²·k(k+1)/2.
TEST(TinyChain, FreeFallFollowsTheVerletClosedForm)
{
    Rig rig(1, 2);
    Group& group = rig.group();
    group.mDamping = 0.0f;
    rig.unit.mAttr = uCnsTinyChain::ATTR_NO_STRETCH;
    rig.node(1).mAttach = 0;
    const KxVector3 start = rig.node(1).getPos();
    const float h = 1.0f / 60.0f;
    runFrame(rig.unit, rig.model);
    EXPECT_EQ(rig.unit.getStepCount(), 0u) << "the first frame only fills the accumulator";
    for (uint32_t k = 1; k <= 30; ++k) {
        runFrame(rig.unit, rig.model);
        ASSERT_EQ(rig.unit.getStepCount(), 1u) << k;
        const float drop = -980.0f * h * h * float(k * (k + 1)) / 2.0f;
        EXPECT_NEAR(rig.node(1).getPos().y, start.y + drop, 1e-3f * float(k)) << k;
        EXPECT_FLOAT_EQ(rig.node(1).getPos().x, start.x) << k;
    }
}

namespace {

// A grass wind with a box and a constant push.
class ConstantWind : public uGrassWind {
public:
    ConstantWind(Shape shape, const KxAABB& box, const KxVector3& force) : uGrassWind(shape), mBox(box), mForce(force)
    {}
    KxAABB getBounds() override { return mBox; }
    KxVector4 getForce(const KxVector3&) override { return {mForce.x, mForce.y, mForce.z, 0.0f}; }
    KxAABB mBox;
    KxVector3 mForce;
};

} // namespace

// With the scene-wind bit every free node is pushed by the winds of the
// scene that reach its box, scaled like the local wind but in full: a
// direction wind everywhere, a point wind only where its box is.
TEST(TinyChain, SceneWindsPushTheNodesTheyReach)
{
    using U = uCnsTinyChain;
    struct Case {
        const char* name;
        uint32_t attr;
        float groupWindCoef;
        KxVector3 localWind;
        KxVector3 push; // per h², for the first step
    };
    const Case cases[] = {
        {"direction and near point wind", U::ATTR_SCENE_WIND, 0.5f, {}, {600.0f, 0.0f, 300.0f}},
        {"with the local wind at half", U::ATTR_SCENE_WIND, 0.5f, {0.0f, 80.0f, 0.0f}, {600.0f, 40.0f, 300.0f}},
        {"without the bit", 0, 0.5f, {}, {}},
        {"no wind factor", U::ATTR_SCENE_WIND, 0.0f, {0.0f, 80.0f, 0.0f}, {}},
    };
    sUnit units(49, 64);
    sScene scene(8);
    const KxAABB everywhere{{-1e4f, -1e4f, -1e4f}, {1e4f, 1e4f, 1e4f}};
    std::vector<ConstantWind*> winds{
        new ConstantWind(uGrassWind::Shape::Direction, everywhere, {600.0f, 0.0f, 0.0f}),
        // Around node 1 (at y -10), and far away.
        new ConstantWind(uGrassWind::Shape::Point, {{-1, -12, -1}, {1, -8, 1}}, {0.0f, 0.0f, 300.0f}),
        new ConstantWind(uGrassWind::Shape::Point, {{50, 50, 50}, {60, 60, 60}}, {0.0f, 9000.0f, 0.0f}),
    };
    for (ConstantWind* wind : winds) {
        units.addBottom(0, wind, 0);
        wind->setState(cUnit::STATE_ACTIVE);
    }
    scene.move();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(1, 2);
        Group& group = rig.group();
        group.mGravity = {};
        group.mWindCoef = c.groupWindCoef;
        rig.node(1).mAttach = 0;
        rig.node(1).mWindCoef = 2.0f;
        rig.unit.mAttr = c.attr | U::ATTR_NO_STRETCH;
        rig.unit.mLocalWind = c.localWind;
        const KxVector3 start = rig.node(1).getPos();
        runFrame(rig.unit, rig.model);
        runFrame(rig.unit, rig.model);
        ASSERT_EQ(rig.unit.getStepCount(), 1u);
        const float h = 1.0f / 60.0f;
        expectNear(rig.node(1).getPos(), start + c.push * (h * h), 1e-4f);
    }
}

TEST(TinyChainSolver, StretchSplitsCorrectionsByMass)
{
    struct Case {
        float massA, massB;
        float shareA; // of the movement, a's part
    };
    const Case cases[] = {{1.0f, 1.0f, 0.5f}, {0.0f, 0.0f, 0.5f}, {1.0f, 3.0f, 0.75f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.massA);
        SCOPED_TRACE(c.massB);
        Rig rig(1, 2);
        Node& a = rig.node(0);
        Node& b = rig.node(1);
        a.mAttach = 0;
        a.mMass = c.massA;
        b.mMass = c.massB;
        a.mRestLength = 10.0f;
        a.setPos({0.0f, 0.0f, 0.0f});
        b.setPos({20.0f, 0.0f, 0.0f});
        rig.group().solveStretch();
        const float da = a.getPos().x;
        const float db = 20.0f - b.getPos().x;
        EXPECT_GT(da, 0.0f);
        EXPECT_GT(db, 0.0f);
        EXPECT_NEAR(da / (da + db), c.shareA, 1e-5f);
        for (int k = 0; k < 200; ++k)
            rig.group().solveStretch();
        EXPECT_NEAR(b.getPos().x - a.getPos().x, 10.0f, 1e-3f) << "settles at the rest length";
    }
}

TEST(TinyChainSolver, RopeLinksOnlyShorten)
{
    struct Case {
        float distance;
        bool moves;
    };
    for (const Case& c : {Case{5.0f, false}, Case{10.0f, false}, Case{15.0f, true}}) {
        SCOPED_TRACE(c.distance);
        Rig rig(1, 2);
        rig.group().setAttrForce(uCnsTinyChain::FORCE_ROPE);
        rig.node(0).mRestLength = 10.0f;
        const KxVector3 root = rig.node(0).getPos();
        rig.node(1).setPos(root + KxVector3{0.0f, -c.distance, 0.0f});
        rig.group().solveStretch();
        const float length = (rig.node(1).getPos() - root).length();
        if (c.moves) {
            EXPECT_LT(length, c.distance);
        } else {
            EXPECT_FLOAT_EQ(length, c.distance);
        }
        expectNear(rig.node(0).getPos(), root, 0.0f, "the attached root stays");
    }
}

// A segment outside its cone is put on the cone's surface with its
// length; the previous position takes the share that keeps the velocity.
TEST(TinyChainSolver, AngleLimitKeepsSegmentsInTheirCone)
{
    Rig rig(1, 2);
    Group& group = rig.group();
    group.setAttrForce(uCnsTinyChain::FORCE_ANGLE);
    group.mAttachMat = KxMatrix44();
    Node& s = rig.node(0);
    Node& c = rig.node(1);
    s.setPos({0.0f, 0.0f, 0.0f});
    s.setAngleLimit(0.7853982f); // cone of ±22.5° about x
    c.setPos({0.0f, -10.0f, 0.0f});
    c.mPrevPos = c.getPos();
    group.solveAngle();
    const KxVector3 d = c.getPos();
    EXPECT_NEAR(d.length(), 10.0f, 1e-3f);
    EXPECT_NEAR(d.x / d.length(), s.mCosHalfLimit, 1e-4f);
    EXPECT_LT(d.y, 0.0f) << "stays on its side";
    EXPECT_NE(s.mContact & uCnsTinyChain::CONTACT_ANGLE, 0u);
    const KxVector3 k = d - KxVector3{0.0f, -10.0f, 0.0f};
    expectNear(c.mPrevPos - KxVector3{0.0f, -10.0f, 0.0f}, k * 0.9f, 1e-4f, "previous moves by 1 - 0.1 of it");

    // Inside the cone nothing moves; the planar mode drops the z part.
    c.setPos({10.0f, 1.0f, 0.0f});
    s.mContact = 0;
    group.solveAngle();
    expectNear(c.getPos(), {10.0f, 1.0f, 0.0f}, 0.0f);
    EXPECT_EQ(s.mContact, 0u);
    s.mAngleMode = 2;
    c.setPos({10.0f, 1.0f, 3.0f});
    group.solveAngle();
    expectNear(c.getPos(), {10.0f, 1.0f, 0.0f}, 1e-5f);
}

TEST(TinyChainSolver, ShortestArcTurnsOntoItsTargetEvenWhenOpposite)
{
    const KxVector3 cases[][2] = {
        {{1, 0, 0}, {0, 1, 0}},
        {{0, 1, 0}, {0, -1, 0}},
        {{1, 0, 0}, {-1, 0, 0}},
        {{0, 0, 1}, {0, 0, -1}},
        {{0.6f, 0.8f, 0}, {-0.6f, -0.8f, 0}},
        {{0, 1, 0}, {0, 1, 0}},
    };
    for (const auto& c : cases) {
        const KxQuaternion q = nChainMath::shortestArc(c[0], c[1]);
        EXPECT_NEAR(nMotionMath::dot(q, q), 1.0f, 1e-5f);
        expectNear(nMotionMath::rotate(q, c[0]), c[1], 1e-5f);
    }
}

TEST(TinyChainSolver, WarpKeepsShapeAndVelocity)
{
    Rig rig(1, 4);
    for (uint32_t i = 0; i < 4; ++i) {
        rig.node(i).setPos({float(i), -10.0f * float(i), 2.0f});
        rig.node(i).mPrevPos = rig.node(i).getPos() - KxVector3{1.0f, 0.0f, 0.5f};
    }
    KxMatrix44 from;
    from.setEulerTranslation({0.0f, 0.3f, 0.0f}, {5.0f, 0.0f, 0.0f});
    KxMatrix44 to;
    to.setEulerTranslation({0.0f, 0.3f + 1.5707964f, 0.0f}, {5.0f, 0.0f, 100.0f});
    rig.unit.warp(from, to);
    // The relative transform by the general inverse.
    const KxMatrix44 relative = from.getInverse() * to;
    for (uint32_t i = 0; i < 4; ++i) {
        const Node& n = rig.node(i);
        const KxVector3 before{float(i), -10.0f * float(i), 2.0f};
        expectNear(n.getPos(), relative.transformPoint(before), 1e-3f, "carried");
        expectNear(n.getPos() - n.mPrevPos, relative.transformVector({1.0f, 0.0f, 0.5f}), 1e-4f, "velocity turned");
        if (i > 0) {
            const float before = KxVector3{1.0f, -10.0f, 0.0f}.length();
            EXPECT_NEAR((n.getPos() - rig.node(i - 1).getPos()).length(), before, 1e-4f);
        }
    }
}

TEST(TinyChainSolver, InterleavedScheduleRunsEachPassByItsCount)
{
    Rig rig(2, 3);
    rig.unit.mAttr = uCnsTinyChain::ATTR_INTERLEAVED;
    rig.unit.mStabilizeNum = 1;
    rig.unit.mSolveStrNum = 4;
    rig.unit.mSolveAngNum = 2;
    rig.unit.mSolveMdlColNum = 1;
    rig.unit.mSolveSelColNum = 1;
    rig.unit.mSolveScrColNum = 0;
    rig.unit.mSolveChnColNum = 2;
    runFrame(rig.unit, rig.model);
    ASSERT_EQ(rig.unit.getStepCount(), 1u);
    // Stretch, angle, model (no shapes held: never), self, world (count 0),
    // chain (its pair loop twice each time it is due).
    EXPECT_EQ(rig.unit.getPassRuns(), (std::array<uint32_t, 6>{4, 2, 0, 1, 0, 4}));
}

TEST(TinyChainCoupling, PrepareMeasuresTheModelScale)
{
    struct Case {
        KxVector3 model;
        KxVector3 parent;
        bool ok;
        float scale;
        bool scaled, nonUniform;
    };
    const Case cases[] = {
        {{1, 1, 1}, {1, 1, 1}, true, 1.0f, false, false}, {{2, 2, 2}, {1, 1, 1}, true, 2.0f, true, false},
        {{1, 2, 1}, {1, 1, 1}, true, 2.0f, true, true},   {{1, 1, 1}, {3, 3, 3}, true, 3.0f, true, false},
        {{0, 0, 0}, {1, 1, 1}, false, 0.0f, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scale);
        StrandModel model(1, 2);
        uCoord parent;
        parent.mScale = c.parent;
        parent.setState(cUnit::STATE_ACTIVE);
        model.mpParent = &parent;
        model.mScale = c.model;
        uCnsTinyChain unit;
        buildStrandChains(unit, model, 1, 2);
        EXPECT_EQ(unit.prepare(), c.ok);
        EXPECT_EQ(unit.getGroup(0)->isAttached(), c.ok) << "a zero scale does not attach";
        EXPECT_EQ(unit.getModelScale(), c.scale);
        EXPECT_EQ(unit.isScaled(), c.scaled);
        EXPECT_EQ(unit.isNonUniform(), c.nonUniform);
        model.mpParent = nullptr;
    }
}

// A joint takes the node's matrix with weight 1, keeps the animated one
// with 0, and in between turns halfway in its parent's space with its
// translation stretched by the blended length.
TEST(TinyChainCoupling, BlendWeightMixesTheAnimatedPoseAndTheChain)
{
    const float theta = 0.8f;
    struct Case {
        float weight;
        float angle;   // of the joint's x row about z
        float originY; // of the joint's world position
    };
    const Case cases[] = {{0.0f, 0.0f, -10.0f}, {1.0f, theta, -10.0f}, {0.5f, theta / 2, -15.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.weight);
        Rig rig(1, 2);
        rig.unit.mAttr = uCnsTinyChain::ATTR_NO_STEP;
        rig.unit.mBlendWeight = c.weight;
        Node& n = rig.node(1);
        n.mMat.setEulerTranslation({0.0f, 0.0f, theta}, {0.0f, -10.0f, 0.0f});
        n.mCurLength = 20.0f;
        rig.model.evaluate();
        const KxMatrix44& w = rig.model.joint(StrandModel::number(0, 1)).mWmat;
        EXPECT_NEAR(std::atan2(w.m[0][1], w.m[0][0]), c.angle, 1e-4f);
        EXPECT_NEAR(w.m[3][1], c.originY, 1e-4f);
        EXPECT_NEAR(w.m[3][0], 0.0f, 1e-4f);
    }
}

// Between steps the chain follows its root: every chain joint moves by the
// root's movement since the last step.
TEST(TinyChainCoupling, FramesWithoutAStepCarryTheChainWithItsRoot)
{
    Rig rig(1, 3);
    for (int f = 0; f < 5; ++f)
        runFrame(rig.unit, rig.model);
    std::vector<KxVector3> before;
    for (uint32_t i = 0; i < 3; ++i)
        before.push_back(nChainMath::row3(rig.model.joint(StrandModel::number(0, i)).mWmat, 3));
    rig.model.joint(StrandModel::number(0, 0)).mTrans = {4.0f, 2.0f, 0.0f};
    rig.unit.mStepTime = 1.0f; // no step is due this frame
    runFrame(rig.unit, rig.model);
    ASSERT_EQ(rig.unit.getStepCount(), 0u);
    EXPECT_EQ(rig.group().mRootOffset.w, 0.0f);
    for (uint32_t i = 0; i < 3; ++i) {
        const KxVector3 now = nChainMath::row3(rig.model.joint(StrandModel::number(0, i)).mWmat, 3);
        expectNear(now - before[i], {4.0f, 2.0f, 0.0f}, 1e-4f, "moved with the root");
    }
}

TEST(TinyChainCoupling, OwnUpdateOnlyLeavesTheOrdinaryEvaluationAnimated)
{
    Rig rig(1, 3);
    rig.unit.mAttr = uCnsTinyChain::ATTR_OWN_UPDATE_ONLY | uCnsTinyChain::ATTR_NO_STEP;
    rig.node(2).setPos({7.0f, -20.0f, 0.0f});
    runFrame(rig.unit, rig.model);
    uModel::Joint& tip = rig.model.joint(StrandModel::number(0, 2));
    EXPECT_EQ(tip.mWmat.m[3][0], 0.0f) << "as animated";
    rig.unit.lateUpdate();
    EXPECT_EQ(tip.mWmat.m[3][0], 7.0f) << "written by the unit's own update";
}

TEST(TinyChainCoupling, SourcesAreTheJointsTheChainReads)
{
    StrandModel model(2, 3);
    uCnsTinyChain unit;
    CclWriter w;
    w.records.push_back({StrandModel::number(1, 2), 0, rChainCol::KIND_SPHERE, {}, {}, 1.0f, {}});
    w.records.push_back(
        {StrandModel::number(1, 0), StrandModel::number(1, 1), rChainCol::KIND_CAPSULE, {}, {}, 1.0f, {}});
    rChainCol* shapes = loaded<rChainCol>(w.build());
    unit.setModelColResource(shapes);
    buildStrandChains(unit, model, 2, 3);
    unit.getGroup(1)->node(2)->mAttach = 3;
    unit.getGroup(1)->node(2)->mRefJntNo = 200; // names no joint
    unit.resetDependency();
    // Root (parent of both strands' first joints), the shapes' joints, and
    // the missing reference joint as 255.
    std::vector<uModel::Joint*> sources;
    for (uint32_t i = 0; i < unit.getSourceNum(); ++i)
        sources.push_back(unit.getSource(i));
    const auto at = [&](uint32_t no) { return &model.joint(no); };
    EXPECT_EQ(sources,
              (std::vector<uModel::Joint*>{model.getJoint(0), at(StrandModel::number(1, 0)),
                                           at(StrandModel::number(1, 1)), at(StrandModel::number(1, 2)), nullptr}));
    EXPECT_EQ(unit.getGroup(0)->getSourceNum(0), 5u);
    EXPECT_EQ(unit.getGroup(0)->getSourceNum(1), 0u);
    EXPECT_EQ(unit.getGroup(0)->node(0)->mTracksPose & 1, 1u);
    EXPECT_EQ(unit.getGroup(0)->node(2)->mTracksPose & 1, 0u) << "below the last attached node";
    shapes->release();
}

TEST(TinyChainCollision, GroundPlaneLiftsAndBounces)
{
    Rig rig(1, 2);
    rig.unit.mAttr = uCnsTinyChain::ATTR_GROUND_ONLY;
    Node& n = rig.node(1);
    n.mR = 5.0f;
    n.setPos({0.0f, 3.0f, 0.0f});
    n.mPrevPos = {0.5f, 5.0f, 0.0f};
    rig.unit.solveWorldCollision(rig.group());
    EXPECT_FLOAT_EQ(n.getPos().y, 5.0f);
    EXPECT_NE(n.mContact & uCnsTinyChain::CONTACT_WORLD, 0u);
    const KxVector3 v = n.getPos() - n.mPrevPos;
    EXPECT_NEAR(v.y, 0.2f, 1e-5f) << "downward 2 reversed, times 1 x 0.1";
    EXPECT_NEAR(v.x, -0.5f, 1e-5f) << "tangential kept";
}

TEST(TinyChainCollision, NodesPushEachOtherApartByMass)
{
    struct Case {
        float massA, massB;
        float moveA, moveB;
    };
    for (const Case& c : {Case{1, 1, 1, 1}, Case{0, 0, 1, 1}, Case{1, 3, 1.5f, 0.5f}}) {
        Rig rig(2, 1);
        Node& a = rig.node(0, 0);
        Node& b = rig.node(0, 1);
        a.mAttach = b.mAttach = 0;
        a.mMass = c.massA;
        b.mMass = c.massB;
        a.setPos({0.0f, 0.0f, 0.0f});
        b.setPos({8.0f, 0.0f, 0.0f});
        rig.unit.solveChainCollision(rig.group(0), rig.group(1));
        EXPECT_NEAR(a.getPos().x, -c.moveA, 1e-5f);
        EXPECT_NEAR(b.getPos().x, 8.0f + c.moveB, 1e-5f);
        EXPECT_NE(a.mContact & b.mContact & uCnsTinyChain::CONTACT_NODE, 0u);
    }
}

TEST(TinyChainCollision, CapsulePushesAreSharedByDistanceToTheContact)
{
    struct Case {
        KxVector3 contact;
        float shareA, shareB;
    };
    const Case cases[] = {
        {{0.5f, 0.0f, 0.0f}, 1.0f, 0.0f}, // within r of a: only a moves
        {{5.0f, 3.0f, 0.0f}, 0.5f, 0.5f}, // far from both: half each
    };
    for (const Case& c : cases) {
        Rig rig(1, 2);
        Node& a = rig.node(0);
        Node& b = rig.node(1);
        a.mAttach = 0;
        rig.group().mReflectCoef = 0.0f;
        a.setPos({0.0f, 0.0f, 0.0f});
        b.setPos({10.0f, 0.0f, 0.0f});
        a.mPrevPos = a.getPos();
        b.mPrevPos = b.getPos();
        rig.unit.pushCapsule(a, b, 1.0f, {0.0f, 2.0f, 0.0f}, &c.contact);
        EXPECT_NEAR(a.getPos().y, 2.0f * c.shareA, 1e-5f);
        EXPECT_NEAR(b.getPos().y, 2.0f * c.shareB, 1e-5f);
    }
}

// A collision-node contact gathers its push (against the normal, by the
// depth) on the node of its geometry index, and for a capsule also on the
// next node; other events and indices past the nodes are ignored.
TEST(TinyChainCollision, CollisionNodeHitsGatherPushesByGeometryIndex)
{
    struct Case {
        const char* name;
        uint32_t event;
        uint32_t index;
        uint8_t shape;
        std::vector<uint32_t> hitNodes;
    };
    const Case cases[] = {
        {"sphere", 0, 1, 1, {1}},                   // its own node
        {"capsule", 0, 1, 2, {1, 2}},               // and the next
        {"capsule of the last node", 0, 2, 2, {2}}, // no next node
        {"hit event", 1, 1, 1, {}},                 // not a contact
        {"index past the nodes", 0, 3, 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(1, 3);
        for (uint32_t i = 0; i < 3; ++i)
            rig.node(i).mShapeObject = c.shape;
        KxContactInfo hit;
        hit.normal = {0.0f, 1.0f, 0.0f};
        hit.depth = 0.5f;
        rig.unit.onCollisionHit(c.event, rig.group(), &hit, c.index);
        rig.unit.onCollisionHit(c.event, rig.group(), &hit, c.index);
        for (uint32_t i = 0; i < 3; ++i) {
            const bool hitNode = std::find(c.hitNodes.begin(), c.hitNodes.end(), i) != c.hitNodes.end();
            EXPECT_EQ((rig.node(i).mContact & uCnsTinyChain::CONTACT_COLLISION_NODE) != 0, hitNode) << i;
            expectNear(rig.node(i).getPush(), {0.0f, hitNode ? -1.0f : 0.0f, 0.0f}, 0.0f, "two contacts add up");
        }
    }
}

TEST(TinyChainCollision, ModelShapesPushNodesOut)
{
    struct Case {
        const char* name;
        uint8_t kind;
        uint16_t joint;
        float nodeRadius;
        bool hit;
    };
    const Case cases[] = {
        {"sphere on a joint", rChainCol::KIND_SPHERE, StrandModel::number(0, 0), 2.0f, true},
        {"sphere on a missing joint sits in model space", rChainCol::KIND_SPHERE, 200, 2.0f, true},
        {"box", rChainCol::KIND_BOX, StrandModel::number(0, 0), 2.0f, true},
        {"kind 2 ignored", 2, StrandModel::number(0, 0), 2.0f, false},
        {"kind 4 ignored", 4, StrandModel::number(0, 0), 2.0f, false},
        {"zero radius not tested", rChainCol::KIND_SPHERE, StrandModel::number(0, 0), 0.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(1, 2);
        rig.group().setAttrCollision(uCnsTinyChain::COL_MODEL);
        // The strand hangs from x = 0; the shape sits 1 to the side of the
        // free node, which is 10 below.
        CclWriter w;
        w.records.push_back({c.joint, 0, c.kind, {1.0f, -10.0f, 0.0f}, {1.0f, 1.0f, 1.0f}, 1.0f, {}});
        rChainCol* shapes = loaded<rChainCol>(w.build());
        rig.unit.setModelColResource(shapes);
        Node& n = rig.node(1);
        n.mR = c.nodeRadius;
        n.setPos({0.0f, -10.0f, 0.0f});
        n.mPrevPos = n.getPos();
        rig.unit.solveModelCollision(rig.group());
        EXPECT_EQ((n.mContact & uCnsTinyChain::CONTACT_MODEL) != 0, c.hit);
        if (c.hit) {
            EXPECT_LT(n.getPos().x, -0.9f) << "pushed away from the shape";
        } else {
            EXPECT_EQ(n.getPos().x, 0.0f);
        }
        rig.unit.setModelColResource(nullptr);
        shapes->release();
    }
}

// Steps allocate nothing: every pass, both schedules, the model shapes and
// the joint writes run on what the unit already holds.
TEST(TinyChainSolver, StepsAllocateNothing)
{
    if (!kx::test::AllocationCounter::available())
        GTEST_SKIP() << "needs the address sanitizer's allocation hooks";
    for (uint32_t attr : {0u, uint32_t(uCnsTinyChain::ATTR_INTERLEAVED)}) {
        Rig rig(2, 5);
        CclWriter w;
        w.records.push_back({1, 0, rChainCol::KIND_SPHERE, {5.0f, -20.0f, 0.0f}, {}, 4.0f, {}});
        w.records.push_back({StrandModel::number(0, 0), 0, rChainCol::KIND_BOX, {0, -30, 0}, {2, 2, 2}, 0.0f, {}});
        rChainCol* shapes = loaded<rChainCol>(w.build());
        rig.unit.setModelColResource(shapes);
        rig.unit.mAttr = attr | uCnsTinyChain::ATTR_GROUND_ONLY;
        rig.unit.mWindNum = 2;
        for (uint32_t g = 0; g < 2; ++g) {
            rig.group(g).setAttrCollision(0x0F);
            rig.group(g).setAttrForce(uCnsTinyChain::FORCE_ANGLE | uCnsTinyChain::FORCE_SPRING);
            rig.group(g).node(2)->mShapeObject = 2;
        }
        runFrame(rig.unit, rig.model);
        kx::test::AllocationCounter::start();
        uint32_t steps = 0;
        for (int f = 0; f < 20; ++f) {
            runFrame(rig.unit, rig.model);
            steps += rig.unit.getStepCount();
        }
        EXPECT_EQ(kx::test::AllocationCounter::stop(), 0u) << attr;
        EXPECT_GT(steps, 10u);
        rig.unit.setModelColResource(nullptr);
        shapes->release();
    }
}

// A restart (asked twice in one frame: once) snaps every node onto its
// joint at rest; units the chain points at are dropped once they die.
TEST(TinyChain, RestartSnapsToThePoseAndDeadUnitsAreDropped)
{
    Rig rig(1, 3);
    uCoord shapes, parent;
    shapes.mScale = {1.0f, 2.0f, 1.0f};
    shapes.setState(cUnit::STATE_ACTIVE);
    parent.setState(cUnit::STATE_ACTIVE);
    rig.unit.setModelCol(&shapes);
    rig.unit.setTransParent(&parent);
    for (uint32_t i = 1; i < 3; ++i) {
        rig.node(i).setPos({30.0f, 5.0f * float(i), 0.0f});
        rig.node(i).mPrevPos = {25.0f, 0.0f, 0.0f};
    }
    rig.unit.requestRestart();
    rig.unit.requestRestart();
    rig.unit.move();
    EXPECT_FALSE(rig.unit.mEnable) << "the first move disables and snaps";
    rig.unit.move();
    EXPECT_TRUE(rig.unit.mEnable) << "the second enables again";
    rig.unit.move();
    EXPECT_TRUE(rig.unit.mEnable) << "one restart only";
    for (uint32_t i = 0; i < 3; ++i) {
        const KxVector3 joint = nChainMath::row3(rig.model.joint(StrandModel::number(0, i)).mWmat, 3);
        expectNear(rig.node(i).getPos(), joint, 0.0f, "on the joint");
        expectNear(rig.node(i).mPrevPos, joint, 0.0f, "at rest");
    }
    EXPECT_EQ(rig.unit.getModelCol(), &shapes);
    shapes.setState(cUnit::STATE_DYING);
    parent.setState(cUnit::STATE_DELETE);
    rig.unit.move();
    EXPECT_EQ(rig.unit.getModelCol(), nullptr);
    EXPECT_EQ(rig.unit.getTransParent(), nullptr);
}

// With no carry-along share the free nodes move rigidly with their root;
// a transform parent's movement is handed to the free nodes on the first
// step of a frame, velocity unchanged.
TEST(TinyChainSolver, RootMovementAndTransformParentCarryTheNodes)
{
    for (float coef : {0.0f, 1.0f}) {
        SCOPED_TRACE(coef);
        Rig rig(1, 3);
        rig.group().mGravity = {};
        rig.group().mDamping = 0.0f;
        rig.group().mTransForceCoef = coef;
        runFrame(rig.unit, rig.model);
        runFrame(rig.unit, rig.model);
        const float before = rig.node(2).getPos().x;
        rig.model.joint(StrandModel::number(0, 0)).mTrans = {5.0f, 0.0f, 0.0f};
        runFrame(rig.unit, rig.model);
        ASSERT_EQ(rig.unit.getStepCount(), 1u);
        if (coef == 0.0f) {
            EXPECT_NEAR(rig.node(2).getPos().x - before, 5.0f, 1e-4f) << "rigid";
        } else {
            EXPECT_LT(rig.node(2).getPos().x - before, 4.0f) << "lags behind";
        }
    }

    Rig rig(1, 3);
    uCoord parent;
    parent.setState(cUnit::STATE_ACTIVE);
    rig.group().mGravity = {};
    rig.unit.mAttr = uCnsTinyChain::ATTR_TRANS_PARENT | uCnsTinyChain::ATTR_NO_STRETCH;
    rig.unit.setTransParent(&parent);
    runFrame(rig.unit, rig.model);
    runFrame(rig.unit, rig.model);
    const KxVector3 before = rig.node(2).getPos();
    parent.mPos = {10.0f, 0.0f, 0.0f};
    parent.updateLocalMatrix();
    parent.updateWorldMatrix();
    runFrame(rig.unit, rig.model);
    ASSERT_EQ(rig.unit.getStepCount(), 1u);
    expectNear(rig.node(2).getPos(), before + KxVector3{10.0f, 0.0f, 0.0f}, 1e-4f, "carried by the parent");
    expectNear(rig.node(2).getPos() - rig.node(2).mPrevPos, {}, 1e-4f, "still at rest");
    expectNear(rig.node(0).getPos(), {0.0f, 0.0f, 0.0f}, 0.0f, "the pinned root stays on its joint");
}
