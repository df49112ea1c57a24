#include "engine/physics/step_jobs.h"

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "engine/physics/physics_math.h"
#include "engine/physics/rigid_body.h"
#include "engine/physics/system.h"
#include "tests/engine/physics/physics_test_util.h"

namespace {

using namespace nPhysics;
using physics_test::axisAngle;

System::InitParam smallSystem()
{
    System::InitParam p;
    p.mBodyCapacity = 4;
    p.mConstraintCapacity = 4;
    p.mMaterialCount = 1;
    return p;
}

// One body with a unit sphere, placed and moving, ready for a prediction.
struct PredictScene {
    PredictScene()
    {
        body = system.createBody();
        Shape::setSphere(body->mpShapeList->mShapes[0], {0, 0, 0, 1});
        body->mpShapeList->mCount = 1;
        body->mpParam->mInverseMass = 0.5f;
        body->mpParam->mRestitution = 0.25f;
        body->mpCurrent->mPosition = {10, 20, 30, 0};
        body->mpCurrent->mLinearVelocity = {1, 0, 0, 0};
        system.preStep();
    }
    FloatBox predict()
    {
        FloatBox box{};
        system.predict(&box);
        return box;
    }
    float gravityPerStep() const { return system.getSettings().mGravityPerStep.y; }

    System system{smallSystem()};
    RigidBody* body;
};

TEST(StepJobs, PredictionKeepsThePreviousStateAndPredictsTheBox)
{
    struct Case {
        const char* what;
        uint32_t flags;
        KxVector3 velocity; // after the step's gravity
        KxVector3 boxMin, boxMax;
    };
    PredictScene probe;
    const float g = probe.gravityPerStep();
    const Case cases[] = {
        {"falling", 0, {1, g, 0}, {11 - 6, 20 + g - 6, 24}, {11 + 6, 20 + g + 6, 36}},
        {"no gravity", 0x80, {1, 0, 0}, {5, 14, 24}, {17, 26, 36}},
        {"swept: the box reaches back over the motion", 0x80 | 0x4000000, {1, 0, 0}, {4, 14, 24}, {17, 26, 36}},
        {"asleep: at the current pose, velocity kept", 0x10, {1, 0, 0}, {4, 14, 24}, {16, 26, 36}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PredictScene s;
        s.body->mpFlags->mWorker = c.flags | 0x20; // outside is cleared
        const FloatBox box = s.predict();
        physics_test::expectNear(s.body->mpCurrent->getLinearVelocity(), c.velocity);
        physics_test::expectNear(box.mMin, c.boxMin, 1e-4f);
        physics_test::expectNear(box.mMax, c.boxMax, 1e-4f);
        EXPECT_EQ(box.mId, 0u);
        EXPECT_EQ(box.mFlags, c.flags);
        EXPECT_EQ(s.body->mpFlags->mWorker, c.flags);
        EXPECT_EQ(s.body->mpWorldShapeList->mFlags, c.flags);
        EXPECT_EQ(s.body->mpPrevious->mPosition.x, 10.0f);
        EXPECT_EQ(s.body->mpPrevious->mLinearVelocity.x, 1.0f);
        EXPECT_EQ(s.body->mpCurrent->mMaterial.x, 1.25f);
        EXPECT_EQ(s.body->mpCurrent->mMaterial.w, 0.5f);
        physics_test::expectNear(s.body->mpWorldShapeList->mBounds[2].getVector3(), c.velocity);
        // The current pose itself is the integration's to move.
        EXPECT_EQ(s.body->mpCurrent->mPosition.x, 10.0f);
    }
}

TEST(StepJobs, ForceSlotsSpendTheirDurationStepByStep)
{
    PredictScene s;
    s.body->mpFlags->mWorker = 0x80;
    s.body->mpCurrent->mLinearVelocity = {};
    // Body axes turned a quarter about x: world z is the body's y.
    s.body->mpCurrent->mOrientation = axisAngle({1, 0, 0}, physics_test::kPi / 2);
    s.body->mpParam->mInverseInertia[0] = {1, 0, 0, 0};
    s.body->mpParam->mInverseInertia[1] = {0, 2, 0, 0};
    s.body->mpParam->mInverseInertia[2] = {0, 0, 3, 0};
    ASSERT_TRUE(s.body->storeForce({10, 0, 0, 2.5f}));
    ASSERT_TRUE(s.body->storeForce({0, 4, 0, 0.0f})); // one step
    ASSERT_TRUE(s.body->storeTorque({0, 0, 2, 1.0f}));
    const float expected[][2] = {{5, 2}, {10, 2}, {12.5f, 2}, {12.5f, 2}};
    for (const auto& e : expected) {
        s.predict();
        EXPECT_FLOAT_EQ(s.body->mpCurrent->mLinearVelocity.x, e[0]);
        EXPECT_FLOAT_EQ(s.body->mpCurrent->mLinearVelocity.y, e[1]);
    }
    EXPECT_EQ(s.body->mpForces->mLinear[0].w, 0.0f) << "slot freed";
    EXPECT_NEAR(s.body->mpCurrent->mAngularVelocity.z, 2.0f * 2.0f, 1e-5f);
    EXPECT_NEAR(s.body->mpCurrent->mInverseInertia[1].y, 3.0f, 1e-5f);
}

TEST(StepJobs, PublishedOrientationFollowsTheArc)
{
    const KxVector3 axis = KxVector3{1, 2, -2}.getNormalized();
    const KxQuaternion q0 = axisAngle({0, 1, 0}, 0.3f);
    for (const float angle : {0.01f, 0.5f, 1.5f, 3.0f}) {
        const KxQuaternion turn = axisAngle(axis, angle);
        const KxQuaternion q1 = quatMul(turn, q0);
        for (const float alpha : {0.0f, 0.25f, 0.5f, 1.0f}) {
            const KxQuaternion expected = quatMul(axisAngle(axis, angle * alpha), q0);
            for (const float sign : {1.0f, -1.0f}) { // the same rotation either way round
                const KxQuaternion target{q1.x * sign, q1.y * sign, q1.z * sign, q1.w * sign};
                const KxQuaternion q = interpolateOrientation(q0, target, alpha);
                const float dot = q.x * expected.x + q.y * expected.y + q.z * expected.z + q.w * expected.w;
                // The ends are exact; between them the angle's polynomial is
                // good to about 0.02 radians.
                const bool end = alpha == 0.0f || alpha == 1.0f;
                EXPECT_NEAR(std::fabs(dot), 1.0f, end ? 1e-5f : 4e-3f) << angle << " at " << alpha;
                EXPECT_NEAR(quatLengthSq(q), 1.0f, end ? 1e-5f : 1e-2f);
            }
        }
    }
    // Nearly equal orientations publish the current one as it stands.
    const KxQuaternion a{0, 0, 0, 1};
    const KxQuaternion b = axisAngle({1, 0, 0}, 1e-4f);
    for (const float alpha : {0.0f, 0.3f}) {
        const KxQuaternion q = interpolateOrientation(a, b, alpha);
        EXPECT_EQ(q.x, b.x);
        EXPECT_EQ(q.w, b.w);
    }
}

TEST(StepJobs, PublishingInterpolatesTheFrontAndAppliesRequests)
{
    System system(smallSystem());
    RigidBody* body = system.createBody();
    system.preStep();
    body->mpPrevious->mPosition = {0, 0, 0, 0};
    body->mpCurrent->mPosition = {4, 8, 0, 0};
    body->mpCurrent->mLinearVelocity = {2, 0, 0, 0};
    body->mpCurrent->setLevel(5); // worker words in the fourth lanes stay behind
    body->mpFlags->mWorker = 0x10;
    body->mpFlags->mSet = 0x80;
    body->mpFlags->mClear = 0x10;
    // A frame of 1/120 s: half a step of interpolation afterwards.
    system.advance(0.5f / 60.0f);
    ASSERT_EQ(system.getInterpolation(), 0.5f);
    body->mpPrevious->mPosition = {0, 0, 0, 0};
    body->mpCurrent->mPosition = {4, 8, 0, 0};
    // The step kept its own previous velocity: set both again.
    body->mpPrevious->mLinearVelocity = {0, 0, 0, 0};
    body->mpCurrent->mLinearVelocity = {2, 0, 0, 0};
    system.preStep();
    physics_test::expectNear(body->mpFront->mPosition.getVector3(), {2, 4, 0});
    EXPECT_EQ(body->mpFront->mLinearVelocity.x, 1.0f);
    EXPECT_EQ(body->mpFront->mLinearVelocity.w, 0.0f);
    EXPECT_EQ(body->mpFlags->mWorker, 0x80u);
    EXPECT_EQ(body->mpFlags->mFront, 0x80u);
    EXPECT_EQ(body->mpFlags->mSet | body->mpFlags->mClear, 0u);
}

} // namespace
