#include "engine/math/collision/pushout_xz.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/math/collision/box_contact.h"
#include "engine/math/collision/capsule_contact.h"
#include "engine/math/collision/obb_overlap.h"
#include "engine/math/collision/overlap_capsule.h"
#include "engine/math/collision/sphere_plane_contact.h"

namespace KxCollision {
namespace {

// The push of the moved shape: its record's normal times its depth.
KxVector3 pushOf(const KxContactInfo& moved)
{
    return moved.normal * moved.depth;
}

void expectPushRecords(const KxContactInfo& fixed, const KxContactInfo& moved)
{
    EXPECT_TRUE(fixed.hit);
    EXPECT_TRUE(moved.hit);
    EXPECT_EQ(fixed.travelled, 0.0f);
    EXPECT_EQ(moved.travelled, 0.0f);
    EXPECT_FLOAT_EQ(fixed.depth, moved.depth);
    EXPECT_FLOAT_EQ(fixed.normal.x, -moved.normal.x);
    EXPECT_FLOAT_EQ(fixed.normal.z, -moved.normal.z);
    // Horizontal, never up or down.
    EXPECT_EQ(fixed.normal.y, 0.0f);
}

TEST(PushOutXZ, SpheresSideBySide)
{
    KxContactInfo a, b;
    ASSERT_TRUE(pushOutXZSphereSphere({0, 0, 0, 1}, {1.5f, 0, 0, 1}, &a, &b));
    expectPushRecords(a, b);
    EXPECT_NEAR(a.normal.x, 1.0f, 1e-5f);
    EXPECT_NEAR(a.depth, -0.5f, 1e-4f);
    const KxVector3 push = pushOf(b);
    EXPECT_NEAR(push.x, 0.5f, 1e-4f);
    EXPECT_NEAR(b.point.x, a.point.x - 0.5f, 1e-4f);
}

TEST(PushOutXZ, SphereStraightAboveGoesAlongX)
{
    KxContactInfo a, b;
    ASSERT_TRUE(pushOutXZSphereSphere({0, 0, 0, 1}, {0, 1, 0, 1}, &a, &b));
    expectPushRecords(a, b);
    EXPECT_NEAR(a.normal.x, 1.0f, 1e-5f);
    // Moved sideways until the centres are 2 apart again.
    EXPECT_NEAR(a.depth, -std::sqrt(3.0f), 1e-3f);
}

TEST(PushOutXZ, SphereOnALyingCapsuleGoesAcrossTheAxis)
{
    const KxCapsule capsule{{-2, 0, 0}, {2, 0, 0}, 0.5f};
    const KxSphere sphere{0.5f, 1.0f, 0, 0.6f};
    KxContactInfo c, s;
    ASSERT_TRUE(pushOutXZCapsuleSphere(capsule, sphere, &c, &s));
    expectPushRecords(c, s);
    const KxVector3 push = pushOf(s);
    EXPECT_NEAR(push.x, 0.0f, 1e-4f);
    // Once pushed the two only touch: the centre is r_c + r_s from the axis.
    EXPECT_NEAR(1.0f + push.z * push.z, 1.1f * 1.1f, 2e-3f);
}

TEST(PushOutXZ, CapsuleAgainstBoxSideKeepsTheContactRecords)
{
    const KxAABB box{{-1, -1, -1}, {1, 1, 1}};
    const KxCapsule capsule{{1.3f, -0.5f, 0}, {1.3f, 0.5f, 0}, 0.5f};
    KxContactInfo boxWant, capsuleWant;
    ASSERT_TRUE(contactAABBCapsule(box, capsule, &boxWant, &capsuleWant));
    ASSERT_EQ(boxWant.normal.y, 0.0f);
    KxContactInfo c, b;
    ASSERT_TRUE(pushOutXZCapsuleAABB(capsule, box, &c, &b));
    EXPECT_EQ(b.depth, boxWant.depth);
    EXPECT_EQ(b.normal.x, boxWant.normal.x);
    EXPECT_EQ(c.point.x, capsuleWant.point.x);
}

TEST(PushOutXZ, CapsuleStandingOnABoxIsPushedSideways)
{
    const KxAABB box{{-1, -1, -1}, {1, 1, 1}};
    const KxCapsule capsule{{0.6f, 1.2f, 0}, {0.6f, 3.0f, 0}, 0.5f};
    KxContactInfo c, b;
    ASSERT_TRUE(pushOutXZCapsuleAABB(capsule, box, &c, &b));
    expectPushRecords(b, c);
    const KxVector3 push = pushOf(c);
    const KxCapsule moved{capsule.p0 + push, capsule.p1 + push, capsule.r * 0.999f};
    EXPECT_FALSE(testCapsuleAABB(moved, box));
}

TEST(PushOutXZ, SphereInsideABoxLeavesThroughTheNearerSideFace)
{
    const KxAABB box{{-1, -1, -1}, {1, 1, 1}};
    // The top face is nearer than any side, but the push stays horizontal.
    const KxSphere sphere{0.7f, 0.95f, 0.2f, 0.25f};
    KxContactInfo b, s;
    ASSERT_TRUE(pushOutXZAABBSphere(box, sphere, &b, &s));
    expectPushRecords(b, s);
    const KxVector3 push = pushOf(s);
    EXPECT_NEAR(push.x, 1.0f + 0.25f - 0.7f, 1e-3f);
    EXPECT_NEAR(push.z, 0.0f, 1e-5f);
}

TEST(PushOutXZ, SphereAgainstATurnedBox)
{
    KxOBB box{};
    const float h = std::sqrt(0.5f);
    box.coord = KxMatrix44::IDENTITY;
    box.coord.setRow(0, {h, 0, h, 0});
    box.coord.setRow(2, {-h, 0, h, 0});
    box.extent = {1, 1, 1};
    const KxSphere sphere{1.2f, 0.0f, 0.0f, 0.5f};
    KxContactInfo b, s;
    ASSERT_TRUE(pushOutXZOBBSphere(box, sphere, &b, &s));
    expectPushRecords(b, s);
    const KxVector3 push = pushOf(s);
    const KxSphere moved{sphere.x + push.x, sphere.y, sphere.z + push.z, sphere.r * 0.999f};
    EXPECT_FALSE(testOBBSphere(box, moved));
    const KxSphere touching{sphere.x + push.x, sphere.y, sphere.z + push.z, sphere.r * 1.01f};
    EXPECT_TRUE(testOBBSphere(box, touching));
}

TEST(PushOutXZ, CapsulesCrossingOneAboveTheOther)
{
    const KxCapsule a{{-2, 0, 0}, {2, 0, 0}, 0.5f};
    const KxCapsule b{{0.3f, 0.8f, -2}, {0.3f, 0.8f, 2}, 0.5f};
    KxContactInfo ra, rb;
    ASSERT_TRUE(pushOutXZCapsuleCapsule(a, b, &ra, &rb));
    expectPushRecords(ra, rb);
    const KxVector3 push = pushOf(rb);
    const KxCapsule moved{b.p0 + push, b.p1 + push, b.r * 0.999f};
    EXPECT_FALSE(testCapsuleCapsule(a, moved));
}

TEST(PushOutXZ, DegenerateCapsuleIsASphere)
{
    const KxCapsule point{{0, 0, 0}, {0, 0, 0}, 1.0f};
    KxContactInfo viaCapsule[2], viaSphere[2];
    ASSERT_TRUE(pushOutXZCapsuleSphere(point, {1.5f, 0, 0, 1}, &viaCapsule[0], &viaCapsule[1]));
    ASSERT_TRUE(pushOutXZSphereSphere({0, 0, 0, 1}, {1.5f, 0, 0, 1}, &viaSphere[0], &viaSphere[1]));
    EXPECT_EQ(viaCapsule[1].depth, viaSphere[1].depth);
    EXPECT_EQ(viaCapsule[0].normal.x, viaSphere[0].normal.x);
}

TEST(PushOutXZ, ApartShapesGiveTheContactRecords)
{
    KxContactInfo a, b, wantA, wantB;
    const KxSphere sa{0, 0, 0, 1}, sb{3, 0, 0, 1};
    EXPECT_FALSE(pushOutXZSphereSphere(sa, sb, &a, &b));
    contactSphereSphere(sa, sb, &wantA, &wantB);
    EXPECT_EQ(a.depth, wantA.depth);
    EXPECT_EQ(b.normal.x, wantB.normal.x);
    EXPECT_FALSE(a.hit);

    KxContactInfo box, sphere;
    EXPECT_FALSE(pushOutXZAABBSphere({{-1, -1, -1}, {1, 1, 1}}, {3, 0, 0, 1}, &box, &sphere));
    EXPECT_FALSE(pushOutXZCapsuleCapsule({{0, 0, 0}, {0, 1, 0}, 0.5f}, {{3, 0, 0}, {3, 1, 0}, 0.5f}, nullptr, nullptr));
}

TEST(PushOutXZ, SideDirectionIsHorizontalAndAcrossTheAxis)
{
    const KxVector3 side = getCapsuleSideXZ({0, 0, 0}, {2, 0, 0}, {1, 1, 0});
    EXPECT_EQ(side.y, 0.0f);
    EXPECT_NEAR(std::fabs(side.z), 1.0f, 1e-6f);
    // A reference point on the axis falls back to a fixed reference direction.
    const KxVector3 onAxis = getCapsuleSideXZ({0, 0, 0}, {0, 0, 2}, {0, 0, 1});
    EXPECT_NEAR(onAxis.x * onAxis.x + onAxis.z * onAxis.z, 1.0f, 1e-6f);
    EXPECT_NEAR(onAxis.z, 0.0f, 1e-6f);
}

} // namespace
} // namespace KxCollision
