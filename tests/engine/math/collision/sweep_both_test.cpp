#include "engine/math/collision/sweep_both.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/math/collision/sphere_sweep.h"

namespace KxCollision {
namespace {

TEST(SweepBoth, SpheresMeetingHeadOn)
{
    const KxSphere a{0, 0, 0, 1}, b{4, 0, 0, 1};
    float time = -1.0f;
    KxContactInfo ra, rb;
    ASSERT_TRUE(sweepBothSphereSphere(a, b, {1, 0, 0}, {-1, 0, 0}, &time, &ra, &rb));
    EXPECT_NEAR(time, 1.0f, 1e-5f);
    EXPECT_NEAR(ra.point.x, 2.0f, 1e-5f);
    EXPECT_NEAR(rb.point.x, 2.0f, 1e-5f);
    // Each normal points towards the partner.
    EXPECT_NEAR(ra.normal.x, 1.0f, 1e-5f);
    EXPECT_NEAR(rb.normal.x, -1.0f, 1e-5f);
    EXPECT_EQ(ra.travelled, time);
    EXPECT_TRUE(ra.hit && rb.hit);

    EXPECT_FALSE(sweepBothSphereSphere(a, b, {0.9f, 0, 0}, {-0.9f, 0, 0}, &time, &ra, &rb));
    EXPECT_FALSE(ra.hit);
}

TEST(SweepBoth, OneRestingSphereIsASweepOfTheOther)
{
    const KxSphere a{0, 0, 0, 1}, b{5, 0, 0, 1};
    const KxVector3 move{-4, 0, 0};
    float time = 0.0f, want = 0.0f;
    KxContactInfo ra, rb, wantB;
    ASSERT_TRUE(sweepBothSphereSphere(a, b, {0.01f, 0, 0}, move, &time, &ra, &rb));
    ASSERT_TRUE(sweepSphereSphere(b, a, move, &want, &wantB, nullptr));
    EXPECT_EQ(time, want);
    EXPECT_EQ(rb.travelled, wantB.travelled);
    EXPECT_NEAR(rb.travelled, 3.0f, 1e-5f);
}

TEST(SweepBoth, OverlappingSpheresKeepTheTime)
{
    float time = 0.5f;
    KxContactInfo ra, rb;
    ASSERT_TRUE(sweepBothSphereSphere({0, 0, 0, 1}, {1, 0, 0, 1}, {1, 0, 0}, {0, 1, 0}, &time, &ra, &rb));
    EXPECT_EQ(time, 0.5f);
    EXPECT_LT(ra.depth, 0.0f);
}

TEST(SweepBoth, SpheresMovingTogetherNeverMeet)
{
    float time = 0.0f;
    EXPECT_FALSE(sweepBothSphereSphere({0, 0, 0, 1}, {3, 0, 0, 1}, {5, 0, 0}, {5, 0, 0}, &time, nullptr, nullptr));
    EXPECT_FALSE(sweepBothSphereSphere({0, 0, 0, 1}, {3, 0, 0, 1}, {0, 0, 1}, {0, 0, -1}, &time, nullptr, nullptr));
}

TEST(SweepBoth, SphereAndCapsuleRecordsDescribeTheirOwnShape)
{
    const KxSphere sphere{-3, 0, 0, 0.5f};
    const KxCapsule capsule{{3, -1, 0}, {3, 1, 0}, 0.5f};
    const KxVector3 sphereMove{3, 0, 0}, capsuleMove{-3, 0, 0};
    for (bool sphereFirst : {true, false}) {
        float time = 0.0f;
        KxContactInfo rs, rc;
        const bool hit = sphereFirst
                             ? sweepBothSphereCapsule(sphere, capsule, sphereMove, capsuleMove, &time, &rs, &rc)
                             : sweepBothCapsuleSphere(capsule, sphere, capsuleMove, sphereMove, &time, &rc, &rs);
        ASSERT_TRUE(hit) << sphereFirst;
        // They close 6 per step from 6 apart and touch at distance 1.
        EXPECT_NEAR(time, 5.0f / 6.0f, 1e-3f) << sphereFirst;
        EXPECT_NEAR(rs.point.x, -3.0f + 3.0f * time + 0.5f, 1e-3f);
        EXPECT_NEAR(rs.normal.x, 1.0f, 1e-4f);
        EXPECT_NEAR(rc.point.x, 3.0f - 3.0f * time - 0.5f, 1e-3f);
        EXPECT_NEAR(rc.normal.x, -1.0f, 1e-4f);
        EXPECT_EQ(rs.travelled, time);
        EXPECT_TRUE(rs.hit && rc.hit);
    }
    KxContactInfo rs, rc;
    EXPECT_FALSE(sweepBothSphereCapsule(sphere, capsule, {0, 0, 2}, {0, 0, -2}, nullptr, &rs, &rc));
    EXPECT_FALSE(rs.hit);
}

TEST(SweepBoth, CapsulesClosingIn)
{
    const KxCapsule a{{-3, -1, 0}, {-3, 1, 0}, 0.5f};
    const KxCapsule b{{3, -1, 0}, {3, 1, 0}, 0.5f};
    float time = 0.0f;
    KxContactInfo ra, rb;
    ASSERT_TRUE(sweepBothCapsuleCapsule(a, b, {4, 0, 0}, {-4, 0, 0}, &time, &ra, &rb));
    // From 6 apart closing 8 per step, touching at 1 apart.
    EXPECT_NEAR(time, 5.0f / 8.0f, 0.02f);
    EXPECT_EQ(ra.travelled, time);
    EXPECT_EQ(ra.depth, 0.0f);
    EXPECT_NEAR(ra.normal.x, 1.0f, 1e-3f);
    EXPECT_NEAR(rb.normal.x, -1.0f, 1e-3f);

    EXPECT_FALSE(sweepBothCapsuleCapsule(a, b, {1, 0, 0}, {-1, 0, 0}, &time, &ra, &rb));
    // Resting capsules: the static contact.
    ASSERT_TRUE(sweepBothCapsuleCapsule(a, {{-2.5f, -1, 0}, {-2.5f, 1, 0}, 0.5f}, {}, {}, &time, &ra, &rb));
    EXPECT_EQ(time, 0.0f);
    EXPECT_LT(ra.depth, 0.0f);
}

} // namespace
} // namespace KxCollision
