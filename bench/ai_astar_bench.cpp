// The incremental A* (cAIAStar::runAll, one node per step through the
// task's job) against a plain std::priority_queue A* written here, on the
// same 256 x 256 8-connected grid with blocked cells, Euclidean link costs
// and the Euclidean heuristic, over fixed start/goal pairs. Graphs are built
// before timing.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <queue>
#include <vector>

#include "engine/ai/path/ai_astar.h"
#include "tests/engine/ai/path/grid_graph.h"

namespace {

constexpr int kSide = 256;
constexpr int kPairs[][4] = {
    {0, 0, 255, 255}, {0, 255, 255, 0}, {10, 128, 245, 128}, {128, 5, 128, 250}, {40, 30, 220, 200}};

ai_test::GridGraph& grid()
{
    static ai_test::GridGraph* g = [] {
        auto* made = new ai_test::GridGraph(kSide, kSide, true, 0.25, 2024);
        for (const auto& p : kPairs) {
            made->setBlocked(p[0], p[1], false);
            made->setBlocked(p[2], p[3], false);
        }
        return made;
    }();
    return *g;
}

// The same graph as flat adjacency arrays for the baseline.
struct Adjacency {
    std::vector<int> first;
    std::vector<int> target;
    std::vector<float> cost;
};

const Adjacency& adjacency()
{
    static const Adjacency a = [] {
        Adjacency made;
        const ai_test::GridGraph& g = grid();
        for (int i = 0; i < kSide * kSide; ++i) {
            made.first.push_back(int(made.target.size()));
            g.forEachNeighbour(i, [&](int t, float c) {
                made.target.push_back(t);
                made.cost.push_back(c);
            });
        }
        made.first.push_back(int(made.target.size()));
        return made;
    }();
    return a;
}

float euclid(int a, int b)
{
    const float dx = float(a % kSide - b % kSide);
    const float dz = float(a / kSide - b / kSide);
    return std::sqrt(dx * dx + dz * dz);
}

// Plain A*: a binary heap with lazy deletion, g per node, closed flags.
float baselineSearch(int start, int goal)
{
    const Adjacency& a = adjacency();
    const size_t n = size_t(kSide) * kSide;
    std::vector<float> g(n, std::numeric_limits<float>::infinity());
    std::vector<int> parent(n, -1);
    std::vector<uint8_t> closed(n, 0);
    using Entry = std::pair<float, int>;
    std::priority_queue<Entry, std::vector<Entry>, std::greater<>> open;
    g[size_t(start)] = 0.0f;
    open.push({euclid(start, goal), start});
    while (!open.empty()) {
        const int i = open.top().second;
        open.pop();
        if (closed[size_t(i)])
            continue;
        if (i == goal)
            return g[size_t(i)];
        closed[size_t(i)] = 1;
        for (int k = a.first[size_t(i)]; k < a.first[size_t(i) + 1]; ++k) {
            const int t = a.target[size_t(k)];
            const float ng = g[size_t(i)] + a.cost[size_t(k)];
            if (closed[size_t(t)] || ng >= g[size_t(t)])
                continue;
            g[size_t(t)] = ng;
            parent[size_t(t)] = i;
            open.push({ng + euclid(t, goal), t});
        }
    }
    return -1.0f;
}

cAIAStar& engineSearch()
{
    static cAIAStar* search = [] {
        auto* made = new cAIAStar;
        made->mSecurityCost = 1e30f;
        grid().build(*made);
        made->mHeuristic = {&grid(), &ai_test::GridGraph::distance};
        return made;
    }();
    return *search;
}

float runEngine(int start, int goal)
{
    cAIAStar& search = engineSearch();
    if (!search.startSearch(search.getNode(uint32_t(goal)), search.getNode(uint32_t(start)), cAIAStar::MODE_ALL, false))
        return -1.0f;
    search.runAll();
    return search.mSearchResult == cAIAStar::RESULT_FOUND ? search.getPathCost() : -1.0f;
}

int cellIndex(int x, int z)
{
    return z * kSide + x;
}

// Both searches must find every pair before anything is timed. The
// baseline's paths are the shortest; the engine keeps an improved open
// entry where it stands and never reopens a closed node, so its paths may
// be a little longer: the summed costs are reported as counters.
void checkAgreement(benchmark::State& state, bool engine)
{
    float engineSum = 0.0f;
    float baseSum = 0.0f;
    for (const auto& p : kPairs) {
        const float e = runEngine(cellIndex(p[0], p[1]), cellIndex(p[2], p[3]));
        const float b = baselineSearch(cellIndex(p[0], p[1]), cellIndex(p[2], p[3]));
        if (e < 0.0f || b < 0.0f || e < b - 1e-2f) {
            std::fprintf(stderr, "searches disagree: %g vs %g\n", double(e), double(b));
            std::abort();
        }
        engineSum += e;
        baseSum += b;
    }
    state.counters["path_cost"] = engine ? engineSum : baseSum;
}

void BM_EngineAStar(benchmark::State& state)
{
    checkAgreement(state, true);
    for (auto _ : state)
        for (const auto& p : kPairs)
            benchmark::DoNotOptimize(runEngine(cellIndex(p[0], p[1]), cellIndex(p[2], p[3])));
}
BENCHMARK(BM_EngineAStar)->Unit(benchmark::kMillisecond);

void BM_PriorityQueueAStar(benchmark::State& state)
{
    checkAgreement(state, false);
    for (auto _ : state)
        for (const auto& p : kPairs)
            benchmark::DoNotOptimize(baselineSearch(cellIndex(p[0], p[1]), cellIndex(p[2], p[3])));
}
BENCHMARK(BM_PriorityQueueAStar)->Unit(benchmark::kMillisecond);

} // namespace
