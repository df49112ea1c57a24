// The dynamic box tree against Bullet's btDbvt and a brute-force loop on the
// same boxes: building by insertion, moving a tenth of the leaves a frame,
// and box queries.
#include <benchmark/benchmark.h>

#include <BulletCollision/BroadphaseCollision/btDbvt.h>

#include <cmath>
#include <random>
#include <vector>

#include "engine/math/collision_util/dynamic_bvh.h"
#include "engine/math/geometry/geom_aabb.h"

namespace {

struct Scene {
    std::vector<KxAABB> boxes;
    std::vector<KxAABB> moved;
    std::vector<KxAABB> queries;
};

KxAABB randomBox(std::mt19937& rng, float world, float size)
{
    std::uniform_real_distribution<float> pos(0, world);
    std::uniform_real_distribution<float> extent(0.5f, size);
    const KxVector3 min(pos(rng), pos(rng) * 0.2f, pos(rng));
    return {min, KxVector3(min.x + extent(rng), min.y + extent(rng), min.z + extent(rng))};
}

// n boxes in a world whose density stays the same for every n.
const Scene& scene(int64_t n)
{
    static std::vector<std::pair<int64_t, Scene>> cache;
    for (const auto& [count, s] : cache) {
        if (count == n)
            return s;
    }
    std::mt19937 rng{uint32_t(n)};
    const float world = 20.0f * std::cbrt(float(n));
    Scene s;
    for (int64_t i = 0; i < n; ++i) {
        s.boxes.push_back(randomBox(rng, world, 3));
        s.moved.push_back(randomBox(rng, world, 3));
    }
    for (int i = 0; i < 100; ++i)
        s.queries.push_back(randomBox(rng, world, 12));
    cache.emplace_back(n, std::move(s));
    return cache.back().second;
}

btDbvtVolume volumeOf(const KxAABB& b)
{
    return btDbvtVolume::FromMM(btVector3(b.minpos.x, b.minpos.y, b.minpos.z),
                                btVector3(b.maxpos.x, b.maxpos.y, b.maxpos.z));
}

int32_t countLeaf(void* context, const KxGeometry*, void*, void*)
{
    ++*static_cast<int64_t*>(context);
    return 1;
}

struct BulletCounter : btDbvt::ICollide {
    int64_t hits = 0;
    void Process(const btDbvtNode*) override { ++hits; }
};

bool overlap(const KxAABB& a, const KxAABB& b)
{
    return !(a.maxpos.x < b.minpos.x || b.maxpos.x < a.minpos.x || a.maxpos.y < b.minpos.y || b.maxpos.y < a.minpos.y ||
             a.maxpos.z < b.minpos.z || b.maxpos.z < a.minpos.z);
}

void Insert_Ours(benchmark::State& state)
{
    const Scene& s = scene(state.range(0));
    for (auto _ : state) {
        cDynamicBVHCollision tree;
        for (const KxAABB& b : s.boxes)
            tree.insertLeaf(b.minpos, b.maxpos, nullptr);
        benchmark::DoNotOptimize(tree.getRoot());
    }
}

void Insert_Bullet(benchmark::State& state)
{
    const Scene& s = scene(state.range(0));
    for (auto _ : state) {
        btDbvt tree;
        for (const KxAABB& b : s.boxes)
            tree.insert(volumeOf(b), nullptr);
        benchmark::DoNotOptimize(tree.m_root);
    }
}

// One frame: a tenth of the leaves (a different tenth each frame) swap
// between their two boxes.
void Move10_Ours(benchmark::State& state)
{
    const Scene& s = scene(state.range(0));
    cDynamicBVHCollision tree;
    std::vector<cDynamicBVHCollision::Node*> leaves;
    for (const KxAABB& b : s.boxes)
        leaves.push_back(tree.insertLeaf(b.minpos, b.maxpos, nullptr));
    size_t frame = 0;
    for (auto _ : state) {
        for (size_t i = frame % 10; i < leaves.size(); i += 10) {
            const KxAABB& b = (frame / 10) % 2 ? s.boxes[i] : s.moved[i];
            tree.updateLeaf(leaves[i], b.minpos, b.maxpos, 2);
        }
        ++frame;
    }
}

void Move10_Bullet(benchmark::State& state)
{
    const Scene& s = scene(state.range(0));
    btDbvt tree;
    std::vector<btDbvtNode*> leaves;
    for (const KxAABB& b : s.boxes)
        leaves.push_back(tree.insert(volumeOf(b), nullptr));
    size_t frame = 0;
    for (auto _ : state) {
        for (size_t i = frame % 10; i < leaves.size(); i += 10) {
            btDbvtVolume v = volumeOf((frame / 10) % 2 ? s.boxes[i] : s.moved[i]);
            tree.update(leaves[i], v);
        }
        ++frame;
    }
}

// 100 box queries over the built tree.
void Query_Ours(benchmark::State& state)
{
    const Scene& s = scene(state.range(0));
    cDynamicBVHCollision tree;
    for (const KxAABB& b : s.boxes)
        tree.insertLeaf(b.minpos, b.maxpos, nullptr);
    std::vector<KxGeomAABB> shapes;
    for (const KxAABB& q : s.queries)
        shapes.emplace_back(q.minpos, q.maxpos);
    for (auto _ : state) {
        int64_t hits = 0;
        for (const KxGeomAABB& q : shapes)
            tree.query(&q, &hits, &countLeaf, nullptr, false, 0);
        benchmark::DoNotOptimize(hits);
    }
}

void Query_Bullet(benchmark::State& state)
{
    const Scene& s = scene(state.range(0));
    btDbvt tree;
    for (const KxAABB& b : s.boxes)
        tree.insert(volumeOf(b), nullptr);
    for (auto _ : state) {
        BulletCounter counter;
        for (const KxAABB& q : s.queries)
            tree.collideTV(tree.m_root, volumeOf(q), counter);
        benchmark::DoNotOptimize(counter.hits);
    }
}

void Query_BruteForce(benchmark::State& state)
{
    const Scene& s = scene(state.range(0));
    for (auto _ : state) {
        int64_t hits = 0;
        for (const KxAABB& q : s.queries) {
            for (const KxAABB& b : s.boxes)
                hits += overlap(q, b) ? 1 : 0;
        }
        benchmark::DoNotOptimize(hits);
    }
}

} // namespace

BENCHMARK(Insert_Ours)->Arg(1000)->Arg(10000);
BENCHMARK(Insert_Bullet)->Arg(1000)->Arg(10000);
BENCHMARK(Move10_Ours)->Arg(1000)->Arg(10000);
BENCHMARK(Move10_Bullet)->Arg(1000)->Arg(10000);
BENCHMARK(Query_Ours)->Arg(1000)->Arg(10000);
BENCHMARK(Query_Bullet)->Arg(1000)->Arg(10000);
BENCHMARK(Query_BruteForce)->Arg(1000)->Arg(10000);
