#pragma once
// A grid of cells as a search graph, for the A* tests, the concurrency test
// and the benchmark: 4- or 8-connected, blocked cells without links,
// Euclidean link costs and an optional Euclidean heuristic.
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "engine/ai/path/ai_astar.h"

namespace ai_test {

class GridGraph {
public:
    struct Cell {
        int x;
        int z;
    };

    // A grid with each cell blocked with the given chance (seeded).
    GridGraph(int width, int depth, bool diagonal, double blockedChance, uint32_t seed)
        : mWidth(width), mDepth(depth), mDiagonal(diagonal), mBlocked(size_t(width) * size_t(depth), 0)
    {
        std::mt19937 random(seed);
        std::bernoulli_distribution blocked(blockedChance);
        for (auto& b : mBlocked)
            b = blocked(random) ? 1 : 0;
        mCells.reserve(mBlocked.size());
        for (int z = 0; z < depth; ++z)
            for (int x = 0; x < width; ++x)
                mCells.push_back({x, z});
    }

    int index(int x, int z) const { return z * mWidth + x; }
    bool isOpen(int x, int z) const
    {
        return x >= 0 && z >= 0 && x < mWidth && z < mDepth && !mBlocked[size_t(index(x, z))];
    }
    void setBlocked(int x, int z, bool blocked) { mBlocked[size_t(index(x, z))] = blocked ? 1 : 0; }
    int width() const { return mWidth; }
    int depth() const { return mDepth; }
    const Cell& cell(int i) const { return mCells[size_t(i)]; }

    // The graph's nodes stand for the cells; links to the open neighbours,
    // from a pool sized to them as the path-finding services build theirs.
    void build(cAIGraph& graph)
    {
        graph.setNodeNum(uint32_t(mCells.size()));
        uint32_t links = 0;
        for (uint32_t i = 0; i < mCells.size(); ++i) {
            graph.setNode(&mCells[i], i);
            forEachNeighbour(int(i), [&](int, float) { ++links; });
        }
        graph.setNodeLinkPool(links);
        graph.buildNodeLinks(&GridGraph::links, this);
    }

    // The searcher's heuristic: the straight-line distance.
    static float distance(void*, void* goal, void* node)
    {
        const auto* a = static_cast<const Cell*>(goal);
        const auto* b = static_cast<const Cell*>(node);
        return std::sqrt(float((a->x - b->x) * (a->x - b->x) + (a->z - b->z) * (a->z - b->z)));
    }

    // The neighbours of cell i that can be entered, with their costs.
    template <class Visit>
    void forEachNeighbour(int i, Visit&& visit) const
    {
        const Cell& c = mCells[size_t(i)];
        const int count = mDiagonal ? 8 : 4;
        for (int d = 0; d < count; ++d) {
            const int nx = c.x + kDirections[d][0];
            const int nz = c.z + kDirections[d][1];
            if (!isOpen(c.x, c.z) || !isOpen(nx, nz))
                continue;
            visit(index(nx, nz), d < 4 ? 1.0f : 1.41421356f);
        }
    }

private:
    // The iterator counts the links yielded so far.
    static bool links(void* user, void* object, uint32_t* iterator, uint32_t* target, float* cost, uint32_t* data)
    {
        const auto* self = static_cast<const GridGraph*>(user);
        const auto* c = static_cast<const Cell*>(object);
        uint32_t seen = 0;
        bool found = false;
        self->forEachNeighbour(self->index(c->x, c->z), [&](int t, float w) {
            if (found || seen++ < *iterator)
                return;
            found = true;
            *target = uint32_t(t);
            *cost = w;
            *data = uint32_t(t);
        });
        if (found)
            ++*iterator;
        return found;
    }

    static constexpr int kDirections[8][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {1, 1}, {1, -1}, {-1, 1}, {-1, -1}};

    int mWidth;
    int mDepth;
    bool mDiagonal;
    std::vector<uint8_t> mBlocked;
    std::vector<Cell> mCells;
};

} // namespace ai_test
