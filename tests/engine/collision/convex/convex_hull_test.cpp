#include "engine/collision/convex/convex_hull.h"

#include <gtest/gtest.h>

#include <functional>

#include "tests/engine/collision/convex/hull_writer.h"

using namespace hull_file;

namespace {

// A tetrahedron with uneven rows (stride 3, one row of 2).
HullDesc tetrahedron()
{
    HullDesc d;
    d.vertices = {{0, 0, 0}, {2, 0, 0}, {0, 3, 0}, {0, 0, 4}};
    d.neighbours = {{1, 2, 3}, {0, 2, 3}, {0, 1}, {0, 1, 2}};
    d.boxMin = {0, 0, 0};
    d.boxMax = {2, 3, 4};
    d.sphere[0] = 1;
    d.sphere[1] = 1.5f;
    d.sphere[2] = 2;
    d.sphere[3] = 2.7f;
    return d;
}

void expectHolds(const rConvexHull& hull, const HullDesc& d, const char* name)
{
    ASSERT_EQ(hull.mVertexNum, d.vertices.size()) << name;
    for (uint32_t i = 0; i < hull.mVertexNum; ++i) {
        EXPECT_EQ(hull.mpVertex[i].x, d.vertices[i].x) << name;
        EXPECT_EQ(hull.mpVertex[i].z, d.vertices[i].z) << name;
        ASSERT_EQ(hull.mpNeighborNum[i], d.neighbours[i].size()) << name;
        for (uint32_t k = 0; k < hull.mpNeighborNum[i]; ++k)
            EXPECT_EQ(hull.mpNeighbor[i * hull.mNeighborStride + k], d.neighbours[i][k]) << name;
    }
    EXPECT_EQ(hull.mBoundMax.z, d.boxMax.z) << name;
    EXPECT_EQ(hull.mBoundMin.x, d.boxMin.x) << name;
    EXPECT_EQ(hull.mBoundSphere[3], d.sphere[3]) << name;
}

} // namespace

TEST(ConvexHullResource, LoadsSavesByteForByteAndReloadsTheSame)
{
    for (const HullDesc& d : {tetrahedron(), unitCube(), HullDesc{}}) {
        const Bytes file = d.build();
        rConvexHull hull;
        ASSERT_TRUE(loadBytes(hull, file));
        expectHolds(hull, d, "loaded");
        EXPECT_EQ(hull.mNeighborStride, d.neighbours.empty() ? 0u : 3u);
        const Bytes saved = saveBytes(hull);
        EXPECT_EQ(saved, file);
        size_t c = 0;
        for (const auto& row : d.neighbours)
            c += row.size();
        EXPECT_EQ(saved.size(), 56 + 16 * d.vertices.size() + 4 * c);
        rConvexHull again;
        ASSERT_TRUE(loadBytes(again, saved));
        EXPECT_EQ(saveBytes(again), saved);
    }
    rConvexHull fresh;
    EXPECT_EQ(fresh.mMagic, rConvexHull::kMagic);
    EXPECT_EQ(fresh.mVersion, 2);
    EXPECT_EQ(fresh.getAttr(), 22u);
    EXPECT_STREQ(fresh.getExtension(), "hul");
}

TEST(ConvexHullResource, LoadingAgainReplacesTheArrays)
{
    rConvexHull hull;
    ASSERT_TRUE(loadBytes(hull, unitCube().build()));
    ASSERT_TRUE(loadBytes(hull, tetrahedron().build()));
    expectHolds(hull, tetrahedron(), "second");
    hull.clear();
    EXPECT_EQ(hull.mVertexNum, 0u);
    EXPECT_EQ(hull.mpVertex, nullptr);
    EXPECT_EQ(hull.mBoundSphere[3], 0.0f);
}

// Every refusal keeps what was loaded before; magic and version hold what
// was read.
TEST(ConvexHullResource, RefusedFilesLeaveThePreviousContents)
{
    const Bytes good = tetrahedron().build();
    // Offsets for the tetrahedron: counts at 12 + 48, stride at 76,
    // adjacency from 80.
    struct Case {
        const char* name;
        std::function<void(Bytes&)> change;
    };
    const Case cases[] = {
        {"magic", [](Bytes& b) { b[1] ^= 1; }},
        {"magic's last byte", [](Bytes& b) { b[3] = 1; }},
        {"version", [](Bytes& b) { putU32(b, 4, 3); }},
        {"count above the stride", [](Bytes& b) { putU32(b, 76, 2); }},
        {"stride above the vertex count", [](Bytes& b) { putU32(b, 76, 5); }},
        {"neighbour index not below N", [](Bytes& b) { putU32(b, 80 + 4, 4); }},
        {"vertex count beyond the stream", [](Bytes& b) { putU32(b, 8, 0x10000000); }},
        {"neighbour counts beyond the stream", [](Bytes& b) { putU32(b, 60, 0x40000000); }},
        {"file ends early", [](Bytes& b) { b.pop_back(); }},
    };
    for (const Case& c : cases) {
        rConvexHull hull;
        ASSERT_TRUE(loadBytes(hull, unitCube().build()));
        const KxVector4* before = hull.mpVertex;
        Bytes bad = good;
        c.change(bad);
        EXPECT_FALSE(loadBytes(hull, bad)) << c.name;
        EXPECT_EQ(hull.mpVertex, before) << c.name;
        expectHolds(hull, unitCube(), c.name);
    }
    // Cut at every byte: refused, nothing lost.
    for (size_t cut = 0; cut < good.size(); ++cut) {
        rConvexHull hull;
        ASSERT_TRUE(loadBytes(hull, unitCube().build()));
        EXPECT_FALSE(loadBytes(hull, Bytes(good.begin(), good.begin() + cut))) << cut;
        expectHolds(hull, unitCube(), "cut");
    }
    // Only the version's low byte counts.
    HullDesc wide = tetrahedron();
    wide.version = 0x102;
    rConvexHull hull;
    ASSERT_TRUE(loadBytes(hull, wide.build()));
    EXPECT_EQ(hull.mVersion, 2);
    HullDesc other = tetrahedron();
    other.magic = 0x014C5548;
    EXPECT_FALSE(loadBytes(hull, other.build()));
    EXPECT_EQ(hull.mMagic, 0x014C5548u);
}
