#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>

#include "engine/math/geometry/geom_line_segment4.h"
#include "engine/math/geometry/geom_sphere.h"
#include "tests/engine/math/geometry/geom_probe_util.h"

namespace {

using namespace KxGeomTestUtil;
using P = KxProperty;

// Every float of the record distinct: lane k, index i holds 10k + i.
KxLineSegment4 numbered()
{
    KxLineSegment4 s{};
    float* lanes[6] = {s.p0X, s.p0Y, s.p0Z, s.p1X, s.p1Y, s.p1Z};
    for (int k = 0; k < 6; ++k) {
        for (int i = 0; i < 4; ++i)
            lanes[k][i] = 10.0f * float(k) + float(i);
    }
    return s;
}

TEST(KxGeomLineSegment4, FactoryAndProperties)
{
    std::unique_ptr<KxGeomLineSegment4> pack(KxGeomLineSegment4::createInstance());
    ASSERT_NE(pack, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(pack.get()) % 16, 0u);
    EXPECT_EQ(pack->getType(), 17u);
    EXPECT_EQ(pack->getDTI(), &KxGeomLineSegment4::DTI());
    EXPECT_EQ(pack->getMargin(), 0.04f);
    EXPECT_EQ(reinterpret_cast<const std::byte*>(&pack->mLineSegment4) - reinterpret_cast<const std::byte*>(pack.get()),
              static_cast<std::ptrdiff_t>(KxGeometry::kRecordOffset));
    // Only the record; no mType or mMargin entries.
    expectProperties(*pack, {{"mLineSegment4", P::TYPE_LINESEGMENT4, 0}});
}

TEST(KxGeomLineSegment4, StreamFormIsAxisByAxis)
{
    KxGeomLineSegment4 pack;
    pack.mLineSegment4 = numbered();
    const std::vector<uint8_t> bytes = writeShape(pack);
    const std::vector<float> values = floatsOf(bytes);
    ASSERT_EQ(values.size(), 24u);
    // x: p0X[0], p1X[0], p0X[1], p1X[1], ...; then y, then z.
    EXPECT_EQ(values[0], 0.0f);
    EXPECT_EQ(values[1], 30.0f);
    EXPECT_EQ(values[2], 1.0f);
    EXPECT_EQ(values[7], 33.0f);
    EXPECT_EQ(values[8], 10.0f);
    EXPECT_EQ(values[9], 40.0f);
    EXPECT_EQ(values[23], 53.0f);
    KxGeomLineSegment4 back;
    readShape(back, bytes);
    EXPECT_EQ(std::memcmp(&back.mLineSegment4, &pack.mLineSegment4, sizeof(KxLineSegment4)), 0);

    KxGeomLineSegment4 copy;
    copy.copy(back);
    EXPECT_EQ(std::memcmp(&copy.mLineSegment4, &pack.mLineSegment4, sizeof(KxLineSegment4)), 0);
}

TEST(KxGeomLineSegment4, BoundsCoverTheEightEndPoints)
{
    KxGeomLineSegment4 pack;
    pack.mLineSegment4 = {{0, 1, 2, 3}, {0, 0, 0, 0}, {0, 0, 0, 0}, {-4, 1, 2, 3}, {0, 0, 9, 0}, {0, -2, 0, 0}};
    KxVector3 min;
    KxVector3 max;
    pack.getAABB(&min, &max);
    EXPECT_EQ(min.x, -4.0f); // an end point of the p1 lane
    EXPECT_EQ(max.x, 3.0f);
    EXPECT_EQ(min.y, 0.0f);
    EXPECT_EQ(max.y, 9.0f);
    EXPECT_EQ(min.z, -2.0f);
    EXPECT_EQ(max.z, 0.0f);
    EXPECT_EQ(min.w, 0.0f);
    const KxVector4 sphere = pack.getBoundingSphere();
    EXPECT_EQ(sphere.x, -0.5f);
    EXPECT_EQ(sphere.y, 4.5f);
    EXPECT_NEAR(sphere.w, std::sqrt(3.5f * 3.5f + 4.5f * 4.5f + 1.0f), 1e-5f);

    const KxGeomSphere ball(KxSphere{0, 0, 0, 5});
    EXPECT_FALSE(pack.test(ball));
    EXPECT_FALSE(ball.test(pack));
    EXPECT_FALSE(pack.isDegenerate());
}

} // namespace
