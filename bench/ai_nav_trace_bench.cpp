// A navigation trace's setRoute + runAll (cell lookup, area search,
// restricted cell search, string pulling) against a plain
// std::priority_queue A* over the same cell adjacency, link costs and
// heuristic (search only), on a triangle grid of 128 x 255 squares: 65280
// cells, the most that 16-bit cell numbers hold. The mesh and the service
// are built before timing.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <queue>
#include <set>
#include <vector>

#include "engine/ai/path/ai_nav_path_trace.h"
#include "tests/engine/ai/path/nav_trace_world.h"

namespace {

constexpr uint32_t kCols = 128;
constexpr uint32_t kRows = 255;
// Finest tree level: 64 x 64 cells.
constexpr uint32_t kLevels = 7;

struct Pair {
    KxVector3 start;
    KxVector3 end;
};
const Pair kPairs[] = {{{0.8f, 0, 0.2f}, {127.2f, 0, 254.8f}},
                       {{127.8f, 0, 0.2f}, {0.2f, 0, 254.8f}},
                       {{10.8f, 0, 128.2f}, {117.2f, 0, 128.8f}},
                       {{64.8f, 0, 3.2f}, {64.2f, 0, 250.8f}}};

uint32_t interleave(uint32_t x, uint32_t z)
{
    uint32_t code = 0;
    for (uint32_t b = 0; b < 16; ++b)
        code |= ((x >> b) & 1u) << (2 * b) | ((z >> b) & 1u) << (2 * b + 1);
    return code;
}

// The shared grid mesh with a deep tree: every cell listed in the finest
// tree cells its square touches.
kx::test::nav::NavMeshDesc benchMesh()
{
    kx::test::nav::NavMeshDesc m = kx::test::nav::gridMesh(kCols, kRows);
    m.depth = uint8_t(kLevels);
    const uint32_t resolution = 1u << (kLevels - 1);
    const uint32_t first = ((1u << (2 * (kLevels - 1))) - 1) / 3;
    m.cells.assign(first + resolution * resolution, {});
    auto cellOf = [&](float v, float size) { return std::min(uint32_t(v / size * float(resolution)), resolution - 1); };
    for (const kx::test::nav::NavNode& n : m.nodes) {
        const uint32_t square = uint32_t(n.index) / 2;
        const float x = float(square % kCols), z = float(square / kCols);
        std::set<uint32_t> cells;
        for (float dx : {0.0f, 1.0f})
            for (float dz : {0.0f, 1.0f})
                cells.insert(interleave(cellOf(x + dx, float(kCols)), cellOf(z + dz, float(kRows))));
        for (uint32_t c : cells)
            m.cells[first + c].push_back({uint32_t(n.index), 1});
    }
    return m;
}

ai_test::NavWorld& world()
{
    static ai_test::NavWorld* w = new ai_test::NavWorld(benchMesh());
    return *w;
}

// Plain A* over the service's cells: a binary heap with lazy deletion,
// the trace's costs (the links') and heuristic (0.01 x centre distance).
float baselineSearch(uint32_t start, uint32_t goal)
{
    const cAISvNavPathFinding& s = world().service;
    const uint32_t n = s.mNodeNum;
    std::vector<float> g(n, std::numeric_limits<float>::infinity());
    std::vector<uint8_t> closed(n, 0);
    auto h = [&](uint32_t i) { return (s.mpNode[i].mCenter - s.mpNode[goal].mCenter).length() * 0.01f; };
    using Entry = std::pair<float, uint32_t>;
    std::priority_queue<Entry, std::vector<Entry>, std::greater<>> open;
    g[start] = 0.0f;
    open.push({h(start), start});
    while (!open.empty()) {
        const uint32_t i = open.top().second;
        open.pop();
        if (closed[i])
            continue;
        if (i == goal)
            return g[i];
        closed[i] = 1;
        const cAISvPathFinding::Node& node = s.mpNode[i];
        for (uint32_t k = 0; k < node.mNumberOfLink; ++k) {
            const uint32_t t = uint32_t(node.mpLink[k].mTarget);
            const float ng = g[i] + node.mpLink[k].mCost;
            if (closed[t] || ng >= g[t])
                continue;
            g[t] = ng;
            open.push({ng + h(t), t});
        }
    }
    return -1.0f;
}

uint32_t cellAt(const KxVector3& p)
{
    const cAIGraph::Node* node = world().service.findNodeUnfiltered(false, &p, FLT_MAX, 70.0f, 0);
    if (!node) {
        std::fprintf(stderr, "no cell under (%g, %g)\n", double(p.x), double(p.z));
        std::abort();
    }
    return node->mID;
}

void BM_NavTraceSetRouteRunAll(benchmark::State& state)
{
    cAINavPathTrace trace;
    trace.mpService = &world().service;
    trace.mSecurityCost = 1e30f;
    size_t points = 0;
    for (const Pair& p : kPairs) {
        if (!trace.setRoute(&p.start, &p.end, 0))
            std::abort();
        trace.runAll();
        if (trace.getState() != cAIPathTrace::STATE_FOUND)
            std::abort();
        points += trace.getPointNum();
    }
    state.counters["points"] = double(points);
    for (auto _ : state)
        for (const Pair& p : kPairs) {
            trace.setRoute(&p.start, &p.end, 0);
            trace.runAll();
            benchmark::DoNotOptimize(trace.getPointNum());
        }
}
BENCHMARK(BM_NavTraceSetRouteRunAll)->Unit(benchmark::kMillisecond);

void BM_NavPriorityQueueAStar(benchmark::State& state)
{
    std::vector<std::pair<uint32_t, uint32_t>> cells;
    for (const Pair& p : kPairs) {
        cells.push_back({cellAt(p.start), cellAt(p.end)});
        if (baselineSearch(cells.back().first, cells.back().second) < 0.0f)
            std::abort();
    }
    for (auto _ : state)
        for (const auto& c : cells)
            benchmark::DoNotOptimize(baselineSearch(c.first, c.second));
}
BENCHMARK(BM_NavPriorityQueueAStar)->Unit(benchmark::kMillisecond);

} // namespace
