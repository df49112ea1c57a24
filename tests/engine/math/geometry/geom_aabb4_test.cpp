#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>

#include "engine/math/geometry/geom_aabb4.h"
#include "engine/math/geometry/geom_sphere.h"
#include "tests/engine/math/geometry/geom_probe_util.h"

namespace {

using namespace KxGeomTestUtil;
using P = KxProperty;

// Box i spans lo[i]..hi[i] on every axis.
KxAABB4 cubes(const float (&lo)[4], const float (&hi)[4])
{
    KxAABB4 boxes{};
    for (int i = 0; i < 4; ++i) {
        boxes.minX[i] = boxes.minY[i] = boxes.minZ[i] = lo[i];
        boxes.maxX[i] = boxes.maxY[i] = boxes.maxZ[i] = hi[i];
    }
    return boxes;
}

TEST(KxGeomAABB4, FactoryAndProperties)
{
    std::unique_ptr<KxGeomAABB4> pack(KxGeomAABB4::createInstance());
    ASSERT_NE(pack, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(pack.get()) % 16, 0u);
    EXPECT_EQ(pack->getType(), 18u);
    EXPECT_EQ(pack->getDTI(), &KxGeomAABB4::DTI());
    EXPECT_EQ(reinterpret_cast<const std::byte*>(&pack->mAABB4) - reinterpret_cast<const std::byte*>(pack.get()),
              static_cast<std::ptrdiff_t>(KxGeometry::kRecordOffset));
    expectProperties(*pack, {kTypeEntry, {"mAABB4", P::TYPE_AABB4, 0}});
    EXPECT_EQ(KxGeomAABB4(cubes({1, 2, 3, 4}, {5, 6, 7, 8})).mAABB4.maxY[2], 7.0f);
}

TEST(KxGeomAABB4, StreamFormIsBoxByBox)
{
    KxAABB4 boxes{};
    for (int i = 0; i < 4; ++i) {
        const float base = 10.0f * float(i);
        boxes.minX[i] = base + 1;
        boxes.minY[i] = base + 2;
        boxes.minZ[i] = base + 3;
        boxes.maxX[i] = base + 4;
        boxes.maxY[i] = base + 5;
        boxes.maxZ[i] = base + 6;
    }
    const std::vector<uint8_t> bytes = writeShape(KxGeomAABB4(boxes));
    const std::vector<float> values = floatsOf(bytes);
    ASSERT_EQ(values.size(), 24u);
    for (int i = 0; i < 24; ++i)
        EXPECT_EQ(values[i], 10.0f * float(i / 6) + float(i % 6 + 1)) << i;
    KxGeomAABB4 back;
    readShape(back, bytes);
    EXPECT_EQ(std::memcmp(&back.mAABB4, &boxes, sizeof(KxAABB4)), 0);

    KxGeomAABB4 copy;
    copy.copy(back);
    EXPECT_EQ(std::memcmp(&copy.mAABB4, &boxes, sizeof(KxAABB4)), 0);
}

TEST(KxGeomAABB4, BoundsCoverTheFourBoxes)
{
    const KxGeomAABB4 pack(cubes({0, 2, -1, 5}, {1, 3, 0, 6}));
    KxVector3 min;
    KxVector3 max;
    pack.getAABB(&min, &max);
    EXPECT_EQ(min.x, -1.0f);
    EXPECT_EQ(min.z, -1.0f);
    EXPECT_EQ(max.y, 6.0f);
    EXPECT_EQ(min.w, 0.0f);
    EXPECT_EQ(max.w, 0.0f);
    const KxVector4 sphere = pack.getBoundingSphere();
    EXPECT_EQ(sphere.x, 2.5f);
    EXPECT_EQ(sphere.z, 2.5f);
    EXPECT_NEAR(sphere.w, 3.5f * std::sqrt(3.0f), 1e-5f);

    // Every lane holding the query box, as a box query builds it.
    const KxGeomAABB4 query(cubes({-2, -2, -2, -2}, {4, 4, 4, 4}));
    query.getAABB(&min, &max);
    EXPECT_EQ(min.y, -2.0f);
    EXPECT_EQ(max.x, 4.0f);
    EXPECT_FALSE(query.isDegenerate());
}

TEST(KxGeomAABB4, NoPairAnswers)
{
    const KxGeomAABB4 pack(cubes({-1, -1, -1, -1}, {1, 1, 1, 1}));
    const KxGeomSphere sphere(KxSphere{0, 0, 0, 1});
    KxContactInfo out;
    EXPECT_FALSE(pack.test(sphere));
    EXPECT_FALSE(sphere.test(pack));
    EXPECT_FALSE(pack.contact(sphere, &out));
    EXPECT_FALSE(pack.sweep(sphere, {1, 0, 0}, &out));
    EXPECT_FALSE(pack.testPoint({0, 0, 0}));
}

} // namespace
