// Chain unit steps of 10 groups of 20 nodes (block and interleaved pass
// schedules, with and without model-shape collision) against a plain
// Verlet rope loop with square-root distance constraints on the same
// nodes: steps per second.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "engine/core/io/memory_stream.h"
#include "engine/model/chain_col_resource.h"
#include "tests/engine/model/chain_fixture.h"
#include "tests/fixtures/chain_writers.h"

namespace {

constexpr uint32_t kGroups = 10;
constexpr uint32_t kNodes = 20;

rChainCol* shapes()
{
    kx::test::CclWriter w;
    w.records.push_back({1, 0, rChainCol::KIND_SPHERE, {50.0f, -100.0f, 0.0f}, {}, 30.0f, {}});
    w.records.push_back({1, 1, rChainCol::KIND_CAPSULE, {0, -150, 10}, {200, -150, 10}, 8.0f, {}});
    std::vector<uint8_t> bytes = w.build();
    KxMemoryStream stream(bytes.data(), uint32_t(bytes.size()), KxMemoryStream::FLAG_READ);
    auto* res = new rChainCol;
    res->load(&stream);
    return res;
}

void chainSteps(benchmark::State& state)
{
    const bool interleaved = state.range(0) != 0;
    const bool modelCollision = state.range(1) != 0;
    kx::test::StrandModel model(kGroups, kNodes);
    uCnsTinyChain unit;
    rChainCol* res = shapes();
    if (modelCollision)
        unit.setModelColResource(res);
    kx::test::buildStrandChains(unit, model, kGroups, kNodes);
    unit.mAttr = uCnsTinyChain::ATTR_STEP_EVERY_FRAME | (interleaved ? uint32_t(uCnsTinyChain::ATTR_INTERLEAVED) : 0u);
    for (uint32_t g = 0; g < kGroups; ++g)
        unit.getGroup(g)->setAttrCollision(modelCollision ? uint32_t(uCnsTinyChain::COL_MODEL) : 0u);
    model.mDeltaTime = 1.0f;
    for (auto _ : state) {
        unit.move();
        unit.step();
        benchmark::DoNotOptimize(unit.getGroup(0)->node(kNodes - 1)->mMat.m[3][1]);
    }
    state.counters["steps/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    unit.setModelColResource(nullptr);
    res->release();
}
BENCHMARK(chainSteps)->ArgsProduct({{0, 1}, {0, 1}})->ArgNames({"interleaved", "model"});

// The baseline: the same nodes as ropes pinned at their first node, one
// Verlet step with gravity and damping, then one pass of distance
// constraints with a square root each.
void verletRope(benchmark::State& state)
{
    struct P {
        float x, y, z, px, py, pz;
    };
    std::vector<P> nodes(kGroups * kNodes);
    for (uint32_t g = 0; g < kGroups; ++g) {
        for (uint32_t i = 0; i < kNodes; ++i) {
            const float x = 20.0f * float(g), y = -10.0f * float(i);
            nodes[g * kNodes + i] = {x, y, 0.0f, x, y, 0.0f};
        }
    }
    const float h = 1.0f / 60.0f, gravity = -980.0f * h * h, keep = 0.98f, rest = 10.0f;
    for (auto _ : state) {
        for (uint32_t g = 0; g < kGroups; ++g) {
            P* rope = &nodes[g * kNodes];
            for (uint32_t i = 1; i < kNodes; ++i) {
                P& n = rope[i];
                const float vx = (n.x - n.px) * keep, vy = (n.y - n.py) * keep, vz = (n.z - n.pz) * keep;
                n.px = n.x, n.py = n.y, n.pz = n.z;
                n.x += vx, n.y += vy + gravity, n.z += vz;
            }
            for (uint32_t i = 1; i < kNodes; ++i) {
                P& a = rope[i - 1];
                P& b = rope[i];
                const float dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
                const float len = std::sqrt(dx * dx + dy * dy + dz * dz);
                if (len == 0.0f)
                    continue;
                const float k = (len - rest) / len * (i == 1 ? 1.0f : 0.5f);
                if (i > 1)
                    a.x += dx * k, a.y += dy * k, a.z += dz * k;
                b.x -= dx * k, b.y -= dy * k, b.z -= dz * k;
            }
        }
        benchmark::DoNotOptimize(nodes.back().y);
    }
    state.counters["steps/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(verletRope);

} // namespace
