#include "engine/collision/collision_resource.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <vector>

#include "engine/collision/bvh_collision.h"
#include "engine/core/io/memory_stream.h"
#include "engine/math/geometry/geom_aabb.h"
#include "tests/engine/collision/static_mesh_writer.h"

using namespace static_mesh;

namespace {

struct Leaves : cLeafQueryContext {
    std::vector<uint32_t> got;
    int32_t onLeaf(void*, uint32_t leaf, void*)
    {
        got.push_back(leaf);
        return 1;
    }
    static Callback cb() { return static_cast<Callback>(&Leaves::onLeaf); }
};

bool touch(const KxAABB& q, const Box& b)
{
    return b.min[0] <= q.maxpos.x && q.minpos.x <= b.max[0] && b.min[1] <= q.maxpos.y && q.minpos.y <= b.max[1] &&
           b.min[2] <= q.maxpos.z && q.minpos.z <= b.max[2];
}

class CollisionResourceTest : public ::testing::Test {
protected:
    void SetUp() override { cBVHCollision::createStacks(); }
    void TearDown() override { cBVHCollision::destroyStacks(); }

    // Every query form of r answers 0 for a shape covering everything.
    static void expectEmpty(const rCollision& r)
    {
        KxGeomAABB all({-1000, -1000, -1000}, {1000, 1000, 1000});
        Leaves l;
        EXPECT_EQ(r.query(&all, &l, Leaves::cb(), nullptr, 0), 0);
        EXPECT_EQ(r.queryFirst(&all, &l, Leaves::cb(), nullptr, 0), 0);
        EXPECT_EQ(r.queryPart(0, &all, &l, Leaves::cb(), nullptr, 0), 0);
        EXPECT_EQ(r.queryPartFirst(0, &all, &l, Leaves::cb(), nullptr, 0), 0);
        EXPECT_TRUE(l.got.empty());
        EXPECT_EQ(r.getPartsNum(), 0u);
        EXPECT_EQ(r.getPairs(), nullptr);
    }
};

} // namespace

TEST_F(CollisionResourceTest, LoadsBothTreeKindsAndAnswersPartitionQueries)
{
    for (uint32_t bodyTree : {1u, 2u}) {
        for (uint32_t partTree : {1u, 2u}) {
            SbcFile file;
            file.bodyTreeKind = bodyTree;
            file.partTreeKind = partTree;
            file.pairsPerPart = {7, 1, 12, 4};
            rCollision r;
            ASSERT_TRUE(loadSbc(r, file.build())) << bodyTree << partTree;
            EXPECT_EQ(r.getAttr(), rCollision::kAttr);
            EXPECT_STREQ(r.getExtension(), "sbc");
            EXPECT_EQ(r.getPartsNum(), 4u);
            EXPECT_EQ(r.getPart(2)->mId, 102u);
            EXPECT_EQ(r.getPart(2)->mFirstPair, 8u);
            EXPECT_EQ(r.getPairs()[7].mTriangle[1], rCollision::kNoTriangle);
            EXPECT_EQ(r.getAttributes()[3].mWord[5], 29u);
            EXPECT_EQ(r.getHeader().mBodyMin[3], 0.0f);
            EXPECT_EQ(r.mAABBMax.z, 202.0f);

            std::mt19937 rng(bodyTree * 10 + partTree);
            std::uniform_real_distribution<float> pos(-5.0f, 120.0f), size(0.0f, 15.0f);
            for (int round = 0; round < 40; ++round) {
                const KxVector3 a{pos(rng), pos(rng), pos(rng)};
                KxGeomAABB box(a, a + KxVector3{size(rng), size(rng), size(rng)});
                std::set<uint32_t> parts;
                for (uint32_t p = 0; p < file.partBoxes.size(); ++p)
                    if (touch(box.mAABB, file.partBoxes[p]))
                        parts.insert(p);
                Leaves l;
                r.query(&box, &l, Leaves::cb(), nullptr, 0);
                EXPECT_EQ(std::set<uint32_t>(l.got.begin(), l.got.end()), parts);
                for (uint32_t p = 0; p < 4; ++p) {
                    std::set<uint32_t> pairs;
                    for (uint32_t q = 0; q < file.pairBoxes[p].size(); ++q)
                        if (touch(box.mAABB, file.pairBoxes[p][q]))
                            pairs.insert(q);
                    Leaves lp, lf;
                    r.queryPart(p, &box, &lp, Leaves::cb(), nullptr, 0);
                    EXPECT_EQ(std::set<uint32_t>(lp.got.begin(), lp.got.end()), pairs);
                    EXPECT_EQ(r.queryPartFirst(p, &box, &lf, Leaves::cb(), nullptr, 0), pairs.empty() ? 0 : 1);
                    EXPECT_LE(lf.got.size(), 1u);
                }
            }
            Leaves l;
            KxGeomAABB all({-1000, -1000, -1000}, {1000, 1000, 1000});
            EXPECT_EQ(r.queryPart(4, &all, &l, Leaves::cb(), nullptr, 0), 0);
            EXPECT_EQ(r.queryPart(0, nullptr, &l, Leaves::cb(), nullptr, 0), 0);
            r.clear();
            expectEmpty(r);
        }
    }
}

TEST_F(CollisionResourceTest, GridPartitionsReportTheItemsOfTouchedCells)
{
    SbcFile file;
    file.bodyKind = file.partKind = rCollision::kPartitionGrid;
    file.pairsPerPart = {9, 2, 14};
    rCollision r;
    ASSERT_TRUE(loadSbc(r, file.build()));
    ASSERT_NE(r.getBodyGrid(), nullptr);
    EXPECT_EQ(r.getBodyGridItems()[1].mMax[0], file.partBoxes[1].max[0]);
    EXPECT_EQ(r.getPart(2)->mpGridItems[13].mKept, 0xFFFFFFFFu);
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> pos(-5.0f, 90.0f), size(0.0f, 6.0f);
    for (int round = 0; round < 60; ++round) {
        const KxVector3 a{pos(rng), pos(rng), pos(rng)};
        KxGeomAABB box(a, a + KxVector3{size(rng), size(rng), size(rng)});
        // Every pair whose box meets the query is reported (at least once);
        // nothing reported lies farther than a cell from it.
        for (uint32_t p = 0; p < 3; ++p) {
            const std::vector<Box>& boxes = file.pairBoxes[p];
            Box grown = {{box.mAABB.minpos.x - 8, -1e9f, box.mAABB.minpos.z - 8, 0},
                         {box.mAABB.maxpos.x + 8, 1e9f, box.mAABB.maxpos.z + 8, 0}};
            Leaves l;
            r.queryPart(p, &box, &l, Leaves::cb(), nullptr, 0);
            const std::set<uint32_t> got(l.got.begin(), l.got.end());
            for (uint32_t q = 0; q < boxes.size(); ++q) {
                if (touch(box.mAABB, boxes[q])) {
                    EXPECT_TRUE(got.count(q)) << "part " << p << " pair " << q;
                }
            }
            for (uint32_t q : got) {
                ASSERT_LT(q, boxes.size());
                EXPECT_TRUE(
                    touch({{grown.min[0], grown.min[1], grown.min[2]}, {grown.max[0], grown.max[1], grown.max[2]}},
                          boxes[q]));
            }
        }
        Leaves l;
        r.query(&box, &l, Leaves::cb(), nullptr, 0);
        for (uint32_t p = 0; p < 3; ++p)
            if (touch(box.mAABB, file.partBoxes[p])) {
                EXPECT_TRUE(std::count(l.got.begin(), l.got.end(), p));
            }
    }
}

TEST_F(CollisionResourceTest, HeaderChecks)
{
    const auto none = [](SbcFile&) {};
    const auto same = [](const SbcFile&, std::vector<uint8_t>&) {};
    struct Case {
        const char* name;
        std::function<void(SbcFile&)> desc;
        std::function<void(const SbcFile&, std::vector<uint8_t>&)> bytes;
        bool loads;
    };
    const Case cases[] = {
        {"lowest version", [](SbcFile& f) { f.version = 2011120600; }, same, true},
        {"highest version", [](SbcFile& f) { f.version = 2011120699; }, same, true},
        {"version below", [](SbcFile& f) { f.version = 2011120599; }, same, false},
        {"version above", [](SbcFile& f) { f.version = 2011120700; }, same, false},
        {"fourth magic byte not tested", none, [](const SbcFile&, auto& b) { b[3] = 'Z'; }, true},
        {"magic", none, [](const SbcFile&, auto& b) { b[2] = 'D'; }, false},
        {"part tree magic", none, [](const SbcFile& f, auto& b) { b[f.treesAt] ^= 1; }, false},
        {"part tree version", none, [](const SbcFile& f, auto& b) { b[f.treesAt + 4] ^= 1; }, false},
        {"two-child body tree", [](SbcFile& f) { f.bodyTreeKind = 2; }, same, true},
        {"header kind 0 is a tree too", [](SbcFile& f) { f.bodyKind = f.partKind = 0; }, same, true},
    };
    for (const Case& c : cases) {
        SbcFile file;
        c.desc(file);
        file.build();
        c.bytes(file, file.bytes.data);
        rCollision r;
        EXPECT_EQ(loadSbc(r, file.bytes.data), c.loads) << c.name;
        if (!c.loads)
            expectEmpty(r);
    }
}

TEST_F(CollisionResourceTest, OnePartShortcutAndBodyWithoutPartition)
{
    KxGeomAABB inside({1, 1, 1}, {2, 2, 2}), outside({500, 500, 500}, {501, 501, 501});
    {
        // One part: the part box answers for leaf 0, no partition consulted.
        SbcFile file;
        file.pairsPerPart = {6};
        file.bodyKind = 3;
        rCollision r;
        ASSERT_TRUE(loadSbc(r, file.build()));
        EXPECT_EQ(r.getBodyTree(), nullptr);
        KxGeomAABB onPart({file.partBoxes[0].min[0], file.partBoxes[0].min[1], file.partBoxes[0].min[2]},
                          {file.partBoxes[0].min[0], file.partBoxes[0].min[1], file.partBoxes[0].min[2]});
        Leaves l;
        EXPECT_EQ(r.query(&onPart, &l, Leaves::cb(), nullptr, 0), 1);
        EXPECT_EQ(l.got, (std::vector<uint32_t>{0}));
        EXPECT_EQ(r.queryFirst(&outside, &l, Leaves::cb(), nullptr, 0), 0);
        EXPECT_EQ(l.got.size(), 1u);
    }
    {
        // Body kind 3 with several parts: no body partition, every query 0.
        SbcFile file;
        file.bodyKind = 3;
        rCollision r;
        ASSERT_TRUE(loadSbc(r, file.build()));
        KxGeomAABB all({-1000, -1000, -1000}, {1000, 1000, 1000});
        Leaves l;
        EXPECT_EQ(r.query(&all, &l, Leaves::cb(), nullptr, 0), 0);
        EXPECT_TRUE(l.got.empty());
        EXPECT_NE(r.queryPart(0, &all, &l, Leaves::cb(), nullptr, 0), 0);
    }
}

TEST_F(CollisionResourceTest, InconsistentFilesAreRefusedAndLeaveTheResourceEmpty)
{
    SbcFile ref;
    ref.build();
    // Part record fields: first pair +44, pair count +48, first triangle +52,
    // first vertex +60. Triangle vertices at +12, attribute +18; pair
    // triangles at +0/+2, attribute +8.
    struct Case {
        const char* name;
        std::function<void(SbcFile&, Bytes&)> change;
    };
    const Case cases[] = {
        {"X too small for the nodes", [](SbcFile&, Bytes& b) { b.putU32(SbcFile::kXAt, 64); }},
        {"triangle count beyond the stream", [](SbcFile&, Bytes& b) { b.putU32(24, 0x10000000); }},
        {"part count beyond the stream", [](SbcFile&, Bytes& b) { b.putU16(16, 0xFFFF); }},
        {"first pair leaves the pairs", [](SbcFile& f, Bytes& b) { b.putU32(f.partsAt + 80 * 2 + 44, 14); }},
        {"pair count leaves the pairs", [](SbcFile& f, Bytes& b) { b.putU16(f.partsAt + 80 * 2 + 48, 9); }},
        {"first triangle leaves the triangles", [](SbcFile& f, Bytes& b) { b.putU32(f.partsAt + 52, 100); }},
        {"first vertex leaves the vertices", [](SbcFile& f, Bytes& b) { b.putU32(f.partsAt + 80 + 60, 1000); }},
        {"pair triangle number", [](SbcFile& f, Bytes& b) { b.putU16(f.pairsAt + 2, 500); }},
        {"single-triangle pair's first number", [](SbcFile& f, Bytes& b) { b.putU16(f.pairsAt + 40, 500); }},
        {"triangle vertex number", [](SbcFile& f, Bytes& b) { b.putU16(f.trianglesAt + 14, 900); }},
        {"triangle attribute number", [](SbcFile& f, Bytes& b) { b.putU16(f.trianglesAt + 18, 4); }},
        {"pair attribute number", [](SbcFile& f, Bytes& b) { b.putU16(f.pairsAt + 8, 4); }},
        {"part tree leaf beyond the part's pairs", [](SbcFile& f, Bytes& b) { b.putU16(f.partsAt + 48, 2); }},
        {"body tree leaf beyond the parts", [](SbcFile&, Bytes& b) { b.putU16(16, 2); }},
    };
    // Grid partitions: the first grid block's cell 0 record at +46, its
    // item count after the 9 cell records.
    const Case gridCases[] = {
        {"grid cell items leave the item array", [](SbcFile& f, Bytes& b) { b.putU32(f.gridsAt + 46 + 4, 1000); }},
        {"grid item beyond the part's pairs", [](SbcFile& f, Bytes& b) { b.putU32(f.gridsAt + 46 + 72 + 4, 5); }},
        {"grid magic", [](SbcFile& f, Bytes& b) { b.data[f.gridsAt] ^= 1; }},
        {"grid with no columns", [](SbcFile& f, Bytes& b) { b.putU16(f.gridsAt + 40, 0); }},
        {"grid items beyond the pair count", [](SbcFile& f, Bytes& b) { b.putU16(f.partsAt + 48, 14); }},
        {"X too small for the grid tables", [](SbcFile&, Bytes& b) { b.putU32(SbcFile::kXAt, 16); }},
    };
    for (const Case& c : gridCases) {
        SbcFile file;
        file.bodyKind = file.partKind = rCollision::kPartitionGrid;
        file.build();
        c.change(file, file.bytes);
        rCollision r;
        EXPECT_FALSE(loadSbc(r, file.bytes.data)) << c.name;
        expectEmpty(r);
    }
    for (const Case& c : cases) {
        SbcFile file;
        file.build();
        c.change(file, file.bytes);
        rCollision r;
        EXPECT_FALSE(loadSbc(r, file.bytes.data)) << c.name;
        expectEmpty(r);
    }
    // Truncation anywhere.
    for (size_t size = 0; size < ref.bytes.data.size(); size += 7) {
        std::vector<uint8_t> cut(ref.bytes.data.begin(), ref.bytes.data.begin() + long(size));
        rCollision r;
        EXPECT_FALSE(loadSbc(r, cut)) << size;
        expectEmpty(r);
    }
    // A loaded resource that then reads a bad file is cleared.
    rCollision r;
    ASSERT_TRUE(loadSbc(r, ref.bytes.data));
    std::vector<uint8_t> bad = ref.bytes.data;
    bad[0] = 'X';
    EXPECT_FALSE(loadSbc(r, bad));
    expectEmpty(r);
}

TEST_F(CollisionResourceTest, LoadThroughTheResourceInterface)
{
    SbcFile file;
    file.build();
    KxMemoryStream stream(file.bytes.data.data(), uint32_t(file.bytes.data.size()), KxMemoryStream::FLAG_READ);
    rCollision r;
    EXPECT_TRUE(r.load(&stream));
    EXPECT_TRUE(r.afterLoad());
    EXPECT_FALSE(r.save(&stream));
    EXPECT_EQ(r.getPartsNum(), 3u);
    r.unload();
    expectEmpty(r);
}

TEST(CollisionResourceRayY, BoxTest)
{
    const KxAABB box{{0, 0, 0}, {1, 1, 1}};
    struct Case {
        KxRayY ray;
        bool hit;
    };
    const Case cases[] = {
        {{0.5f, -1, 0.5f, -1}, false}, // down from below
        {{0.5f, -1, 0.5f, 1}, true},   // up from below
        {{0.5f, 2, 0.5f, -1}, true},   // down from above
        {{0.5f, 2, 0.5f, 0}, false},   // direction 0 counts as up
        {{0.5f, 0.5f, 0.5f, 1}, true}, // inside
        {{1, 2, 0, -1}, true},         // on side faces
        {{1.001f, 2, 0.5f, -1}, false}, {{0.5f, 2, -0.001f, -1}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(rCollision::testRayYBox(c.ray, box), c.hit) << c.ray.x << " " << c.ray.y << " " << c.ray.dir;
}
