#include "engine/math/collision/mpr.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "engine/core/memory/allocator.h"
#include "tests/engine/math/collision/contact_expect.h"
#include "tests/engine/math/math_expect.h"

namespace {

const KxAABB kUnitBox{{-1, -1, -1}, {1, 1, 1}};
const KxAABB kFarBox{{9, -1, -1}, {11, 1, 1}};

struct Cast {
    bool hit;
    KxContactInfo a, b;
};

template <class Shape>
Cast cast(const KxCollisionMpr& mpr, const Shape& other, const KxVector3& move, const KxAABB& box = kUnitBox)
{
    Cast c;
    c.hit = mpr.sweep(box, other, move, KxVector3::ZERO, &c.a, &c.b);
    return c;
}

TEST(KxCollisionMpr, TypeRecordCreatesSolverWithDefaults)
{
    KxDTI& record = KxCollisionMpr::DTI();
    EXPECT_STREQ(record.getName(), "KxCollisionMpr");
    EXPECT_EQ(record.getParent(), &KxObject::DTI());
    KxAllocator* allocator = record.getAllocator();
    const uint32_t before = allocator->getUsedSize();
    KxObject* object = record.createInstance();
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(object) % 16, 0u);
    EXPECT_EQ(object->getDTI(), &record);
    const auto* mpr = static_cast<KxCollisionMpr*>(object);
    EXPECT_FLOAT_EQ(mpr->getTolerance(), 0.001f);
    EXPECT_EQ(mpr->getMaxIterations(), 64u);
    delete object;
    EXPECT_EQ(allocator->getUsedSize(), before);
}

// The box meets the resting box after 8 of its 20 units: the first support
// point lies on the line of the centres and the time comes in one step.
TEST(KxCollisionMpr, BoxMovingAlongCentreLineHitsAtFourTenths)
{
    const KxCollisionMpr mpr;
    const Cast c = cast(mpr, kFarBox, {20, 0, 0});
    ASSERT_TRUE(c.hit);
    EXPECT_TRUE(recordNear(c.a, {{9, -1, -1}, {1, 0, 0}, 0.0f, true}));
    EXPECT_TRUE(recordNear(c.b, {{9, -1, -1}, {-1, 0, 0}, 0.0f, true}));
    EXPECT_FLOAT_EQ(c.a.travelled, 0.4f);
    EXPECT_FLOAT_EQ(c.b.travelled, 0.4f);
    // castAABBAABB is the same search.
    KxContactInfo a, b;
    EXPECT_TRUE(mpr.castAABBAABB(kUnitBox, kFarBox, {20, 0, 0}, KxVector3::ZERO, &a, &b));
    EXPECT_TRUE(recordNear(a, {c.a.point, c.a.normal, c.a.depth, c.a.hit}, 0.0f));
    EXPECT_EQ(a.travelled, c.a.travelled);
}

TEST(KxCollisionMpr, MissesLeaveRecordsUntouched)
{
    const KxCollisionMpr mpr;
    struct Case {
        const char* name;
        KxVector3 move;
    };
    const Case cases[] = {
        {"moving away", {-20, 0, 0}},
        {"short of the box", {7.9f, 0, 0}},
        // Clear of B's y (z) range by 1.2 (0.4) when the x ranges meet.
        {"passing beside", {20, 8, 0}},
        {"passing over", {20, 0, 6}},
        {"sideways", {0, 20, 0}},
    };
    for (const Case& c : cases) {
        KxContactInfo a, b;
        a.set({7, 7, 7}, {0, 1, 0}, 5.0f, 3.0f, false);
        b = a;
        EXPECT_FALSE(mpr.sweep(kUnitBox, kFarBox, c.move, KxVector3::ZERO, &a, &b)) << c.name;
        EXPECT_TRUE(recordNear(a, {{7, 7, 7}, {0, 1, 0}, 5.0f, false})) << c.name;
        EXPECT_TRUE(recordNear(b, {{7, 7, 7}, {0, 1, 0}, 5.0f, false})) << c.name;
    }
}

// Off the centre line the portal is built and advanced: the times of first
// contact of every partner kind, each placed so that A's face x = 1 meets it
// at x = 5 after 4 of 10 units, 0.4 of the motion.
TEST(KxCollisionMpr, PortalSearchFindsFaceContactOfEveryPartner)
{
    const KxCollisionMpr mpr;
    const KxVector3 move{10, 0, 0};
    KxOBB turned;
    turned.coord = axisRotation(0, 0.6f);
    turned.coord.setRow(3, {6.0f, 0.3f, -0.2f, 1.0f});
    turned.extent = {1, 0.5f, 0.5f};
    const Cast results[] = {
        cast(mpr, KxAABB{{5, 0.2f, -3}, {6, 3, -0.5f}}, move),
        cast(mpr, KxSphere{6, 0.4f, 0.3f, 1}, move),
        cast(mpr, KxCapsule{{6, -3, 0.5f}, {6, 3, 0.5f}, 1}, move),
        cast(mpr, turned, move),
    };
    const char* names[] = {"box", "sphere", "capsule", "oriented box"};
    for (int i = 0; i < 4; ++i) {
        const Cast& c = results[i];
        SCOPED_TRACE(names[i]);
        ASSERT_TRUE(c.hit);
        EXPECT_NEAR(c.a.travelled, 0.4f, 1e-4f);
        EXPECT_TRUE(vectorNear(c.a.normal, {1, 0, 0}, 1e-3f));
        EXPECT_TRUE(vectorNear(c.b.normal, -c.a.normal, 0.0f));
        EXPECT_NEAR(c.a.point.x, 5.0f, 1e-3f);
        EXPECT_NEAR(c.b.point.x, 5.0f, 1e-3f);
        EXPECT_FLOAT_EQ(c.a.depth, 0.0f);
        EXPECT_TRUE(c.a.hit && c.b.hit);
    }
}

// The partner's motion counts as well: the same meeting with B coming
// towards A halfway, each point taken where its shape is at that time.
TEST(KxCollisionMpr, BothShapesMove)
{
    const KxCollisionMpr mpr;
    KxContactInfo a, b;
    ASSERT_TRUE(mpr.sweep(kUnitBox, kFarBox, {10, 0, 0}, {-10, 0, 0}, &a, &b));
    EXPECT_FLOAT_EQ(a.travelled, 0.4f);
    EXPECT_TRUE(vectorNear(a.point, {5, -1, -1}));
    EXPECT_TRUE(vectorNear(b.point, {5, -1, -1}));
}

TEST(KxCollisionMpr, DegeneratePartners)
{
    const KxCollisionMpr mpr;
    const KxVector3 move{10, 0.5f, 0.2f};
    // A sphere of radius 0 is its centre; a capsule with one point is a sphere.
    const Cast point = cast(mpr, KxSphere{6, 0.8f, 0.1f, 0}, move);
    ASSERT_TRUE(point.hit);
    EXPECT_NEAR(point.a.travelled, 0.5f, 1e-4f);
    EXPECT_TRUE(vectorNear(point.b.point, {6, 0.8f, 0.1f}, 1e-4f));

    const Cast sphere = cast(mpr, KxSphere{6, 0.4f, 0.3f, 0.7f}, move);
    const Cast capsule = cast(mpr, KxCapsule{{6, 0.4f, 0.3f}, {6, 0.4f, 0.3f}, 0.7f}, move);
    ASSERT_TRUE(sphere.hit);
    ASSERT_TRUE(capsule.hit);
    EXPECT_FLOAT_EQ(capsule.a.travelled, sphere.a.travelled);
    EXPECT_TRUE(vectorNear(capsule.b.point, sphere.b.point, 0.0f));

    // A flattened frame (third axis 0) has no inverse: its directions go
    // through the identity, and the box is the square it spans at z = 0.
    KxOBB flat;
    flat.coord.setRow(2, {0, 0, 0, 0});
    flat.coord.setRow(3, {10, 0, 0, 1});
    flat.extent = {1, 1, 1};
    const Cast square = cast(mpr, flat, {20, 0, 0});
    ASSERT_TRUE(square.hit);
    EXPECT_FLOAT_EQ(square.a.travelled, 0.4f);
    EXPECT_TRUE(vectorNear(square.b.point, {9, -1, 0}));
}

// Shapes that overlap from the start touch at time 0, never before.
TEST(KxCollisionMpr, StartOverlapReportsTimeZero)
{
    const KxCollisionMpr mpr;
    const Cast c = cast(mpr, KxAABB{{0.5f, -1, -1}, {2.5f, 1, 1}}, {5, 0, 0});
    ASSERT_TRUE(c.hit);
    EXPECT_FLOAT_EQ(c.a.travelled, 0.0f);
    EXPECT_FLOAT_EQ(c.b.travelled, 0.0f);
}

TEST(KxCollisionMpr, NullRecordsAndZeroIterationLimit)
{
    const KxCollisionMpr mpr;
    KxContactInfo info;
    EXPECT_TRUE(mpr.sweep(kUnitBox, kFarBox, {20, 0, 0}, KxVector3::ZERO, nullptr, nullptr));
    EXPECT_TRUE(mpr.sweep(kUnitBox, kFarBox, {20, 0.5f, 0}, KxVector3::ZERO, nullptr, &info));
    EXPECT_NEAR(info.travelled, 0.4f, 1e-5f);
    EXPECT_TRUE(mpr.sweep(kUnitBox, kFarBox, {20, 0.5f, 0}, KxVector3::ZERO, &info, nullptr));
    EXPECT_FALSE(mpr.sweep(kUnitBox, kFarBox, {-20, 0, 0}, KxVector3::ZERO, nullptr, nullptr));

    // No pass leaves nothing to report from.
    const KxCollisionMpr idle(0.001f, 0);
    info.reset();
    EXPECT_FALSE(idle.sweep(kUnitBox, kFarBox, {20, 0, 0}, KxVector3::ZERO, &info, nullptr));
    EXPECT_FALSE(info.hit);
    // One pass still reports what it reached.
    const KxCollisionMpr single(0.001f, 1);
    EXPECT_TRUE(single.sweep(kUnitBox, kFarBox, {20, 0.5f, 0.3f}, KxVector3::ZERO, &info, nullptr));
}

} // namespace
