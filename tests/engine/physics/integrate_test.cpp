#include "engine/physics/integrate.h"

#include <cmath>
#include <cstring>

#include <gtest/gtest.h>

#include "tests/engine/physics/solver_test_util.h"

namespace {

using namespace nPhysics;
using solver_test::BodyDesc;
using solver_test::makeSolverBody;

constexpr float kTol = 1e-6f;

// Generous limits, no damping, nothing slowed: the plain motion.
BodyMotionParam freeMotion()
{
    BodyMotionParam m{};
    m.mLimits = {100.0f, 100.0f, 1.0f, 1.0f};
    m.mReferenceOrientation = KxQuaternion::IDENTITY;
    return m;
}

// Sleep thresholds: slow below 0.01² per step, within 0.05² and a cosine of 0.999.
IntegrateParam sleepParam()
{
    IntegrateParam p{};
    p.mLowSpeed = {1.0f, 0.0f, 1.0f, 0.0f};
    p.mSleep = {0.0001f, 0.0001f, 0.0025f, 0.999f};
    return p;
}

TEST(IntegrateBody, NotIntegratedBitsLeaveEverythingAlone)
{
    for (const uint32_t bit : {4u, 15u, 16u, 23u}) {
        BodyDesc s;
        s.linear = {1, 2, 3};
        SolverBody body = makeSolverBody(s);
        const SolverBody before = body;
        BodyMotionParam motion = freeMotion();
        uint32_t flags = 1u << bit;
        const VelocityDelta delta{{1, 1, 1, 0}, {1, 1, 1, 0}};
        integrateBody(body, delta, motion, flags, sleepParam());
        EXPECT_EQ(std::memcmp(&body, &before, sizeof(body)), 0) << "bit " << bit;
        EXPECT_EQ(flags, 1u << bit);
    }
}

TEST(IntegrateBody, AddsTheDeltaMovesAndTurnsByOneStep)
{
    BodyDesc s;
    s.position = {1, 2, 3};
    s.linear = {0.1f, 0, 0};
    s.level = 4;
    s.flags = SolverBody::kFrictionCurve;
    SolverBody body = makeSolverBody(s);
    BodyMotionParam motion = freeMotion();
    uint32_t flags = 0;
    const float omega = 0.02f; // radians per step about z
    const VelocityDelta delta{{0, 0.2f, 0, 0}, {0, 0, omega, 0}};
    integrateBody(body, delta, motion, flags, sleepParam());
    solver_test::expectFinite(delta);
    EXPECT_NEAR(body.mPosition.x, 1.1f, kTol);
    EXPECT_NEAR(body.mPosition.y, 2.2f, kTol);
    // Level and solver flags ride in the w lanes untouched.
    EXPECT_EQ(body.getLevel(), 4);
    EXPECT_EQ(body.getSolverFlags(), SolverBody::kFrictionCurve);
    // q + ½ω⊗q normalised: the half angle is atan(ω/2).
    const float half = std::atan(omega * 0.5f);
    EXPECT_NEAR(body.mOrientation.z, std::sin(half), kTol);
    EXPECT_NEAR(body.mOrientation.w, std::cos(half), kTol);
    EXPECT_TRUE(flags & BodyFlag::kSleepAllowed);
}

TEST(IntegrateBody, DampingLowSpeedAndLimits)
{
    struct Case {
        KxVector3 velocity;
        float damping;
        float lowThreshold;
        float lowFactor;
        float maxSpeed;
        float expectedLength;
    };
    for (const Case& c : {Case{{4, 0, 0}, 1.0f, 0, 1, 2.0f, 2.0f}, Case{{0, 3, 4}, 0.5f, 0, 1, 100.0f, 2.5f},
                          Case{{0, 6, 8}, 0.5f, 0, 1, 2.0f, 2.0f}, Case{{0.01f, 0, 0}, 1.0f, 0.001f, 0.0f, 100, 0},
                          Case{{0.01f, 0, 0}, 1.0f, 0.001f, 0.5f, 100, 0.005f}}) {
        for (const bool angular : {false, true}) {
            BodyDesc s;
            (angular ? s.angular : s.linear) = c.velocity;
            SolverBody body = makeSolverBody(s);
            BodyMotionParam motion = freeMotion();
            IntegrateParam param = sleepParam();
            if (angular) {
                motion.mLimits = {100.0f, c.maxSpeed, 1.0f, c.damping};
                param.mLowSpeed = {1.0f, 0.0f, c.lowFactor, c.lowThreshold};
            } else {
                motion.mLimits = {c.maxSpeed, 100.0f, c.damping, 1.0f};
                param.mLowSpeed = {c.lowFactor, c.lowThreshold, 1.0f, 0.0f};
            }
            uint32_t flags = 0;
            dampAndCheckSleep(body, motion, flags, param);
            const KxVector3 v = angular ? body.getAngularVelocity() : body.getLinearVelocity();
            EXPECT_NEAR(v.length(), c.expectedLength, 1e-6f) << c.velocity.x << " " << angular;
        }
    }
}

TEST(IntegrateBody, NoDampingBitSkipsDampingLimitsAndCandidacy)
{
    BodyDesc s;
    s.linear = {5, 0, 0};
    SolverBody body = makeSolverBody(s);
    BodyMotionParam motion = freeMotion();
    motion.mLimits = {1.0f, 1.0f, 0.5f, 0.5f};
    motion.setSleepCounter(9);
    uint32_t flags = BodyFlag::kNoDamping | BodyFlag::kSleepCandidate | BodyFlag::kSleepCandidateExtra;
    integrateBody(body, VelocityDelta{}, motion, flags, sleepParam());
    EXPECT_EQ(body.mLinearVelocity.x, 5.0f);
    EXPECT_EQ(body.mPosition.x, 5.0f);
    EXPECT_EQ(flags, BodyFlag::kNoDamping | BodyFlag::kSleepAllowed);
    EXPECT_EQ(motion.getSleepCounter(), 0);
}

TEST(IntegrateBody, NeverSleepingLevelIsIntegratedButNeverACandidate)
{
    BodyDesc s;
    s.level = SolverBody::kNeverSleepLevel;
    s.linear = {0.001f, 0, 0};
    SolverBody body = makeSolverBody(s);
    BodyMotionParam motion = freeMotion();
    uint32_t flags = BodyFlag::kSleepAllowed;
    for (int step = 0; step < 3; ++step) {
        integrateBody(body, VelocityDelta{}, motion, flags, sleepParam());
    }
    EXPECT_NEAR(body.mPosition.x, 0.003f, kTol);
    EXPECT_EQ(flags & (BodyFlag::kSleepAllowed | BodyFlag::kSleepCandidate), 0u);
}

// The candidate state machine, one step per row.
TEST(SleepCandidate, TransitionTable)
{
    enum class Input { SLOW, FAST_LINEAR, FAST_ANGULAR, SLOW_DRIFTED, SLOW_TURNED, SLOW_AT_DISTANCE, NOT_ALLOWED };
    struct Case {
        bool candidate; // before
        Input input;
        bool candidateAfter;
        int32_t counterAfter;
        bool newReference;
    };
    const float edge = std::sqrt(0.0025f);
    for (const Case& c :
         {Case{false, Input::SLOW, true, 0, true}, Case{true, Input::SLOW, true, 5, false},
          Case{true, Input::FAST_LINEAR, false, 0, false}, Case{true, Input::FAST_ANGULAR, false, 0, false},
          Case{true, Input::SLOW_DRIFTED, false, 0, false}, Case{true, Input::SLOW_TURNED, false, 0, false},
          Case{true, Input::NOT_ALLOWED, false, 0, false}, Case{false, Input::FAST_LINEAR, false, 0, false},
          Case{true, Input::SLOW_AT_DISTANCE, false, 0, false}}) {
        BodyDesc s;
        s.position = {1, 0, 0};
        if (c.input == Input::FAST_LINEAR) {
            s.linear = {0.02f, 0, 0};
        } else if (c.input == Input::FAST_ANGULAR) {
            s.angular = {0, 0.02f, 0};
        }
        SolverBody body = makeSolverBody(s);
        if (c.input == Input::SLOW_TURNED) {
            const float half = 0.05f; // cos 0.05 < 0.999
            body.mOrientation = {0, std::sin(half), 0, std::cos(half)};
        }
        BodyMotionParam motion = freeMotion();
        motion.mReferencePosition = {1, 0, 0, 0};
        if (c.input == Input::SLOW_DRIFTED) {
            motion.mReferencePosition = {1.1f, 0, 0, 0};
        } else if (c.input == Input::SLOW_AT_DISTANCE) {
            // Drifted by exactly the sleep distance (set below): the test is strict.
            body.mPosition = {1.0f + edge, 0, 0, 0};
        }
        motion.setSleepCounter(4);
        uint32_t flags = (c.input == Input::NOT_ALLOWED ? 0 : BodyFlag::kSleepAllowed) |
                         (c.candidate ? BodyFlag::kSleepCandidate | BodyFlag::kSleepCandidateExtra : 0);
        IntegrateParam param = sleepParam();
        if (c.input == Input::SLOW_AT_DISTANCE) {
            const float d = body.mPosition.x - 1.0f;
            param.mSleep.z = d * d;
        }
        dampAndCheckSleep(body, motion, flags, param);
        const int row = static_cast<int>(c.input);
        EXPECT_EQ((flags & BodyFlag::kSleepCandidate) != 0, c.candidateAfter) << "input " << row;
        if (!c.candidateAfter) {
            EXPECT_EQ(flags & BodyFlag::kSleepCandidateExtra, 0u) << "input " << row;
        }
        EXPECT_EQ(motion.getSleepCounter(), c.counterAfter) << "input " << row;
        if (c.newReference) {
            EXPECT_EQ(motion.mReferencePosition.getVector3().x, body.mPosition.x);
        }
    }
}

TEST(SleepCandidate, OrientationCosineIsStrict)
{
    SolverBody body = makeSolverBody({});
    const float half = 0.03f;
    body.mOrientation = {0, 0, std::sin(half), std::cos(half)};
    BodyMotionParam motion = freeMotion();
    uint32_t flags = BodyFlag::kSleepAllowed | BodyFlag::kSleepCandidate;
    IntegrateParam param = sleepParam();
    param.mSleep.w = std::fabs(body.mOrientation.w); // |q · identity|
    dampAndCheckSleep(body, motion, flags, param);
    EXPECT_EQ(flags & BodyFlag::kSleepCandidate, 0u);
}

} // namespace
