#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "engine/math/geometry/geom_line_swept_sphere.h"
#include "engine/math/geometry/geom_sphere.h"
#include "tests/engine/math/geometry/geom_probe_util.h"

namespace {

using namespace KxGeomTestUtil;
using P = KxProperty;

KxGeomLineSweptSphere makeSwept(const KxVector3& p0, const KxVector3& p1, float r)
{
    KxGeomLineSweptSphere swept;
    swept.mCapsule = {p0, p1, r};
    return swept;
}

TEST(KxGeomLineSweptSphere, FactoryPropertiesAndStreamFormAreTheCapsules)
{
    std::unique_ptr<KxGeomLineSweptSphere> swept(KxGeomLineSweptSphere::createInstance());
    ASSERT_NE(swept, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(swept.get()) % 16, 0u);
    EXPECT_EQ(swept->getType(), 19u);
    EXPECT_EQ(swept->getDTI(), &KxGeomLineSweptSphere::DTI());
    EXPECT_EQ(swept->getMargin(), 0.04f);
    EXPECT_EQ(swept->mCapsule.p0.w, 0.0f);
    EXPECT_EQ(swept->mCapsule.p1.w, 0.0f);
    EXPECT_EQ(KxGeomLineSweptSphere().getType(), 19u);
    expectProperties(*swept, {kTypeEntry,
                              kMarginEntry,
                              {"mCapsule.p0", P::TYPE_VECTOR3, 0x2000},
                              {"mCapsule.p1", P::TYPE_VECTOR3, 0x2000},
                              {"mCapsule.r", P::TYPE_F32, 0x2000},
                              {"mCapsule", P::TYPE_CAPSULE, 0}});
    KxPropertyList own;
    swept->registerProperties(&own);
    KxPropertyList capsule;
    swept->registerCapsuleProperties(&capsule);
    ASSERT_EQ(capsule.getCount(), own.getCount());
    for (const char* name : {"mType", "mMargin", "mCapsule.p0", "mCapsule.p1", "mCapsule.r", "mCapsule"}) {
        ASSERT_NE(capsule.find(name), nullptr) << name;
        EXPECT_EQ(capsule.find(name)->mAttr, own.find(name)->mAttr) << name;
    }

    const KxGeomLineSweptSphere source = makeSwept({1, 2, 3}, {4, 5, 6}, 7);
    const std::vector<uint8_t> bytes = writeShape(source);
    EXPECT_EQ(floatsOf(bytes), (std::vector<float>{1, 4, 2, 5, 3, 6, 0, 0, 7}));
    KxGeomLineSweptSphere back;
    readShape(back, bytes);
    EXPECT_EQ(back.mCapsule.p1.y, 5.0f);
    EXPECT_EQ(back.mCapsule.r, 7.0f);
}

// Static questions see the capsule from p0 to p1.
TEST(KxGeomLineSweptSphere, StaticQueriesActAsTheCapsule)
{
    const KxGeomLineSweptSphere swept = makeSwept({0, 0, 0}, {10, 0, 0}, 1);
    const struct {
        KxSphere sphere;
        bool touches;
    } cases[] = {
        {{5, 0, 0, 1}, true}, // mid-path, away from the start sphere
        {{5, 1.5f, 0, 1}, true},   {{5, 2.5f, 0, 1}, false}, {{11.5f, 0, 0, 1}, true}, // past the end cap
        {{12.5f, 0, 0, 1}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sphere.x + c.sphere.y);
        EXPECT_EQ(swept.testSphere(c.sphere), c.touches);
        const KxGeomSphere partner(c.sphere);
        EXPECT_EQ(swept.test(partner), c.touches);
        EXPECT_EQ(partner.test(swept), c.touches);
        EXPECT_EQ(swept.contactSphere(c.sphere, nullptr), c.touches);
    }
}

// Moving questions move the sphere at p0 along p1 - p0, whatever displacement
// the caller passes.
TEST(KxGeomLineSweptSphere, SweepsMoveTheSphereAlongItsPath)
{
    const KxGeomLineSweptSphere swept = makeSwept({0, 0, 0}, {10, 0, 0}, 1);
    const KxSphere target{5, 0, 0, 1};
    for (const KxVector3& move : {KxVector3{0, 0, 0}, KxVector3{0, 50, 0}, KxVector3{-3, 0, 0}}) {
        KxContactInfo out;
        ASSERT_TRUE(swept.sweepSphere(target, move, &out));
        // Centres 2 apart: the sphere's centre stops at x = 3, touching at x = 4.
        EXPECT_NEAR(out.point.x, 4.0f, 1e-4f);
        EXPECT_NEAR(out.normal.x, 1.0f, 1e-4f);
        EXPECT_TRUE(out.hit);
    }
    // A short path stops before the target although the capsule would be near.
    KxContactInfo out;
    EXPECT_FALSE(makeSwept({0, 0, 0}, {2.5f, 0, 0}, 1).sweepSphere(target, {10, 0, 0}, &out));

    // A wall across the path, and the floor below it.
    ASSERT_TRUE(swept.sweepPlane({-1, 0, 0, 6}, {}, &out));
    EXPECT_NEAR(out.point.x, 6.0f, 1e-4f);
    EXPECT_TRUE(makeSwept({0, 5, 0}, {0, 0, 0}, 1).sweepPlaneXZ({0.0f}, {}, &out));
    EXPECT_NEAR(out.point.y, 0.0f, 1e-4f);
    EXPECT_FALSE(makeSwept({0, 5, 0}, {10, 5, 0}, 1).sweepPlaneXZ({0.0f}, {0, -50, 0}, &out));
    EXPECT_TRUE(swept.sweepAABB({{6, -1, -1}, {7, 1, 1}}, {}, &out));
    EXPECT_NEAR(out.point.x, 6.0f, 1e-4f);

    // Both moving: a target that leaves the path in time is missed.
    KxContactInfo partnerOut;
    EXPECT_TRUE(swept.sweepBothSphere(target, {}, {0, 0, 0}, &out, &partnerOut));
    EXPECT_FALSE(swept.sweepBothSphere(target, {}, {0, 20, 0}, &out, &partnerOut));
}

} // namespace
