#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "engine/math/geometry/geom_line.h"
#include "engine/math/geometry/geom_ray.h"
#include "engine/math/geometry/geom_sphere.h"
#include "tests/engine/math/geometry/geom_probe_util.h"

namespace {

using namespace KxGeomTestUtil;
using P = KxProperty;

KxGeomLine makeLine(const KxVector3& from, const KxVector3& dir)
{
    KxGeomLine line;
    line.mLine = {from, dir};
    return line;
}

KxGeomRay makeRay(const KxVector3& from, const KxVector3& dir)
{
    KxGeomRay ray;
    ray.mRay = {from, dir};
    return ray;
}

TEST(KxGeomLineRay, FactoriesGiveAlignedProbesWithZeroFourthFloats)
{
    std::unique_ptr<KxGeomLine> line(KxGeomLine::createInstance());
    std::unique_ptr<KxGeomRay> ray(KxGeomRay::createInstance());
    ASSERT_NE(line, nullptr);
    ASSERT_NE(ray, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(line.get()) % 16, 0u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(ray.get()) % 16, 0u);
    EXPECT_EQ(line->getType(), 1u);
    EXPECT_EQ(ray->getType(), 3u);
    EXPECT_EQ(line->getDTI(), &KxGeomLine::DTI());
    EXPECT_EQ(ray->getDTI(), &KxGeomRay::DTI());
    EXPECT_EQ(line->mLine.from.w, 0.0f);
    EXPECT_EQ(line->mLine.dir.w, 0.0f);
    EXPECT_EQ(ray->mRay.from.w, 0.0f);
    EXPECT_EQ(ray->mRay.dir.w, 0.0f);
    // The record sits where the dispatchers read it.
    EXPECT_EQ(reinterpret_cast<const std::byte*>(&line->mLine) - reinterpret_cast<const std::byte*>(line.get()),
              static_cast<std::ptrdiff_t>(KxGeometry::kRecordOffset));
    EXPECT_EQ(reinterpret_cast<const std::byte*>(&ray->mRay) - reinterpret_cast<const std::byte*>(ray.get()),
              static_cast<std::ptrdiff_t>(KxGeometry::kRecordOffset));
}

TEST(KxGeomLineRay, PropertyNamesTypesAndAttributeWords)
{
    KxGeomLine line;
    expectProperties(line, {kTypeEntry,
                            {"mLine.from", P::TYPE_VECTOR3, 0x2000},
                            {"mLine.dir", P::TYPE_VECTOR3, 0x2000},
                            {"mLine", P::TYPE_LINE, 0}});
    KxGeomRay ray;
    expectProperties(ray, {kTypeEntry,
                           {"mRay.from", P::TYPE_VECTOR3, 0x2000},
                           {"mRay.dir", P::TYPE_VECTOR3, 0x2000},
                           {"mRay", P::TYPE_RAY, 0}});
}

TEST(KxGeomLineRay, StreamFormInterleavesFromAndDir)
{
    const KxGeomLine line = makeLine({1, 2, 3}, {4, 5, 6});
    const std::vector<uint8_t> bytes = writeShape(line);
    EXPECT_EQ(floatsOf(bytes), (std::vector<float>{1, 4, 2, 5, 3, 6, 0, 0}));
    KxGeomLine lineBack;
    readShape(lineBack, bytes);
    EXPECT_EQ(lineBack.mLine.from.y, 2.0f);
    EXPECT_EQ(lineBack.mLine.dir.z, 6.0f);

    // Outside data: the fourth floats of the form are not stored.
    KxGeomRay ray;
    readShape(ray, bytesOf({1, 4, 2, 5, 3, 6, 7, 8}));
    EXPECT_EQ(ray.mRay.from.x, 1.0f);
    EXPECT_EQ(ray.mRay.dir.z, 6.0f);
    EXPECT_EQ(ray.mRay.from.w, 0.0f);
    EXPECT_EQ(ray.mRay.dir.w, 0.0f);
    EXPECT_EQ(floatsOf(writeShape(ray)), (std::vector<float>{1, 4, 2, 5, 3, 6, 0, 0}));
}

TEST(KxGeomLineRay, RecordOperationsKeepTheDefaults)
{
    KxGeomLine line = makeLine({50, 60, 70}, {1, 0, 0});
    KxVector3 min;
    KxVector3 max;
    line.getAABB(&min, &max);
    EXPECT_EQ(min.x, -1.0f);
    EXPECT_EQ(max.z, 1.0f);
    EXPECT_EQ(line.getBoundingSphere().w, 1.0f);
    EXPECT_EQ(line.getBoundingSphere().x, 0.0f);
    EXPECT_FALSE(line.isDegenerate());
    EXPECT_FALSE(makeRay({0, 0, 0}, {0, 0, 0}).isDegenerate());

    KxMatrix44 shift = KxMatrix44::IDENTITY;
    shift.setRow(3, {10, 0, 0, 1});
    line.transform(makeLine({0, 0, 0}, {0, 1, 0}), shift);
    EXPECT_EQ(line.mLine.from.x, 50.0f);

    KxGeomRay source = makeRay({1, 2, 3}, {0, 0, 1});
    source.mRay.from.w = 7.0f;
    source.mRay.dir.w = 7.0f;
    KxGeomRay ray;
    ray.copy(source);
    EXPECT_EQ(ray.mRay.from.z, 3.0f);
    EXPECT_EQ(ray.mRay.dir.z, 1.0f);
    EXPECT_EQ(ray.mRay.from.w, 0.0f);
    EXPECT_EQ(ray.mRay.dir.w, 0.0f);
}

// The contact record holds the position along the probe only.
TEST(KxGeomLineRay, ContactRecordCarriesOnlyThePosition)
{
    const KxGeomLine line = makeLine({0, 0, 0}, {1, 0, 0});
    const KxGeomRay ray = makeRay({0, 0, 0}, {1, 0, 0});
    KxContactInfo out;
    out.point = {7, 7, 7};
    out.normal = {7, 7, 7};
    ASSERT_TRUE(line.contactSphere({4, 0.5f, 0, 1}, &out));
    EXPECT_EQ(out.point.x, 0.0f);
    EXPECT_EQ(out.point.y, 0.0f);
    EXPECT_EQ(out.normal.y, 0.0f);
    EXPECT_EQ(out.depth, 0.0f);
    EXPECT_TRUE(out.hit);

    struct PointCase {
        KxVector3 point;
        bool lineHit;
        bool rayHit;
        float travelled;
    };
    const PointCase cases[] = {
        {{3, 0, 0}, true, true, 3.0f},
        {{-3, 0, 0}, true, false, -3.0f}, // behind the ray's start
        {{3, 0.1f, 0}, false, false, 0.0f},
    };
    for (const PointCase& c : cases) {
        SCOPED_TRACE(c.point.x);
        EXPECT_EQ(line.testPoint(c.point), c.lineHit);
        EXPECT_EQ(ray.testPoint(c.point), c.rayHit);
        ASSERT_EQ(line.contactPoint(c.point, &out), c.lineHit);
        EXPECT_EQ(out.hit, c.lineHit);
        if (c.lineHit) {
            EXPECT_NEAR(out.travelled, c.travelled, 1e-6f);
        }
        ASSERT_EQ(ray.contactPoint(c.point, &out), c.rayHit);
        if (c.rayHit) {
            EXPECT_NEAR(out.travelled, c.travelled, 1e-6f);
        }
    }

    // Crossing probes touch at the crossing, reported along this probe.
    ASSERT_TRUE(line.contactLine({{2, -1, 0}, {0, 1, 0}}, &out));
    EXPECT_NEAR(out.travelled, 2.0f, 1e-5f);
    ASSERT_TRUE(ray.contactLineSegment({{5, -1, 0}, {5, 1, 0}}, &out));
    EXPECT_NEAR(out.travelled, 5.0f, 1e-5f);
    EXPECT_FALSE(ray.contactLineSegment({{-5, -1, 0}, {-5, 1, 0}}, &out));
    EXPECT_FALSE(out.hit);
    EXPECT_TRUE(line.contactRay({{-5, -1, 0}, {0, 1, 0}}, nullptr));
}

// The probe is its own path: the displacement plays no part, the line reaches
// back behind its start and the ray does not.
TEST(KxGeomLineRay, SweepsFollowTheProbe)
{
    const KxAABB box{{5, -1, -1}, {6, 1, 1}};
    const KxSphere sphere{-5, 0, 0, 1};
    const KxVector3 ignored{0, 100, 0};
    const KxGeomLine line = makeLine({0, 0, 0}, {1, 0, 0});
    const KxGeomRay ray = makeRay({0, 0, 0}, {1, 0, 0});
    KxContactInfo out;
    ASSERT_TRUE(ray.sweepAABB(box, ignored, &out));
    EXPECT_NEAR(out.travelled, 5.0f, 1e-5f);
    EXPECT_NEAR(out.point.x, 5.0f, 1e-5f);
    ASSERT_TRUE(line.sweepAABB(box, ignored, &out));
    EXPECT_NEAR(out.point.x, 5.0f, 1e-5f);
    EXPECT_FALSE(ray.sweepSphere(sphere, ignored, &out));
    EXPECT_TRUE(line.sweepSphere(sphere, ignored, &out));
    EXPECT_TRUE(line.testSphere(sphere));
    EXPECT_FALSE(ray.testSphere(sphere));

    // Only the ray has a horizontal-plane sweep.
    const KxPlaneXZ floor{-2.0f};
    const KxGeomRay down = makeRay({0, 5, 0}, {0, -1, 0});
    ASSERT_TRUE(down.sweepPlaneXZ(floor, ignored, &out));
    EXPECT_NEAR(out.travelled, 3.0f, 1e-5f);
    EXPECT_FALSE(makeLine({0, 5, 0}, {0, -1, 0}).sweepPlaneXZ(floor, ignored, &out));
    EXPECT_FALSE(down.testPlaneXZ(floor));
    EXPECT_FALSE(down.pushOutXZSphere({0, 0, 0, 1}, &out));
}

TEST(KxGeomLineRay, DispatchersReachTheProbeOperations)
{
    const KxGeomSphere sphere(KxSphere{10, 0, 0, 1});
    const KxGeomRay ray = makeRay({0, 0, 0}, {1, 0, 0});
    const KxGeomLine line = makeLine({0, 3, 0}, {1, 0, 0});
    KxContactInfo out;
    ASSERT_TRUE(ray.sweep(sphere, {0, 50, 0}, &out));
    EXPECT_NEAR(out.travelled, 9.0f, 1e-5f);
    EXPECT_TRUE(ray.test(sphere));
    EXPECT_TRUE(sphere.test(ray));
    EXPECT_FALSE(line.test(sphere));
    EXPECT_FALSE(sphere.test(line));
    EXPECT_FALSE(line.test(ray)); // parallel, 3 apart
    EXPECT_TRUE(ray.test(makeLine({5, -1, 0}, {0, 1, 0})));
}

} // namespace
