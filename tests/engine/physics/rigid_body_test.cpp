#include "engine/physics/rigid_body.h"

#include <cfloat>
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "engine/math/geometry/geom_capsule.h"
#include "engine/math/geometry/geom_cylinder.h"
#include "engine/math/geometry/geom_obb.h"
#include "engine/math/geometry/geom_sphere.h"
#include "engine/physics/rigid_body_desc.h"
#include "engine/physics/shape_list.h"
#include "engine/physics/system.h"
#include "tests/engine/physics/physics_test_util.h"

namespace {

using namespace nPhysics;
using physics_test::axisAngle;
using physics_test::kPi;

System::InitParam smallSystem()
{
    System::InitParam p;
    p.mBodyCapacity = 4;
    p.mConstraintCapacity = 4;
    p.mMaterialCount = 1;
    return p;
}

class RigidBodyTest : public ::testing::Test {
protected:
    RigidBody& newBody()
    {
        RigidBody* body = mSystem.createBody();
        EXPECT_NE(body, nullptr);
        return *body;
    }

    System mSystem{smallSystem()};
};

TEST_F(RigidBodyTest, ResetGivesTheDefaults)
{
    RigidBody& body = newBody();
    body.mpFlags->mWorker = 0xFF;
    body.mpParam->mStaticFriction = 9;
    body.mpShapeList->mCount = 3;
    body.reset();
    const uint32_t filter[8] = {body.mIndex, 0, 0xFFFFFFFF, 0xFFFFFFFF, 0, 0, 0xFFFFFFFF, 0xFFFFFFFF};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(body.mpFilter->mWords[i], filter[i]) << i;
    EXPECT_EQ(body.mpFlags->mWorker, 0u);
    EXPECT_EQ(body.mpCurrent->mOrientation.w, 1.0f);
    EXPECT_EQ(body.mpFront->mOrientation.w, 1.0f);
    EXPECT_FLOAT_EQ(body.mpParam->mLinearSpeedLimit, 27.777779f / 60);
    EXPECT_FLOAT_EQ(body.mpParam->mAngularSpeedLimit, 178.02359f / 60);
    EXPECT_EQ(body.mpParam->mLinearDamping, 1.0f);
    EXPECT_EQ(body.mpParam->mStaticFriction, 2.0f);
    EXPECT_EQ(body.mpParam->mKineticFriction, 1.6f);
    EXPECT_EQ(body.mpShapeList->mCount, 0u);
    EXPECT_EQ(body.mpShapeList->mGroupMask, 0x7FFFFFFFu);
    EXPECT_EQ(body.mInertia[1][1], 1.0f);
}

TEST_F(RigidBodyTest, SetupCopiesTheRecordIntoTheSlot)
{
    RigidBodyDesc desc;
    KxGeomOBB box;
    box.mOBB.extent = {1, 2, 3};
    desc.addBox(box, 1000.0f, 5, RigidBodyDesc::FLAG_SHAPE | RigidBodyDesc::FLAG_MASS | RigidBodyDesc::FLAG_INERTIA);
    desc.mPosition = {1, 2, 3};
    desc.mOrientation = axisAngle(physics_test::kZ, kPi / 2);
    desc.mLinearVelocity = {60, 0, 0};
    desc.mAngularVelocity = {0, 0, 6};
    desc.mFlags = 0x40;
    desc.mLinearDamping = 0.5f;
    desc.mRestitution = 0.3f;
    RigidBody& body = newBody();
    body.setup(desc);

    EXPECT_EQ(body.mpFlags->mWorker, 0x40u);
    EXPECT_EQ(body.mpFront->mLinearVelocity.x, 1.0f);
    EXPECT_FLOAT_EQ(body.mpPrevious->mAngularVelocity.z, 0.1f);
    EXPECT_EQ(body.mpCurrent->mPosition.y, 2.0f);
    EXPECT_EQ(body.mMass, desc.mMass.mMass);
    EXPECT_EQ(body.mRequestedMass, desc.mMass.mMass);
    EXPECT_EQ(body.mpParam->mInverseMass, desc.mMass.mInverseMass);
    EXPECT_FLOAT_EQ(body.mpParam->mLinearDamping, std::pow(0.5f, 1.0f / 60));
    EXPECT_EQ(body.mpParam->mAngularDamping, 1.0f);
    EXPECT_EQ(body.mpParam->mRestitution, 0.3f);
    EXPECT_EQ(body.mpShapeList->mCount, 1u);
    EXPECT_EQ(body.mpShapeList->mShapes[0].mMaterial, 5u);

    // Turned a quarter about Z, the body's x axis is the world's y: the
    // world inverse inertia swaps the first two diagonal entries.
    const float ix = desc.mInertia.mLocalInverse.m[0][0];
    const float iy = desc.mInertia.mLocalInverse.m[1][1];
    ASSERT_NE(ix, iy);
    EXPECT_NEAR(body.mpCurrent->mInverseInertia[0].x, iy, 1e-6f * iy);
    EXPECT_NEAR(body.mpCurrent->mInverseInertia[1].y, ix, 1e-6f * ix);
    EXPECT_NEAR(body.mpCurrent->mInverseInertia[0].y, 0.0f, 1e-6f * ix);
}

TEST(RigidBodyDamping, FractionsPerSecondBecomeFactorsPerStep)
{
    struct Case {
        float fraction;
        float factor;
    };
    const Case cases[] = {{0.0f, 1.0f},        {1e-8f, 1.0f},       {1.0f, 0.0f},
                          {0.99999994f, 0.0f}, {0.5f, 0.98851402f}, {0.99f, 0.92611873f}};
    for (const Case& c : cases)
        EXPECT_NEAR(RigidBody::dampingFactor(c.fraction, 60.0f), c.factor, 2e-6f) << c.fraction;
}

TEST_F(RigidBodyTest, ForcesTravelPerStepAndTakeTheFirstFreeSlot)
{
    RigidBody& body = newBody();
    body.addForce({120, 0, -60}, 0.5f);
    body.addTorque({0, 60, 0}, -1.0f);
    mSystem.preStep();
    const ForceSlots& f = *body.mpForces;
    EXPECT_EQ(f.mLinear[0].x, 2.0f);
    EXPECT_EQ(f.mLinear[0].z, -1.0f);
    EXPECT_EQ(f.mLinear[0].w, 30.0f);
    EXPECT_EQ(f.mAngular[0].y, 1.0f);
    EXPECT_EQ(f.mAngular[0].w, -60.0f);

    // Three more fill the linear slots; a fifth is dropped.
    for (int i = 0; i < 4; ++i)
        body.addForce({60.0f * (i + 1), 0, 0}, 1.0f);
    mSystem.preStep();
    EXPECT_FLOAT_EQ(f.mLinear[3].x, 3.0f);
    for (const KxVector4& slot : f.mLinear)
        EXPECT_LT(slot.x, 3.5f);
}

TEST_F(RigidBodyTest, BlockedBodiesTakeNoForces)
{
    const uint32_t masks[] = {0x10, 0x4000, 0x8000, 0x10000, 0x800000};
    for (uint32_t mask : masks) {
        SCOPED_TRACE(mask);
        RigidBody& body = *mSystem.getBody(0);
        if (!mSystem.getBodyPool().isActive(0))
            mSystem.createBody();
        body.mpFlags->mFront = mask;
        body.addForce({1, 0, 0}, 1);
        body.addTorque({1, 0, 0}, 1);
        body.addForceAtPos({1, 0, 0}, 1, {0, 1, 0});
        EXPECT_EQ(mSystem.getCommandRing(0).getAvailable(), 0u);
    }
}

struct SleepLog : RigidBody::SleepListener {
    void onSleep(RigidBody&) override { log.push_back('s'); }
    void onWake(RigidBody&) override { log.push_back('w'); }
    std::string log;
};
std::string* gHookLog = nullptr;
void sleepHook(uintptr_t data)
{
    gHookLog->push_back(static_cast<char>(data));
}
void wakeHook(uintptr_t data)
{
    gHookLog->push_back(static_cast<char>(data + 1));
}

TEST_F(RigidBodyTest, SleepAndWakeCallTheHooksThenTheListener)
{
    RigidBody& body = newBody();
    SleepLog listener;
    std::string hooks;
    gHookLog = &listener.log;
    body.mpSleepListener = &listener;
    body.mHookData = 'A';
    body.mpSleepHook = &sleepHook;
    body.mpWakeHook = &wakeHook;
    body.mpCurrent->mLinearVelocity = {1, 2, 3, 0};
    body.mpPrevious->mAngularVelocity = {1, 2, 3, 0};

    body.sleep();
    body.sleep(); // already asleep
    EXPECT_EQ(listener.log, "As");
    EXPECT_EQ(body.mpCurrent->mLinearVelocity.y, 0.0f);
    EXPECT_EQ(body.mpPrevious->mAngularVelocity.z, 0.0f);
    EXPECT_EQ(body.mpFlags->mWorker, BodyBit::kAsleep);

    // The game's wake reads the front flags, which learn of the sleep at the pre-step.
    body.wakeUp();
    EXPECT_EQ(listener.log, "As");
    body.mpFlags->mFront = BodyBit::kAsleep | BodyBit::kSleepCandidate;
    body.mpParam->mSleepCounter = 50;
    body.addForce({1, 0, 0}, 1); // asleep: dropped, no wake
    EXPECT_EQ(mSystem.getCommandRing(0).getAvailable(), 0u);
    body.wakeUp();
    EXPECT_EQ(listener.log, "AsBw");
    EXPECT_EQ(body.mpFlags->mFront, 0u);
    EXPECT_EQ(body.mpFlags->mClear, BodyBit::kAsleep | BodyBit::kSleepCandidate);
    EXPECT_EQ(body.mpParam->mSleepCounter, 0u);
    body.mpFlags->apply();
    EXPECT_EQ(body.mpFlags->mWorker, 0u);

    // An immovable body is never woken, on either side.
    body.sleep();
    body.mpFlags->mFront = BodyBit::kAsleep | BodyBit::kImmovable;
    body.wakeUp();
    body.wakeUpInStep();
    EXPECT_EQ(body.mpFlags->mWorker, BodyBit::kAsleep);
    body.mpFlags->mFront = 0;
    body.mpFlags->mWorker |= BodyBit::kSleepCandidate;
    body.wakeUpInStep();
    EXPECT_EQ(body.mpFlags->mWorker, 0u);
    EXPECT_EQ(listener.log, "AsBwAsBw");
    gHookLog = nullptr;
}

TEST_F(RigidBodyTest, ActivationQueuesAndThePreStepOrder)
{
    RigidBody& body = newBody();
    body.disable();
    body.disable(); // queued once
    mSystem.preStep();
    EXPECT_EQ(mSystem.getBodyPool().getInactiveCount(), 1u);
    EXPECT_EQ(mSystem.getActiveBodyCount(), 0u);
    EXPECT_EQ(body.mpFlags->mWorker, BodyBit::kDisabled);
    EXPECT_EQ(body.mpFlags->mFront, BodyBit::kDisabled);

    // Removing a disabled body re-enables it first; the pre-step applies the
    // enable before the removal and frees the slot.
    body.remove();
    EXPECT_EQ(body.mpFlags->mFront, 0u);
    mSystem.preStep();
    EXPECT_EQ(mSystem.getBodyPool().getInactiveCount(), 0u);
    EXPECT_EQ(mSystem.getBodyPool().getActiveCount(), 0u);
    EXPECT_EQ(mSystem.getBodyCount(), 0u);
    EXPECT_EQ(mSystem.getFirstBody(), nullptr);

    // Enabling queues once; a disable before the worker saw the enable
    // waits for it.
    RigidBody& other = newBody();
    other.disable();
    mSystem.preStep();
    other.enable();
    other.enable();
    other.disable();
    mSystem.preStep();
    EXPECT_EQ(mSystem.getActiveBodyCount(), 1u);
    // The pre-step's publishing applied the enable's request.
    EXPECT_EQ(other.mpFlags->mWorker & BodyBit::kDisabled, 0u);
    EXPECT_EQ(other.mpFlags->mClear, 0u);
}

TEST_F(RigidBodyTest, BodiesRunOutAndComeBack)
{
    RigidBody* bodies[4];
    for (RigidBody*& b : bodies)
        b = mSystem.createBody();
    EXPECT_EQ(mSystem.createBody(), nullptr);
    bodies[1]->remove();
    bodies[1]->remove(); // queued once
    mSystem.preStep();
    EXPECT_EQ(mSystem.getBodyCount(), 3u);
    EXPECT_EQ(mSystem.createBody(), bodies[1]);
}

TEST_F(RigidBodyTest, ApplyMassScalesTheInertia)
{
    RigidBody& body = newBody();
    body.mMass = 2.0f;
    body.mRequestedMass = 6.0f;
    body.mInertia[0][1] = 0.5f;
    body.mpParam->mInverseInertia[2] = {0.3f, 0.6f, 0.9f, 7.0f};
    // Without shapes nothing changes.
    body.applyMass();
    EXPECT_EQ(body.mMass, 2.0f);

    body.mpShapeList->mCount = 1;
    body.applyMass();
    EXPECT_EQ(body.mMass, 6.0f);
    EXPECT_FLOAT_EQ(body.mInertia[0][1], 1.5f);
    EXPECT_FLOAT_EQ(body.mInertia[2][2], 3.0f);
    EXPECT_FLOAT_EQ(body.mpParam->mInverseInertia[2].y, 0.2f);
    EXPECT_EQ(body.mpParam->mInverseInertia[2].w, 7.0f);

    body.mRequestedMass = 0.0f;
    body.applyMass();
    EXPECT_EQ(body.mMass, 6.0f);
}

TEST_F(RigidBodyTest, FrontStateReadsPerSecond)
{
    RigidBody& body = newBody();
    body.setState({1, 2, 3}, axisAngle(physics_test::kY, 0.5f), {60, 0, 0}, {0, 0, 6});
    KxVector4 v;
    EXPECT_FLOAT_EQ(body.getLinearVelocity(v).x, 60.0f);
    EXPECT_FLOAT_EQ(body.getAngularVelocity(v).z, 6.0f);
    EXPECT_FLOAT_EQ(body.getPointVelocity(v, {}).x, 60.0f);
    // v + ω × r with r = (1, 0, 0): (60, 6, 0).
    EXPECT_FLOAT_EQ(body.getPointVelocity(v, {1, 0, 0}).y, 6.0f);
    EXPECT_EQ(body.getPosition(v).z, 3.0f);
    // The worker's rows change only at the pre-step.
    EXPECT_EQ(body.mpCurrent->mPosition.z, 0.0f);
    mSystem.preStep();
    EXPECT_EQ(body.mpCurrent->mPosition.z, 3.0f);
    EXPECT_FLOAT_EQ(body.mpPrevious->mLinearVelocity.x, 1.0f);
}

// One body of each shape kind at a known pose, probed with segments and
// spheres whose answers follow from the geometry.
class RigidBodyQueryTest : public RigidBodyTest {
protected:
    RigidBody& bodyWith(const Shape& shape, const KxVector3& position, const KxQuaternion& orientation = {})
    {
        RigidBody& body = newBody();
        body.mpShapeList->mCount = 1;
        body.mpShapeList->mShapes[0] = shape;
        // The worker's states too: the pre-step publishes them to the front.
        body.mpFront->mPosition = body.mpCurrent->mPosition = body.mpPrevious->mPosition = KxVector4(position, 0.0f);
        body.mpFront->mOrientation = body.mpCurrent->mOrientation = body.mpPrevious->mOrientation = orientation;
        return body;
    }
    static Shape sphere(float r)
    {
        Shape s;
        Shape::setSphere(s, {0, 0, 0, r});
        return s;
    }
    static Shape capsule(float halfLength, float r)
    {
        Shape s;
        Shape::setCapsule(s, {{0, -halfLength, 0}, {0, halfLength, 0}, r});
        return s;
    }
    static Shape cylinder(float halfLength, float r)
    {
        Shape s;
        Shape::setCylinder(s, {{0, -halfLength, 0}, {0, halfLength, 0}, r});
        return s;
    }
    static Shape box(const KxVector3& extents)
    {
        KxOBB b;
        b.extent = extents;
        Shape s;
        Shape::setBox(s, b);
        return s;
    }
};

TEST_F(RigidBodyQueryTest, SegmentsHitTheNearestSurface)
{
    const KxQuaternion quarterZ = axisAngle(physics_test::kZ, kPi / 2);
    struct Case {
        const char* what;
        Shape shape;
        KxQuaternion orientation;
        KxLineSegment segment;
        bool hit;
        float distance;
        KxVector3 normal;
    };
    // Bodies sit at (10, 0, 0).
    const Case cases[] = {
        {"sphere", sphere(2), {}, {{0, 0, 0}, {20, 0, 0}}, true, 8, {-1, 0, 0}},
        {"sphere missed", sphere(2), {}, {{0, 3, 0}, {20, 3, 0}}, false, FLT_MAX, {}},
        {"capsule side", capsule(3, 1), {}, {{0, 2, 0}, {20, 2, 0}}, true, 9, {-1, 0, 0}},
        {"capsule cap", capsule(3, 1), {}, {{10, 10, 0}, {10, -10, 0}}, true, 6, {0, 1, 0}},
        {"cylinder flat end", cylinder(3, 1), {}, {{10.5f, 10, 0}, {10.5f, -10, 0}}, true, 7, {0, 1, 0}},
        {"cylinder side", cylinder(3, 1), {}, {{0, 0, 0}, {20, 0, 0}}, true, 9, {-1, 0, 0}},
        {"box face", box({1, 2, 3}), {}, {{0, 0, 0}, {20, 0, 0}}, true, 9, {-1, 0, 0}},
        {"turned box: its y extent lies along x",
         box({1, 2, 3}),
         quarterZ,
         {{0, 0, 0}, {20, 0, 0}},
         true,
         8,
         {-1, 0, 0}},
        {"segment ending short", box({1, 2, 3}), {}, {{0, 0, 0}, {8, 0, 0}}, false, FLT_MAX, {}},
        {"point inside a box", box({1, 2, 3}), {}, {{10.5f, 0, 0}, {10.5f, 0, 0}}, true, 0, {1, 0, 0}},
        {"point outside a box", box({1, 2, 3}), {}, {{12, 0, 0}, {12, 0, 0}}, false, FLT_MAX, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        mSystem.startup();
        RigidBody& body = bodyWith(c.shape, {10, 0, 0}, c.orientation);
        KxContactInfo info;
        EXPECT_EQ(body.hitSegment(c.segment, &info), c.hit);
        EXPECT_EQ(info.hit, c.hit);
        EXPECT_NEAR(info.travelled, c.distance, 1e-3f * std::max(1.0f, c.distance));
        if (c.hit) {
            physics_test::expectNear(info.normal, c.normal, 1e-3f);
            const KxVector3 dir = (c.segment.p1 - c.segment.p0);
            if (dir.lengthSq() > 0)
                physics_test::expectNear(info.point, c.segment.p0 + dir.getNormalized() * c.distance, 1e-3f);
        }
    }
    // A body without shapes is never hit.
    mSystem.startup();
    RigidBody& empty = newBody();
    KxContactInfo info;
    EXPECT_FALSE(empty.hitSegment({{-10, 0, 0}, {10, 0, 0}}, &info));
    EXPECT_EQ(info.travelled, FLT_MAX);
}

TEST_F(RigidBodyQueryTest, SpheresReportTheDeepestPenetration)
{
    struct Case {
        const char* what;
        Shape shape;
        KxSphere sphere;
        bool hit;
        float depth;
        KxVector3 normal;
    };
    // Bodies sit at (10, 0, 0).
    const Case cases[] = {
        {"sphere overlap", sphere(2), {13, 0, 0, 2}, true, -1, {1, 0, 0}},
        {"sphere touching", sphere(2), {14, 0, 0, 2}, false, 0, {}},
        {"capsule side", capsule(3, 1), {10, 2, 1.5f, 1}, true, -0.5f, {0, 0, 1}},
        {"cylinder side", cylinder(3, 1), {10, 0, -1.25f, 0.5f}, true, -0.25f, {0, 0, -1}},
        {"box face", box({1, 2, 3}), {10, 2.5f, 0, 1}, true, -0.5f, {0, 1, 0}},
        {"box apart", box({1, 2, 3}), {10, 4, 0, 1}, false, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        mSystem.startup();
        RigidBody& body = bodyWith(c.shape, {10, 0, 0});
        KxContactInfo info;
        EXPECT_EQ(body.hitSphere(c.sphere, &info), c.hit);
        EXPECT_NEAR(info.depth, c.depth, 1e-4f);
        if (c.hit) {
            physics_test::expectNear(info.normal, c.normal, 1e-4f);
        } else {
            EXPECT_EQ(info.travelled, FLT_MAX);
        }
    }

    // Two shapes: the deeper one answers.
    mSystem.startup();
    RigidBody& body = bodyWith(sphere(2), {10, 0, 0});
    body.mpShapeList->mCount = 2;
    Shape::setSphere(body.mpShapeList->mShapes[1], {3, 0, 0, 2});
    KxContactInfo info;
    ASSERT_TRUE(body.hitSphere({14, 0, 0, 1.5f}, &info));
    EXPECT_NEAR(info.depth, -2.5f, 1e-4f);
}

TEST_F(RigidBodyQueryTest, SystemQueriesWalkTheActiveBodiesUpToTheLimit)
{
    for (int i = 0; i < 4; ++i)
        bodyWith(sphere(1), {float(i) * 5, 0, 0});
    mSystem.getBody(2)->disable();
    mSystem.preStep();
    RigidBody* bodies[3] = {};
    KxContactInfo hits[3];
    EXPECT_EQ(mSystem.queryLine({{-5, 0, 0}, {30, 0, 0}}, 3, bodies, hits), 3u);
    for (RigidBody* b : bodies) {
        ASSERT_NE(b, nullptr);
        EXPECT_NE(b->mIndex, 2u);
    }
    EXPECT_EQ(mSystem.queryLine({{-5, 0, 0}, {30, 0, 0}}, 2, bodies, hits), 2u);
    EXPECT_EQ(mSystem.querySphere({5, 0, 0, 5.5f}, 3, bodies, hits), 2u);
}

} // namespace
