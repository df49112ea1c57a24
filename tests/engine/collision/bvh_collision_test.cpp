#include "engine/collision/bvh_collision.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <vector>

#include "engine/collision/collision_system.h"
#include "engine/framework/resource_system.h"
#include "engine/math/collision/overlap_box_sphere.h"
#include "engine/math/geometry/geom_aabb.h"
#include "engine/math/geometry/geom_line_segment.h"
#include "engine/math/geometry/geom_ray.h"
#include "engine/math/geometry/geom_ray_y.h"
#include "engine/math/geometry/geom_sphere.h"
#include "tests/engine/collision/static_mesh_writer.h"

using namespace static_mesh;

namespace {

// Records every leaf it is handed; answers per leaf from a table.
struct Recorder : cLeafQueryContext {
    std::vector<uint32_t> leaves;
    std::function<int32_t(uint32_t)> answer = [](uint32_t) { return 1; };

    int32_t onLeaf(void*, uint32_t leaf, void* stamps)
    {
        EXPECT_EQ(stamps, nullptr);
        leaves.push_back(leaf);
        return answer(leaf);
    }
    static Callback cb() { return static_cast<Callback>(&Recorder::onLeaf); }
};

KxAABB aabb(const Box& b)
{
    return {{b.min[0], b.min[1], b.min[2]}, {b.max[0], b.max[1], b.max[2]}};
}

bool boxTouch(const KxAABB& q, const Box& b)
{
    return b.min[0] <= q.maxpos.x && q.minpos.x <= b.max[0] && b.min[1] <= q.maxpos.y && q.minpos.y <= b.max[1] &&
           b.min[2] <= q.maxpos.z && q.minpos.z <= b.max[2];
}

std::set<uint32_t> sorted(const std::vector<uint32_t>& v)
{
    return {v.begin(), v.end()};
}

class BVHCollisionTest : public ::testing::Test {
protected:
    void SetUp() override { cBVHCollision::createStacks(); }
    void TearDown() override { cBVHCollision::destroyStacks(); }
};

// The three kinds of one tree over the same leaves.
struct Trees {
    std::vector<Box> boxes;
    cBVHCollision linked, fourWide, twoChild;
    LinkedTree linkedStorage;

    explicit Trees(uint32_t n, uint32_t seed) : boxes(randomBoxes(n, seed))
    {
        const TreeShape two = TreeShape::of(boxes, 2);
        linkedStorage.assemble(boxes, &linked);
        EXPECT_TRUE(loadTree(twoChild, twoChildBlock(two)));
        EXPECT_TRUE(loadTree(fourWide, fourWideBlock(TreeShape::of(boxes, 4))));
    }
};

} // namespace

TEST_F(BVHCollisionTest, LeafSetsEqualBruteForceForEveryShapeAndKind)
{
    Trees t(300, 7);
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> pos(-10.0f, 110.0f), size(0.0f, 20.0f);
    for (int round = 0; round < 60; ++round) {
        const KxVector3 a{pos(rng), pos(rng), pos(rng)};
        const KxVector3 b{pos(rng), pos(rng), pos(rng)};
        const KxVector3 s{size(rng), size(rng), size(rng)};
        KxGeomAABB box(a, a + s);
        KxGeomLineSegment segment;
        segment.mLineSegment = {a, round % 5 == 0 ? a : b}; // some segments are points
        KxGeomRay ray;
        ray.mRay = {a, (b - a).getNormalized()};
        KxGeomRayY rayY;
        rayY.mRayY = {a.x, a.y, a.z, round % 2 ? -1.0f : 1.0f};

        struct Case {
            const KxGeometry* shape;
            std::function<bool(const Box&)> hits;
            std::vector<const cBVHCollision*> trees;
        };
        const Case cases[] = {
            {&box, [&](const Box& l) { return boxTouch(box.mAABB, l); }, {&t.linked, &t.fourWide, &t.twoChild}},
            {&segment,
             [&](const Box& l) { return KxCollision::testAABBSegment(aabb(l), segment.mLineSegment); },
             {&t.linked, &t.fourWide, &t.twoChild}},
            {&ray, [&](const Box& l) { return KxCollision::testAABBRay(aabb(l), ray.mRay); }, {&t.fourWide}},
            {&rayY,
             [&](const Box& l) { return rCollision::testRayYBox(rayY.mRayY, aabb(l)); },
             {&t.linked, &t.fourWide}},
        };
        for (const Case& c : cases) {
            std::set<uint32_t> expected;
            for (uint32_t i = 0; i < t.boxes.size(); ++i)
                if (c.hits(t.boxes[i]))
                    expected.insert(i);
            for (const cBVHCollision* tree : c.trees) {
                for (int32_t slot : {0, 40, 41}) {
                    if (slot == 41 && tree != &t.fourWide)
                        continue;
                    Recorder r;
                    const int32_t result = tree->query(c.shape, &r, Recorder::cb(), nullptr, slot);
                    ASSERT_EQ(sorted(r.leaves), expected)
                        << "kind " << tree->mKind << " shape " << c.shape->getType() << " slot " << slot;
                    EXPECT_EQ(r.leaves.size(), expected.size()) << "a leaf reported twice";
                    EXPECT_EQ(result, expected.empty() ? 0 : 1);
                    EXPECT_EQ(cBVHCollision::getNesting(slot), 0);
                }
            }
        }
    }
}

TEST_F(BVHCollisionTest, UnsupportedShapesAndKindsAnswerZero)
{
    Trees t(20, 3);
    KxGeomRay ray;
    ray.mRay = {{-1, 50, 50}, {1, 0, 0}};
    KxGeomRayY rayY;
    rayY.mRayY = {50, 200, 50, -1};
    KxGeomSphere sphere({50, 50, 50}, 100);
    KxGeomAABB far({500, 500, 500}, {600, 600, 600});
    const std::pair<const cBVHCollision*, const KxGeometry*> cases[] = {
        {&t.linked, &ray},      {&t.twoChild, &ray}, {&t.twoChild, &rayY}, {&t.linked, &sphere}, {&t.fourWide, &sphere},
        {&t.twoChild, &sphere}, {&t.fourWide, &far}, {&t.linked, &far},    {&t.twoChild, &far},
    };
    for (const auto& [tree, shape] : cases) {
        Recorder r;
        EXPECT_EQ(tree->query(shape, &r, Recorder::cb(), nullptr, 0), 0) << tree->mKind << " " << shape->getType();
        EXPECT_TRUE(r.leaves.empty());
    }
    // Kind-0 tree without builder.
    delete t.linked.mpBuilder;
    t.linked.mpBuilder = nullptr;
    Recorder r;
    KxGeomAABB all({-1000, -1000, -1000}, {1000, 1000, 1000});
    EXPECT_EQ(t.linked.query(&all, &r, Recorder::cb(), nullptr, 0), 0);
    EXPECT_TRUE(r.leaves.empty());
}

namespace {

Box cube(float lo, float hi)
{
    return {{lo, lo, lo, 0}, {hi, hi, hi, 0}};
}

// root: child 0 leaf 0, child 1 node (leaves 1, 2), child 2 leaf 3,
// child 3 node (leaves 4, 5).
TreeShape mixedFourWide()
{
    TreeShape t;
    t.root = cube(0, 10);
    t.nodes.resize(3);
    t.nodes[0].children = {
        {false, 0, cube(0, 1)}, {true, 1, cube(1, 3)}, {false, 3, cube(3, 4)}, {true, 2, cube(4, 6)}};
    t.nodes[1].children = {{false, 1, cube(1, 2)}, {false, 2, cube(2, 3)}};
    t.nodes[2].children = {{false, 4, cube(4, 5)}, {false, 5, cube(5, 6)}};
    return t;
}

// root: child 0 node (leaves 0, 1), child 1 node (leaves 2, 3).
TreeShape balancedTwo()
{
    TreeShape t;
    t.root = cube(0, 4);
    t.nodes.resize(3);
    t.nodes[0].children = {{true, 1, cube(0, 2)}, {true, 2, cube(2, 4)}};
    t.nodes[1].children = {{false, 0, cube(0, 1)}, {false, 1, cube(1, 2)}};
    t.nodes[2].children = {{false, 2, cube(2, 3)}, {false, 3, cube(3, 4)}};
    return t;
}

} // namespace

TEST_F(BVHCollisionTest, VisitOrdersOfStackAndRecursiveWalks)
{
    cBVHCollision four, two, linked;
    ASSERT_TRUE(loadTree(four, fourWideBlock(mixedFourWide())));
    ASSERT_TRUE(loadTree(two, twoChildBlock(balancedTwo())));
    LinkedTree storage;
    storage.assemble({cube(0, 1), cube(1, 2), cube(2, 3), cube(3, 4)}, &linked);
    KxGeomAABB all({-1, -1, -1}, {20, 20, 20});

    struct Case {
        const cBVHCollision* tree;
        int32_t slot;
        std::vector<uint32_t> order;
    };
    const Case cases[] = {
        {&four, 0, {0, 3, 4, 5, 1, 2}},  // leaves in child order, subtree of child 3 first
        {&four, 41, {0, 1, 2, 3, 4, 5}}, // without stacks: child 0's subtree first
        {&two, 5, {2, 3, 0, 1}},
        {&linked, 5, {2, 3, 0, 1}},
    };
    for (const Case& c : cases) {
        Recorder all_hits;
        c.tree->query(&all, &all_hits, Recorder::cb(), nullptr, c.slot);
        EXPECT_EQ(all_hits.leaves, c.order) << "kind " << c.tree->mKind << " slot " << c.slot;
        // First hit: every leaf answers; the walk stops at the first in order.
        for (size_t k = 0; k < c.order.size(); ++k) {
            Recorder first;
            const uint32_t target = c.order[k];
            first.answer = [target](uint32_t leaf) { return leaf == target ? 7 : 0; };
            EXPECT_EQ(c.tree->queryFirst(&all, &first, Recorder::cb(), nullptr, c.slot), 7);
            EXPECT_EQ(first.leaves, std::vector<uint32_t>(c.order.begin(), c.order.begin() + k + 1));
            EXPECT_EQ(cBVHCollision::getNesting(c.slot), 0);
        }
    }
    // Results OR together; all zero visits every leaf once.
    Recorder mixed;
    mixed.answer = [](uint32_t leaf) { return leaf == 1 ? 1 : leaf == 4 ? 2 : 0; };
    EXPECT_EQ(four.query(&all, &mixed, Recorder::cb(), nullptr, 0), 3);
    Recorder none;
    none.answer = [](uint32_t) { return 0; };
    EXPECT_EQ(four.queryFirst(&all, &none, Recorder::cb(), nullptr, 0), 0);
    EXPECT_EQ(none.leaves.size(), 6u);
}

TEST_F(BVHCollisionTest, NestedQueriesTakeTheSecondLevelAndAThirdAnswersZero)
{
    cBVHCollision two;
    ASSERT_TRUE(loadTree(two, twoChildBlock(balancedTwo())));
    KxGeomAABB all({-1, -1, -1}, {20, 20, 20});
    const int32_t slot = 3;
    struct Nester : cLeafQueryContext {
        const cBVHCollision* tree;
        const KxGeometry* shape;
        int32_t slot;
        int depth = 0;
        std::vector<int32_t> nesting, inner;
        int32_t onLeaf(void*, uint32_t, void*)
        {
            nesting.push_back(cBVHCollision::getNesting(slot));
            if (depth < 2) {
                ++depth;
                inner.push_back(tree->queryFirst(shape, this, static_cast<Callback>(&Nester::onLeaf), nullptr, slot));
                --depth;
            }
            return 1;
        }
    } n;
    n.tree = &two;
    n.shape = &all;
    n.slot = slot;
    EXPECT_EQ(two.queryFirst(&all, &n, static_cast<cLeafQueryContext::Callback>(&Nester::onLeaf), nullptr, slot), 1);
    // Level 0 calls once (first hit), level 1 calls once, the third query
    // answers 0 without calling back.
    EXPECT_EQ(n.nesting, (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(n.inner, (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(cBVHCollision::getNesting(slot), 0);
}

TEST_F(BVHCollisionTest, ChildFlagCombinations)
{
    // Two-child tree, root child 0 carries both bits (walked as node 1),
    // child 1 carries neither (never visited).
    Bytes block;
    blockHeader(block, 2, cube(0, 4), 2);
    block.box(cube(0, 2));
    block.box(cube(2, 4));
    block.u16(1);
    block.u16(9);
    block.u8(1 | 4);
    block.zeros(11);
    block.box(cube(0, 1));
    block.box(cube(1, 2));
    block.u16(5);
    block.u16(6);
    block.u8(4 | 8);
    block.zeros(11);
    cBVHCollision two;
    ASSERT_TRUE(loadTree(two, block));
    KxGeomAABB all({-1, -1, -1}, {20, 20, 20});
    Recorder r;
    two.query(&all, &r, Recorder::cb(), nullptr, 0);
    EXPECT_EQ(r.leaves, (std::vector<uint32_t>{5, 6}));

    // Kind 0: a leaf whose own box the shape misses is skipped although its
    // parent's box was touched; without leaf table it is reported.
    cBVHCollision linked;
    LinkedTree storage;
    storage.assemble({cube(0, 1), cube(1, 2), cube(2, 3), cube(3, 4)}, &linked);
    KxGeomAABB corner({0.2f, 0.2f, 0.2f}, {0.5f, 0.5f, 0.5f});
    Recorder withTable;
    linked.query(&corner, &withTable, Recorder::cb(), nullptr, 0);
    EXPECT_EQ(withTable.leaves, (std::vector<uint32_t>{0}));
    linked.mpBuilder->mpLeafBoxes = nullptr;
    Recorder withoutTable;
    linked.query(&corner, &withoutTable, Recorder::cb(), nullptr, 0);
    EXPECT_EQ(withoutTable.leaves, (std::vector<uint32_t>{0, 1}));

    // A box touching a leaf only at a corner reaches it.
    KxGeomAABB face({4, 4, 4}, {4.5f, 4.5f, 4.5f});
    cBVHCollision four;
    ASSERT_TRUE(loadTree(four, fourWideBlock(mixedFourWide())));
    Recorder faceHits;
    four.query(&face, &faceHits, Recorder::cb(), nullptr, 0);
    EXPECT_EQ(sorted(faceHits.leaves), (std::set<uint32_t>{3, 4}));
}

TEST_F(BVHCollisionTest, SegmentAndVerticalRayEdgeCases)
{
    cBVHCollision four;
    ASSERT_TRUE(loadTree(four, fourWideBlock(mixedFourWide())));
    struct Case {
        const char* name;
        KxGeometry* shape;
        std::set<uint32_t> leaves;
    };
    KxGeomLineSegment point, graze;
    point.mLineSegment = {{0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}};
    graze.mLineSegment = {{-1, 1, 0.5f}, {0.5f, 1, 0.5f}}; // along x on the top face of leaf 0
    KxGeomRayY down, up, onFace;
    down.mRayY = {0.5f, -1, 0.5f, -1};
    up.mRayY = {0.5f, -1, 0.5f, 1};
    onFace.mRayY = {1, 9, 1, -1}; // x and z on the shared faces of leaves 0 and 1
    const Case cases[] = {
        {"point segment", &point, {0}}, {"grazing segment", &graze, {0}}, {"down from below", &down, {}},
        {"up from below", &up, {0}},    {"on a face", &onFace, {0, 1}},
    };
    for (const Case& c : cases) {
        Recorder r;
        four.query(c.shape, &r, Recorder::cb(), nullptr, 0);
        EXPECT_EQ(sorted(r.leaves), c.leaves) << c.name;
    }
}

TEST_F(BVHCollisionTest, BlockReaderRefusesBadBlocks)
{
    const TreeShape shape = balancedTwo();
    const Bytes good = twoChildBlock(shape);
    struct Case {
        const char* name;
        std::function<void(Bytes&)> change;
    };
    // Offsets: header 64 bytes, node n at 64 + 80 n, children at +64, flags +68.
    const Case cases[] = {
        {"magic", [](Bytes& b) { b.data[0] ^= 1; }},
        {"version", [](Bytes& b) { b.putU32(4, cBVHCollision::kVersion + 1); }},
        {"count beyond stream", [](Bytes& b) { b.putU32(48, 4); }},
        {"truncated node", [](Bytes& b) { b.data.resize(b.data.size() - 1); }},
        {"truncated header", [](Bytes& b) { b.data.resize(40); }},
        {"child number beyond N", [](Bytes& b) { b.putU16(64 + 64 + 2, 3); }},
        {"node reached twice", [](Bytes& b) { b.putU16(64 + 64 + 2, 1); }},
        {"cycle to the root",
         [](Bytes& b) {
             b.putU16(64 + 80 + 64, 0);
             b.data[64 + 80 + 68] = 1 | 8;
         }},
    };
    cBVHCollision tree;
    ASSERT_TRUE(loadTree(tree, good));
    for (const Case& c : cases) {
        Bytes b = good;
        c.change(b);
        EXPECT_FALSE(loadTree(tree, b)) << c.name;
        EXPECT_EQ(tree.mNodeNum, 0u) << c.name;
        EXPECT_EQ(tree.mpNodes2, nullptr) << c.name;
    }
    // A node format other than 1 or 2 is refused with an empty header.
    for (const uint32_t format : {0u, 3u, 7u}) {
        Bytes unknown;
        blockHeader(unknown, format, cube(0, 1), 0);
        ASSERT_TRUE(loadTree(tree, good));
        EXPECT_FALSE(loadTree(tree, unknown)) << format;
        EXPECT_EQ(tree.mKind, 0u) << format;
        EXPECT_EQ(tree.mRootBox.max[0], 0.0f) << format;
        EXPECT_EQ(tree.mNodeNum, 0u) << format;
        EXPECT_EQ(tree.mpNodes2, nullptr) << format;
    }
}

TEST_F(BVHCollisionTest, TreesWhoseWalkOverflowsAStackAreRefused)
{
    // A chain whose every node pushes an empty node, then the next link:
    // a chain of L links needs L stack entries.
    const auto chain = [](uint32_t links) {
        TreeShape t;
        t.root = cube(0, 1);
        t.nodes.resize(2 * links - 1);
        // Link i is node 2i, its empty node 2i + 1.
        for (uint32_t i = 0; i + 1 < links; ++i)
            t.nodes[2 * i].children = {{true, 2 * i + 1, cube(0, 1)}, {true, 2 * i + 2, cube(0, 1)}};
        return t;
    };
    cBVHCollision tree;
    EXPECT_TRUE(loadTree(tree, twoChildBlock(chain(cBVHCollision::kStackSize))));
    KxGeomAABB all({-1, -1, -1}, {2, 2, 2});
    Recorder r;
    EXPECT_EQ(tree.query(&all, &r, Recorder::cb(), nullptr, 0), 0);
    EXPECT_FALSE(loadTree(tree, twoChildBlock(chain(cBVHCollision::kStackSize + 1))));
}

// The collision system makes the stack table and frees it: without it a
// query answers nothing.
TEST(BVHCollisionStacks, LiveWithTheCollisionSystem)
{
    cBVHCollision tree;
    ASSERT_TRUE(loadTree(tree, twoChildBlock(balancedTwo())));
    KxGeomAABB all({-1, -1, -1}, {20, 20, 20});
    {
        sResource resources;
        sCollision system;
        Recorder r;
        EXPECT_EQ(tree.query(&all, &r, Recorder::cb(), nullptr, 0), 1);
        EXPECT_EQ(r.leaves.size(), 4u);
    }
    Recorder r;
    EXPECT_EQ(tree.query(&all, &r, Recorder::cb(), nullptr, 0), 0);
    EXPECT_TRUE(r.leaves.empty());
}
