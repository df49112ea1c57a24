// Box and segment queries of the static trees (four-wide and two-child
// blocks) against a brute-force loop and Bullet's btDbvt on the same leaf
// boxes. Leaf numbers are 16-bit, so the largest tree holds 60k leaves.
#include <benchmark/benchmark.h>

#include <BulletCollision/BroadphaseCollision/btDbvt.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "engine/collision/bvh_collision.h"
#include "engine/math/collision/overlap_box_sphere.h"
#include "engine/math/geometry/geom_aabb.h"
#include "engine/math/geometry/geom_line_segment.h"
#include "tests/engine/collision/static_mesh_writer.h"

namespace {

using static_mesh::Box;

struct Scene {
    std::vector<Box> boxes;
    std::vector<KxGeomAABB> queries;
    std::vector<KxGeomLineSegment> segments;
    cBVHCollision fourWide, twoChild;
    btDbvt bullet;
};

struct Counter : cLeafQueryContext {
    int64_t hits = 0;
    int32_t onLeaf(void*, uint32_t, void*)
    {
        ++hits;
        return 1;
    }
    static Callback cb() { return static_cast<Callback>(&Counter::onLeaf); }
};

struct BulletCounter : btDbvt::ICollide {
    int64_t hits = 0;
    void Process(const btDbvtNode*) override { ++hits; }
};

KxAABB aabb(const Box& b)
{
    return {{b.min[0], b.min[1], b.min[2]}, {b.max[0], b.max[1], b.max[2]}};
}

// n boxes at constant density, 100 query boxes and 100 segments.
Scene& scene(int64_t n)
{
    static std::vector<std::pair<int64_t, std::unique_ptr<Scene>>> cache;
    for (auto& [count, s] : cache)
        if (count == n)
            return *s;
    auto s = std::make_unique<Scene>();
    const float world = 20.0f * std::cbrt(float(n));
    s->boxes = static_mesh::randomBoxes(uint32_t(n), uint32_t(n), world, 3.0f);
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> pos(0, world), size(1, 12), reach(-25, 25);
    for (int i = 0; i < 100; ++i) {
        const KxVector3 a{pos(rng), pos(rng), pos(rng)};
        s->queries.emplace_back(a, a + KxVector3{size(rng), size(rng), size(rng)});
        KxGeomLineSegment seg;
        seg.mLineSegment = {a, a + KxVector3{reach(rng), reach(rng), reach(rng)}};
        s->segments.push_back(seg);
    }
    static_mesh::loadTree(s->fourWide, static_mesh::fourWideBlock(static_mesh::TreeShape::of(s->boxes, 4)));
    static_mesh::loadTree(s->twoChild, static_mesh::twoChildBlock(static_mesh::TreeShape::of(s->boxes, 2)));
    for (const Box& b : s->boxes)
        s->bullet.insert(
            btDbvtVolume::FromMM(btVector3(b.min[0], b.min[1], b.min[2]), btVector3(b.max[0], b.max[1], b.max[2])),
            nullptr);
    s->bullet.optimizeTopDown();
    cache.emplace_back(n, std::move(s));
    return *cache.back().second;
}

struct Stacks {
    Stacks() { cBVHCollision::createStacks(); }
};

void BoxQuery_FourWide(benchmark::State& state)
{
    static Stacks stacks;
    Scene& s = scene(state.range(0));
    for (auto _ : state) {
        Counter c;
        for (const KxGeomAABB& q : s.queries)
            s.fourWide.query(&q, &c, Counter::cb(), nullptr, 0);
        benchmark::DoNotOptimize(c.hits);
    }
}

void BoxQuery_TwoChild(benchmark::State& state)
{
    static Stacks stacks;
    Scene& s = scene(state.range(0));
    for (auto _ : state) {
        Counter c;
        for (const KxGeomAABB& q : s.queries)
            s.twoChild.query(&q, &c, Counter::cb(), nullptr, 0);
        benchmark::DoNotOptimize(c.hits);
    }
}

void BoxQuery_Bullet(benchmark::State& state)
{
    Scene& s = scene(state.range(0));
    for (auto _ : state) {
        BulletCounter c;
        for (const KxGeomAABB& q : s.queries) {
            const KxAABB& b = q.mAABB;
            s.bullet.collideTV(s.bullet.m_root,
                               btDbvtVolume::FromMM(btVector3(b.minpos.x, b.minpos.y, b.minpos.z),
                                                    btVector3(b.maxpos.x, b.maxpos.y, b.maxpos.z)),
                               c);
        }
        benchmark::DoNotOptimize(c.hits);
    }
}

void BoxQuery_BruteForce(benchmark::State& state)
{
    Scene& s = scene(state.range(0));
    for (auto _ : state) {
        int64_t hits = 0;
        for (const KxGeomAABB& q : s.queries) {
            const KxAABB& a = q.mAABB;
            for (const Box& b : s.boxes)
                hits += b.min[0] <= a.maxpos.x && a.minpos.x <= b.max[0] && b.min[1] <= a.maxpos.y &&
                        a.minpos.y <= b.max[1] && b.min[2] <= a.maxpos.z && a.minpos.z <= b.max[2];
        }
        benchmark::DoNotOptimize(hits);
    }
}

void SegmentQuery_FourWide(benchmark::State& state)
{
    static Stacks stacks;
    Scene& s = scene(state.range(0));
    for (auto _ : state) {
        Counter c;
        for (const KxGeomLineSegment& q : s.segments)
            s.fourWide.query(&q, &c, Counter::cb(), nullptr, 0);
        benchmark::DoNotOptimize(c.hits);
    }
}

void SegmentQuery_TwoChild(benchmark::State& state)
{
    static Stacks stacks;
    Scene& s = scene(state.range(0));
    for (auto _ : state) {
        Counter c;
        for (const KxGeomLineSegment& q : s.segments)
            s.twoChild.query(&q, &c, Counter::cb(), nullptr, 0);
        benchmark::DoNotOptimize(c.hits);
    }
}

void SegmentQuery_Bullet(benchmark::State& state)
{
    Scene& s = scene(state.range(0));
    for (auto _ : state) {
        BulletCounter c;
        for (const KxGeomLineSegment& q : s.segments) {
            const KxLineSegment& l = q.mLineSegment;
            btDbvt::rayTest(s.bullet.m_root, btVector3(l.p0.x, l.p0.y, l.p0.z), btVector3(l.p1.x, l.p1.y, l.p1.z), c);
        }
        benchmark::DoNotOptimize(c.hits);
    }
}

void SegmentQuery_BruteForce(benchmark::State& state)
{
    Scene& s = scene(state.range(0));
    for (auto _ : state) {
        int64_t hits = 0;
        for (const KxGeomLineSegment& q : s.segments)
            for (const Box& b : s.boxes)
                hits += KxCollision::testAABBSegment(aabb(b), q.mLineSegment);
        benchmark::DoNotOptimize(hits);
    }
}

} // namespace

BENCHMARK(BoxQuery_FourWide)->Arg(10000)->Arg(60000);
BENCHMARK(BoxQuery_TwoChild)->Arg(10000)->Arg(60000);
BENCHMARK(BoxQuery_Bullet)->Arg(10000)->Arg(60000);
BENCHMARK(BoxQuery_BruteForce)->Arg(10000)->Arg(60000);
BENCHMARK(SegmentQuery_FourWide)->Arg(10000)->Arg(60000);
BENCHMARK(SegmentQuery_TwoChild)->Arg(10000)->Arg(60000);
BENCHMARK(SegmentQuery_Bullet)->Arg(10000)->Arg(60000);
BENCHMARK(SegmentQuery_BruteForce)->Arg(10000)->Arg(60000);
