#include <gtest/gtest.h>

#include <random>
#include <set>
#include <vector>

#include "engine/collision/bvh_collision.h"
#include "engine/math/geometry/geom_aabb.h"
#include "tests/engine/collision/static_mesh_writer.h"

using namespace static_mesh;
using Node0 = cBVHCollision::Node0;

namespace {

// A node as numbers: children by array index, -1 for none.
struct NodeView {
    Box box;
    uint8_t flags;
    uint16_t leaf0, leaf1;
    int left, right;
    bool operator==(const NodeView& o) const
    {
        for (int i = 0; i < 4; ++i)
            if (box.min[i] != o.box.min[i] || box.max[i] != o.box.max[i])
                return false;
        return flags == o.flags && leaf0 == o.leaf0 && leaf1 == o.leaf1 && left == o.left && right == o.right;
    }
};

std::vector<NodeView> view(const cBVHCollision& tree)
{
    std::vector<NodeView> out;
    const Node0* base = tree.getNodes0();
    for (uint32_t i = 0; i < tree.mpBuilder->mNodeNum; ++i) {
        const Node0& n = base[i];
        const auto index = [&](const Node0* p) { return p ? int(p - base) : -1; };
        out.push_back({n.mBox, n.mFlags, n.mLeaf[0], n.mLeaf[1], index(n.mpChild[0]), index(n.mpChild[1])});
    }
    return out;
}

Box boxAt(float x, float size)
{
    return {{x, 0, 0, 5}, {x + size, 1, 1, 9}}; // w differs to show it is not kept
}

std::vector<Box> row(uint32_t n)
{
    std::vector<Box> boxes;
    for (uint32_t i = 0; i < n; ++i)
        boxes.push_back(boxAt(float(i), 1));
    return boxes;
}

// An empty list still passes a box array: only a null one skips the build.
void buildOver(cBVHCollision& tree, const std::vector<Box>& boxes, bool rebuild)
{
    static const Box kNone{};
    tree.build({-1000, -1000, -1000}, {1000, 1000, 1000}, boxes.empty() ? &kNone : boxes.data(), rebuild);
}

const Box kEmpty{{cBVHCollision::kEmptyMin, cBVHCollision::kEmptyMin, cBVHCollision::kEmptyMin, 0},
                 {cBVHCollision::kEmptyMax, cBVHCollision::kEmptyMax, cBVHCollision::kEmptyMax, 0}};

} // namespace

TEST(BVHBuildOnline, LevelsPairNeighboursAndNodeZeroCopiesTheRoot)
{
    constexpr uint8_t L = 1, R = 2, LEAF = 4, PAIR = 8;
    struct Case {
        uint32_t n;
        std::vector<uint32_t> levels;
        std::vector<NodeView> nodes; // boxes checked separately
    };
    const Case cases[] = {
        {0, {0, 0}, {{kEmpty, 0, 0, 0, -1, -1}}},
        {1, {0, 1}, {{{}, LEAF, 0, 0, -1, -1}, {{}, LEAF, 0, 0, -1, -1}}},
        {5,
         {0, 3, 5, 6},
         {{{}, L | R, 0, 0, 4, 5},
          {{}, LEAF | PAIR, 0, 1, -1, -1},
          {{}, LEAF | PAIR, 2, 3, -1, -1},
          {{}, LEAF, 4, 0, -1, -1},
          {{}, L | R, 0, 0, 1, 2},
          {{}, L, 0, 0, 3, -1},
          {{}, L | R, 0, 0, 4, 5}}},
    };
    for (const Case& c : cases) {
        const std::vector<Box> boxes = row(c.n);
        cBVHCollision tree;
        tree.setPrimitiveCount(c.n, true, true);
        buildOver(tree, boxes, false);
        const auto& work = *tree.mpBuilder;
        ASSERT_EQ(work.mNodeNum, c.nodes.size()) << c.n;
        EXPECT_EQ(std::vector<uint32_t>(work.mLevelStart, work.mLevelStart + work.mLevelNum), c.levels) << c.n;
        std::vector<NodeView> got = view(tree);
        for (size_t i = 0; i < got.size(); ++i) {
            NodeView expected = c.nodes[i];
            if (c.n)
                expected.box = got[i].box;
            EXPECT_EQ(got[i], expected) << c.n << " node " << i;
            EXPECT_EQ(tree.getNodes0()[i].mShared[0], 1);
            EXPECT_EQ(tree.getNodes0()[i].mShared[1], 1);
        }
    }
    // Boxes of the five: unions along the pairs, w cleared, the lone leaf's
    // box copied upward.
    const std::vector<Box> boxes = row(5);
    cBVHCollision tree;
    tree.setPrimitiveCount(5, true, true);
    buildOver(tree, boxes, false);
    const std::vector<NodeView> got = view(tree);
    const float expectMin[7] = {0, 0, 2, 4, 0, 4, 0};
    const float expectMax[7] = {5, 2, 4, 5, 4, 5, 5};
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(got[i].box.min[0], expectMin[i]) << i;
        EXPECT_EQ(got[i].box.max[0], expectMax[i]) << i;
        EXPECT_EQ(got[i].box.min[3], 0.0f) << i;
        EXPECT_EQ(got[i].box.max[3], 0.0f) << i;
    }
    EXPECT_EQ(tree.mRootBox.max[0], 1000.0f);
}

TEST(BVHBuildOnline, RefitAfterMovesEqualsAFreshBuildAndTouchesOnlyThePath)
{
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> jitter(-3.0f, 3.0f);
    for (const uint32_t n : {2u, 7u, 64u, 301u}) {
        std::vector<Box> boxes = randomBoxes(n, n);
        cBVHCollision refitted;
        refitted.setPrimitiveCount(n, true, true);
        buildOver(refitted, boxes, false);
        for (int round = 0; round < 3; ++round) {
            for (Box& b : boxes) {
                const float dx = jitter(rng), dy = jitter(rng), dz = jitter(rng);
                for (float* p : {b.min, b.max}) {
                    p[0] += dx;
                    p[1] += dy;
                    p[2] += dz;
                }
            }
            buildOver(refitted, boxes, false);
            cBVHCollision fresh;
            fresh.setPrimitiveCount(n, true, true);
            buildOver(fresh, boxes, false);
            ASSERT_EQ(view(refitted), view(fresh)) << n << " round " << round;
        }

        // One box moves: its leaf, the nodes up to the root and node 0 change.
        const std::vector<NodeView> before = view(refitted);
        const uint32_t moved = n / 3;
        for (float* p : {boxes[moved].min, boxes[moved].max})
            p[1] += 500.0f;
        buildOver(refitted, boxes, false);
        const std::vector<NodeView> after = view(refitted);
        std::vector<bool> onPath(after.size(), false);
        onPath[0] = true;
        const Node0* base = refitted.getNodes0();
        for (uint32_t i = 1; i < after.size(); ++i) {
            const Node0& node = base[i];
            const bool holds =
                (node.mFlags & 4) && (node.mLeaf[0] == moved || ((node.mFlags & 8) && node.mLeaf[1] == moved));
            if (holds)
                onPath[i] = true;
        }
        // Parents come after their children in the array.
        for (uint32_t i = 1; i < after.size(); ++i)
            for (int c = 0; c < 2; ++c)
                if (base[i].mpChild[c] && onPath[base[i].mpChild[c] - base])
                    onPath[i] = true;
        for (uint32_t i = 0; i < after.size(); ++i)
            EXPECT_EQ(!(after[i] == before[i]), onPath[i]) << n << " node " << i;
    }
}

TEST(BVHBuildOnline, QueriesAfterRefitEqualBruteForce)
{
    cBVHCollision::createStacks();
    std::vector<Box> boxes = randomBoxes(200, 9);
    cBVHCollision tree;
    tree.setPrimitiveCount(200, true, true);
    buildOver(tree, boxes, false);
    for (uint32_t i = 0; i < boxes.size(); i += 3)
        for (float* p : {boxes[i].min, boxes[i].max})
            p[0] += 40.0f;
    buildOver(tree, boxes, false);
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> pos(-10.0f, 150.0f), size(0.0f, 25.0f);
    for (int round = 0; round < 40; ++round) {
        const KxVector3 a{pos(rng), pos(rng), pos(rng)};
        const KxVector3 s{size(rng), size(rng), size(rng)};
        KxGeomAABB query(a, a + s);
        struct Hits : cLeafQueryContext {
            std::set<uint32_t> leaves;
            int32_t onLeaf(void*, uint32_t leaf, void*)
            {
                leaves.insert(leaf);
                return 1;
            }
        } hits;
        tree.query(&query, &hits, static_cast<cLeafQueryContext::Callback>(&Hits::onLeaf), nullptr, 0);
        std::set<uint32_t> expected;
        for (uint32_t i = 0; i < boxes.size(); ++i) {
            const Box& b = boxes[i];
            if (b.min[0] <= a.x + s.x && a.x <= b.max[0] && b.min[1] <= a.y + s.y && a.y <= b.max[1] &&
                b.min[2] <= a.z + s.z && a.z <= b.max[2])
                expected.insert(i);
        }
        EXPECT_EQ(hits.leaves, expected) << round;
    }
    cBVHCollision::destroyStacks();
}

TEST(BVHBuildOnline, PrimitiveCountSizesTheIndexMapAndACountChangeBuildsAfresh)
{
    cBVHCollision tree;
    tree.setPrimitiveCount(6, true, true);
    ASSERT_NE(tree.mpBuilder, nullptr);
    for (uint16_t i = 0; i < 6; ++i)
        EXPECT_EQ(tree.getIndexMap()[i], i);
    // Without the online flag no builder is made.
    cBVHCollision offline;
    offline.setPrimitiveCount(4, true, false);
    EXPECT_EQ(offline.mpBuilder, nullptr);
    const std::vector<Box> four = row(4);
    buildOver(offline, four, false);
    EXPECT_EQ(offline.getNodes0(), nullptr);

    // Grow then shrink (no renew) after a build: each build equals a fresh one.
    std::vector<Box> boxes = row(6);
    buildOver(tree, boxes, false);
    for (const uint32_t n : {40u, 3u, 9u}) {
        boxes = randomBoxes(n, n);
        tree.setPrimitiveCount(n, false, true);
        buildOver(tree, boxes, false);
        cBVHCollision fresh;
        fresh.setPrimitiveCount(n, true, true);
        buildOver(fresh, boxes, false);
        EXPECT_EQ(view(tree), view(fresh)) << n;
        EXPECT_EQ(tree.mPrimitiveNum, n);
    }
    // Shrinking while online keeps the larger index map.
    const uint16_t* map = tree.getIndexMap();
    tree.setPrimitiveCount(2, false, true);
    EXPECT_EQ(tree.getIndexMap(), map);
    EXPECT_EQ(tree.mPrimitiveNum, 2u);

    // Null boxes: the bounding box is stored, nothing is built, no root copy.
    cBVHCollision empty;
    empty.setPrimitiveCount(3, true, true);
    empty.build({1, 2, 3}, {4, 5, 6}, nullptr, false);
    EXPECT_EQ(empty.mRootBox.min[2], 3.0f);
    EXPECT_FALSE(empty.mpBuilder->mbBuilt);
    EXPECT_EQ(empty.getNodes0()[0].mFlags, 0);
}

TEST(BVHBuildOnlineDeathTest, MorePrimitivesThanSixteenBitsLeaveTheTreeUnchanged)
{
    cBVHCollision tree;
    tree.setPrimitiveCount(3, true, true);
#ifdef NDEBUG
    tree.setPrimitiveCount(cBVHCollision::kMaxPrimitives + 1, true, true);
    EXPECT_EQ(tree.mPrimitiveNum, 3u);
#else
    EXPECT_DEATH(tree.setPrimitiveCount(cBVHCollision::kMaxPrimitives + 1, true, true), "16-bit");
    EXPECT_EQ(tree.mPrimitiveNum, 3u);
#endif
    tree.setPrimitiveCount(cBVHCollision::kMaxPrimitives, true, true);
    EXPECT_EQ(tree.mPrimitiveNum, cBVHCollision::kMaxPrimitives);
}
