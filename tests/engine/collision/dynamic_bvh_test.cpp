#include "engine/math/collision_util/dynamic_bvh.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <functional>
#include <memory>
#include <random>
#include <set>
#include <vector>

#include "engine/math/collision/obb_overlap.h"
#include "engine/math/collision/overlap_box_sphere.h"
#include "engine/math/collision/overlap_capsule.h"
#include "engine/math/geometry/geom_aabb.h"
#include "engine/math/geometry/geom_capsule.h"
#include "engine/math/geometry/geom_cylinder.h"
#include "engine/math/geometry/geom_line_segment.h"
#include "engine/math/geometry/geom_obb.h"
#include "engine/math/geometry/geom_ray.h"
#include "engine/math/geometry/geom_ray_y.h"
#include "engine/math/geometry/geom_sphere.h"

namespace {

using Node = cDynamicBVHCollision::Node;

// Collects the user pointers the callback sees; answers each one's value
// from a table (1 by default).
struct Collector {
    std::vector<void*> seen;
    std::function<int32_t(void*)> answer = [](void*) { return 1; };

    static int32_t callback(void* context, const KxGeometry*, void* leafUser, void*)
    {
        auto* self = static_cast<Collector*>(context);
        self->seen.push_back(leafUser);
        return self->answer(leafUser);
    }
};

void* tag(uintptr_t i)
{
    return reinterpret_cast<void*>(i);
}

KxGeomAABB boxShape(const KxVector3& min, const KxVector3& max)
{
    KxGeomAABB box;
    box.mAABB = {min, max};
    return box;
}

std::set<void*> queryAll(const cDynamicBVHCollision& tree, const KxGeometry& shape)
{
    Collector c;
    tree.query(&shape, &c, &Collector::callback, nullptr);
    return {c.seen.begin(), c.seen.end()};
}

// Every internal node holds its children exactly (their union), links both
// ways and has two children; answers the leaves.
std::vector<const Node*> checkTree(const cDynamicBVHCollision& tree, bool exactBoxes)
{
    std::vector<const Node*> leaves;
    if (!tree.getRoot())
        return leaves;
    EXPECT_EQ(tree.getRoot()->mpParent, nullptr);
    std::vector<const Node*> pending{tree.getRoot()};
    while (!pending.empty()) {
        const Node* n = pending.back();
        pending.pop_back();
        EXPECT_EQ(n->mAABB.minpos.w, 0.0f);
        EXPECT_EQ(n->mAABB.maxpos.w, 0.0f);
        if (n->isLeaf()) {
            leaves.push_back(n);
            continue;
        }
        const Node* a = n->mpChild[0];
        const Node* b = n->mpChild[1];
        EXPECT_NE(a, nullptr);
        EXPECT_EQ(a->mpParent, n);
        EXPECT_EQ(b->mpParent, n);
        for (int axis = 0; axis < 3; ++axis) {
            const float lo = std::min(a->mAABB.minpos[axis], b->mAABB.minpos[axis]);
            const float hi = std::max(a->mAABB.maxpos[axis], b->mAABB.maxpos[axis]);
            if (exactBoxes) {
                EXPECT_EQ(n->mAABB.minpos[axis], lo);
                EXPECT_EQ(n->mAABB.maxpos[axis], hi);
            } else {
                EXPECT_LE(n->mAABB.minpos[axis], lo);
                EXPECT_GE(n->mAABB.maxpos[axis], hi);
            }
        }
        pending.push_back(a);
        pending.push_back(b);
    }
    return leaves;
}

TEST(DynamicBVH, FirstLeavesAndTheDescent)
{
    cDynamicBVHCollision tree;
    EXPECT_FALSE(tree.hasNodes());
    EXPECT_EQ(tree.mUpdateBackNum, -1);
    Node* a = tree.insertLeaf({0, 0, 0}, {1, 1, 1}, tag(1));
    EXPECT_EQ(tree.getRoot(), a);
    EXPECT_EQ(a->getUserData(), tag(1));
    Node* b = tree.insertLeaf({4, 0, 0}, {5, 1, 1}, tag(2));
    Node* root = tree.getRoot();
    ASSERT_FALSE(root->isLeaf());
    EXPECT_EQ(root->mpChild[0], a);
    EXPECT_EQ(root->mpChild[1], b);
    EXPECT_EQ(root->mAABB.maxpos.x, 5.0f);

    // Equally far from both children: child 0.
    Node* c = tree.insertLeaf({2, 0, 0}, {3, 1, 1}, tag(3));
    EXPECT_EQ(c->mpParent->mpChild[0], a);
    EXPECT_EQ(c->mpParent->mpChild[1], c);
    EXPECT_EQ(tree.mLeafNum, 3u);
    checkTree(tree, true);
}

TEST(DynamicBVH, Removal)
{
    cDynamicBVHCollision tree;
    Node* a = tree.insertLeaf({0, 0, 0}, {1, 1, 1}, tag(1));
    tree.removeLeaf(a, true);
    EXPECT_FALSE(tree.hasNodes());
    EXPECT_EQ(tree.mLeafNum, 0u);

    a = tree.insertLeaf({0, 0, 0}, {1, 1, 1}, tag(1));
    Node* b = tree.insertLeaf({4, 0, 0}, {5, 1, 1}, tag(2));
    tree.removeLeaf(a, false);
    EXPECT_EQ(tree.getRoot(), b);
    EXPECT_EQ(b->mpParent, nullptr);
    // Kept without recycling: box and user pointer stay, it can come back.
    EXPECT_EQ(a->getUserData(), tag(1));
    EXPECT_EQ(a->mAABB.maxpos.x, 1.0f);
    tree.removeLeaf(nullptr, true);
    EXPECT_EQ(tree.mLeafNum, 0u) << "decremented even for a null leaf";
    tree.removeLeaf(b, true);
    EXPECT_EQ(tree.mLeafNum, 0xFFFFFFFFu);
    delete a;
}

TEST(DynamicBVH, UpdateKeepsTheHandle)
{
    for (int32_t mode : {0, 1, 2}) {
        cDynamicBVHCollision tree;
        std::vector<Node*> leaves;
        for (int i = 0; i < 8; ++i)
            leaves.push_back(tree.insertLeaf({float(i), 0, 0}, {float(i) + 1, 1, 1}, tag(i + 1)));
        const KxAABB before = tree.getRoot()->mAABB;
        tree.updateLeaf(leaves[3], {3, 0, 0}, {4, 1, 1}, mode);
        EXPECT_EQ(tree.getRoot()->mAABB.maxpos.x, before.maxpos.x) << "unchanged box: nothing happens";
        tree.updateLeaf(leaves[3], {20, 0, 0}, {21, 1, 1}, mode);
        EXPECT_EQ(leaves[3]->getUserData(), tag(4)) << mode;
        EXPECT_EQ(leaves[3]->mAABB.maxpos.x, 21.0f) << mode;
        EXPECT_EQ(tree.getRoot()->mAABB.maxpos.x, 21.0f) << mode;
        EXPECT_EQ(tree.mLeafNum, 8u) << mode;
        EXPECT_EQ(checkTree(tree, mode != 1).size(), 8u) << mode;
        EXPECT_EQ(queryAll(tree, boxShape({20.5f, 0, 0}, {30, 1, 1})), std::set<void*>{tag(4)}) << mode;
    }
}

TEST(DynamicBVH, QueryShapes)
{
    cDynamicBVHCollision tree;
    tree.insertLeaf({0, 0, 0}, {1, 1, 1}, tag(1));
    tree.insertLeaf({3, 0, 0}, {4, 1, 1}, tag(2));
    tree.insertLeaf({0, 3, 0}, {1, 4, 1}, tag(3));

    KxGeomRayY down;
    down.mRayY = {0.5f, 2.0f, 0.5f, -1.0f};
    KxGeomRayY up;
    up.mRayY = {0.5f, 2.0f, 0.5f, 1.0f};
    KxGeomSphere sphere(KxSphere{3.5f, 0.5f, 0.5f, 0.2f});
    KxGeomLineSegment segment;
    segment.mLineSegment = {{0.5f, -1, 0.5f}, {0.5f, 5, 0.5f}};
    KxGeomCylinder cylinder;
    struct Case {
        const char* what;
        const KxGeometry* shape;
        std::set<void*> expected;
    };
    const KxGeomAABB touching = boxShape({1, 1, 1}, {2, 2, 2});
    const KxGeomAABB apart = boxShape({1.5f, 1.5f, 1.5f}, {2, 2, 2});
    const Case cases[] = {
        {"a box touching a corner", &touching, {tag(1)}},
        {"a box in the gap", &apart, {}},
        {"vertical ray down", &down, {tag(1)}},
        {"vertical ray up", &up, {tag(3)}},
        {"sphere", &sphere, {tag(2)}},
        {"segment", &segment, {tag(1), tag(3)}},
        {"an unsupported kind", &cylinder, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(queryAll(tree, *c.shape), c.expected) << c.what;

    // The box handed to the callback is a copy with zero fourth floats.
    KxGeomAABB queryBox = boxShape({0, 0, 0}, {9, 9, 9});
    queryBox.mAABB.minpos.w = 5.0f;
    struct Seen {
        static int32_t callback(void* context, const KxGeometry* shape, void*, void*)
        {
            *static_cast<float*>(context) = static_cast<const KxGeomAABB*>(shape)->mAABB.minpos.w;
            return 0;
        }
    };
    float w = -1;
    tree.query(&queryBox, &w, &Seen::callback, nullptr);
    EXPECT_EQ(w, 0.0f);
}

TEST(DynamicBVH, FirstHitStopsAndAllHitsOrs)
{
    cDynamicBVHCollision tree;
    for (uintptr_t i = 1; i <= 6; ++i)
        tree.insertLeaf({float(i), 0, 0}, {float(i) + 0.5f, 1, 1}, tag(i));
    const KxGeomAABB all = boxShape({-10, -10, -10}, {10, 10, 10});
    Collector c;
    c.answer = [](void* p) { return int32_t(1) << reinterpret_cast<uintptr_t>(p); };
    EXPECT_EQ(tree.query(&all, &c, &Collector::callback, nullptr), 0x7E);
    EXPECT_EQ(c.seen.size(), 6u);

    Collector first;
    first.answer = [](void* p) { return reinterpret_cast<uintptr_t>(p) >= 3 ? 7 : 0; };
    const int32_t hit = tree.query(&all, &first, &Collector::callback, nullptr, true);
    EXPECT_EQ(hit, 7);
    EXPECT_GE(reinterpret_cast<uintptr_t>(first.seen.back()), 3u);
    EXPECT_EQ(std::count_if(first.seen.begin(), first.seen.end(),
                            [](void* p) { return reinterpret_cast<uintptr_t>(p) >= 3; }),
              1);

    Collector recursive;
    EXPECT_EQ(tree.queryWorkerStack(&all, &recursive, &Collector::callback, nullptr, false, 20), 1);
    EXPECT_EQ(recursive.seen.size(), 6u);
}

TEST(DynamicBVH, NestingDeeperThanTheStackLevelsAnswersZero)
{
    cDynamicBVHCollision tree;
    tree.insertLeaf({0, 0, 0}, {1, 1, 1}, tag(1));
    struct Nest {
        const cDynamicBVHCollision* tree;
        const KxGeomAABB* box;
        int depth = 0;
        std::vector<int32_t> results;
        static int32_t callback(void* context, const KxGeometry*, void*, void*)
        {
            auto* self = static_cast<Nest*>(context);
            if (++self->depth <= 4)
                self->results.push_back(self->tree->query(self->box, self, &Nest::callback, nullptr, false, 5));
            return 1;
        }
    };
    const KxGeomAABB box = boxShape({0, 0, 0}, {1, 1, 1});
    Nest nest{&tree, &box, 0, {}};
    EXPECT_EQ(tree.query(&box, &nest, &Nest::callback, nullptr, false, 5), 1);
    // Levels 2 and 3 run; the fourth nested query is refused.
    EXPECT_EQ(nest.results, (std::vector<int32_t>{0, 1, 1}));
    // The slot is usable again afterwards.
    Collector c;
    EXPECT_EQ(tree.query(&box, &c, &Collector::callback, nullptr, false, 5), 1);
}

TEST(DynamicBVH, ReservedNodes)
{
    cDynamicBVHCollision tree;
    ASSERT_TRUE(tree.reserveNodes(5));
    Node* a = tree.insertLeaf({0, 0, 0}, {1, 1, 1}, tag(1));
    tree.insertLeaf({2, 0, 0}, {3, 1, 1}, tag(2));
    EXPECT_EQ(tree.getReservedFreeNum(), 2u);
    EXPECT_FALSE(tree.reserveNodes(10)) << "reserved nodes in use";
    EXPECT_EQ(tree.getReservedNum(), 5u);
    tree.insertLeaf({4, 0, 0}, {5, 1, 1}, tag(3));
    tree.insertLeaf({6, 0, 0}, {7, 1, 1}, tag(4));
    EXPECT_EQ(tree.getReservedFreeNum(), 0u) << "the block went first";
    tree.removeLeaf(a, true);
    EXPECT_EQ(tree.getReservedFreeNum(), 2u) << "a and its parent came from the block";
    tree.clear();
    EXPECT_EQ(tree.getReservedFreeNum(), 5u);
    EXPECT_EQ(tree.getRecycledNum(), 0u);
    EXPECT_TRUE(tree.reserveNodes(10));
    EXPECT_EQ(tree.getReservedFreeNum(), 10u);

    tree.releaseSpareNodes();
    EXPECT_EQ(tree.getReservedNum(), 0u);
    Node* b = tree.insertLeaf({0, 0, 0}, {1, 1, 1}, tag(1));
    tree.insertLeaf({2, 0, 0}, {3, 1, 1}, tag(2));
    tree.removeLeaf(b, true);
    EXPECT_EQ(tree.getRecycledNum(), 2u);
    tree.releaseSpareNodes();
    EXPECT_EQ(tree.getRecycledNum(), 0u);
}

TEST(DynamicBVH, TranslateKeepsTheShape)
{
    cDynamicBVHCollision tree;
    for (int i = 0; i < 5; ++i)
        tree.insertLeaf({float(i), 0, 0}, {float(i) + 1, 1, 1}, tag(i + 1));
    const Node* left = tree.getRoot()->mpChild[0];
    tree.translate({1, 2, 3});
    EXPECT_EQ(tree.getRoot()->mpChild[0], left);
    EXPECT_EQ(tree.getRoot()->mAABB.minpos.x, 1.0f);
    EXPECT_EQ(tree.getRoot()->mAABB.maxpos.z, 4.0f);
    checkTree(tree, true);
}

// Random inserts, removes, updates in every mode and clears, with the
// invariants checked and every query shape compared against testing each
// live leaf by itself.
TEST(DynamicBVH, RandomSequencesMatchBruteForce)
{
    std::mt19937 rng(1234);
    std::uniform_real_distribution<float> pos(-50, 50);
    std::uniform_real_distribution<float> size(0.1f, 6);
    auto randomBox = [&](KxVector3& min, KxVector3& max) {
        min = {pos(rng), pos(rng), pos(rng)};
        max = {min.x + size(rng), min.y + size(rng), min.z + size(rng)};
    };
    for (int run = 0; run < 6; ++run) {
        cDynamicBVHCollision tree;
        if (run % 2) {
            ASSERT_TRUE(tree.reserveNodes(40));
        }
        struct Live {
            Node* node;
            KxAABB box;
        };
        std::vector<Live> live;
        uintptr_t next = 1;
        for (int step = 0; step < 400; ++step) {
            const int op = int(rng() % 100);
            KxVector3 min, max;
            if (op < 45 || live.empty()) {
                randomBox(min, max);
                live.push_back({tree.insertLeaf(min, max, tag(next++)), {min, max}});
            } else if (op < 65) {
                const size_t i = rng() % live.size();
                tree.removeLeaf(live[i].node, true);
                live.erase(live.begin() + long(i));
            } else if (op < 98) {
                Live& l = live[rng() % live.size()];
                randomBox(min, max);
                const int32_t mode = int32_t(rng() % 3);
                tree.updateLeaf(l.node, min, max, mode);
                l.box = {min, max};
            } else {
                tree.clear();
                live.clear();
            }
            const auto leaves = checkTree(tree, false);
            ASSERT_EQ(leaves.size(), live.size());
            ASSERT_EQ(tree.mLeafNum, live.size());

            if (step % 8)
                continue;
            KxVector3 a, b;
            randomBox(a, b);
            const KxGeomAABB box = boxShape(a, b * 3.0f);
            KxGeomSphere sphere(KxSphere{a.x, a.y, a.z, size(rng) * 2});
            KxGeomCapsule capsule;
            capsule.mCapsule = {a, b + KxVector3(10, 0, 0), 2.0f};
            KxGeomLineSegment segment;
            segment.mLineSegment = {a, KxVector3(pos(rng), pos(rng), pos(rng))};
            KxGeomRay ray;
            ray.mRay = {a, KxVector3(1, 0.2f, -0.3f).getNormalized()};
            KxGeomOBB obb;
            obb.mOBB.coord.setEulerTranslation({0.3f, 0.5f, 0.1f}, a);
            obb.mOBB.extent = {8, 3, 5};
            KxGeomRayY rayY;
            rayY.mRayY = {a.x, a.y, a.z, (step % 16) ? -1.0f : 1.0f};

            struct Shape {
                const KxGeometry* shape;
                std::function<bool(const KxAABB&)> test;
            };
            const Shape shapes[] = {
                {&box,
                 [&](const KxAABB& l) {
                     const KxAABB& q = box.mAABB;
                     return !(l.maxpos.x < q.minpos.x || q.maxpos.x < l.minpos.x || l.maxpos.y < q.minpos.y ||
                              q.maxpos.y < l.minpos.y || l.maxpos.z < q.minpos.z || q.maxpos.z < l.minpos.z);
                 }},
                {&sphere, [&](const KxAABB& l) { return KxCollision::testAABBSphere(l, sphere.mSphere); }},
                {&capsule, [&](const KxAABB& l) { return KxCollision::testCapsuleAABB(capsule.mCapsule, l); }},
                {&segment, [&](const KxAABB& l) { return KxCollision::testAABBSegment(l, segment.mLineSegment); }},
                {&ray, [&](const KxAABB& l) { return KxCollision::testAABBRay(l, ray.mRay); }},
                {&obb, [&](const KxAABB& l) { return KxCollision::testOBBAABB(obb.mOBB, l); }},
                {&rayY,
                 [&](const KxAABB& l) {
                     const KxRayY& r = rayY.mRayY;
                     return l.minpos.x <= r.x && r.x <= l.maxpos.x && l.minpos.z <= r.z && r.z <= l.maxpos.z &&
                            (r.dir < 0 ? l.minpos.y <= r.y : r.y <= l.maxpos.y);
                 }},
            };
            for (const Shape& s : shapes) {
                std::set<void*> expected;
                for (const Live& l : live) {
                    if (s.test(l.box))
                        expected.insert(l.node->getUserData());
                }
                ASSERT_EQ(queryAll(tree, *s.shape), expected) << "shape " << s.shape->getType() << " step " << step;
                Collector recursive;
                tree.queryWorkerStack(s.shape, &recursive, &Collector::callback, nullptr, false, 30);
                ASSERT_EQ(std::set<void*>(recursive.seen.begin(), recursive.seen.end()), expected);
            }
        }
    }
}

} // namespace
