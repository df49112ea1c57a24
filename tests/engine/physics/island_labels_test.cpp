#include "engine/physics/island_labels.h"

#include <map>
#include <numeric>
#include <random>
#include <vector>

#include <gtest/gtest.h>

namespace {

using nPhysics::IslandLabels;

// A plain union-find, the reference partition.
class UnionFind {
public:
    explicit UnionFind(uint32_t n) : mParent(n) { std::iota(mParent.begin(), mParent.end(), 0u); }
    uint32_t find(uint32_t x)
    {
        while (mParent[x] != x) {
            x = mParent[x] = mParent[mParent[x]];
        }
        return x;
    }
    void unite(uint32_t a, uint32_t b) { mParent[find(a)] = find(b); }

private:
    std::vector<uint32_t> mParent;
};

struct Labeller {
    std::vector<int32_t> labels;
    IslandLabels islands;

    Labeller(uint32_t movable, uint32_t extra) : labels(movable + extra, 7), islands(labels.data(), movable, extra) {}
    // The set of a body: the root of its label; -1 without one.
    int32_t setOf(uint32_t body) const
    {
        return labels[body] < 0 ? -1 : static_cast<int32_t>(islands.getRoot(static_cast<uint32_t>(labels[body])));
    }
};

TEST(IslandLabels, ConstructionClearsMovableAndExtraEntries)
{
    Labeller l(5, 3);
    for (const int32_t label : l.labels) {
        EXPECT_EQ(label, IslandLabels::kNoLabel);
    }
    EXPECT_EQ(l.islands.getIslandCount(), 0u);
    EXPECT_EQ(l.islands.getNextLabel(), 0u);
}

TEST(IslandLabels, FixedBodiesNeverConnectIslands)
{
    Labeller l(8, 4);
    l.islands.join(3, 10); // fixed second: nothing
    EXPECT_EQ(l.labels[3], IslandLabels::kNoLabel);
    l.islands.join(10, 3);
    l.islands.join(10, 5);
    EXPECT_GE(l.labels[3], 0);
    EXPECT_GE(l.labels[5], 0);
    EXPECT_EQ(l.labels[10], IslandLabels::kNoLabel);
    EXPECT_NE(l.setOf(3), l.setOf(5));
    EXPECT_EQ(l.islands.getIslandCount(), 2u);
}

TEST(IslandLabels, MergeKeepsTheSmallerRootAndCountsDown)
{
    Labeller l(8, 0);
    l.islands.join(0, 1); // label 0
    l.islands.join(2, 3); // label 1
    l.islands.join(1, 3);
    for (uint32_t b : {0u, 1u, 2u, 3u}) {
        EXPECT_EQ(l.setOf(b), 0);
    }
    EXPECT_EQ(l.islands.getIslandCount(), 1u);

    Labeller m(16, 0);
    for (uint32_t i = 0; i < 6; ++i) {
        m.islands.join(2 * i, 2 * i + 1); // labels 0-5
    }
    m.islands.join(10, 4); // roots 5 and 2
    EXPECT_EQ(m.setOf(10), 2);
    EXPECT_EQ(m.setOf(11), 2);
    EXPECT_EQ(m.islands.getIslandCount(), 5u);
}

// Random graphs: equal partitions while labels last, only coarser beyond.
TEST(IslandLabels, MatchesUnionFindOnRandomGraphs)
{
    struct Case {
        uint32_t movable;
        uint32_t extra;
        uint32_t edges;
        bool withinLabels; // fewer than 255 new sets can ever be made
    };
    for (const Case c : {Case{40, 5, 30, true}, Case{300, 10, 250, true}, Case{400, 20, 150, true},
                         Case{2000, 20, 1500, false}, Case{3000, 0, 3000, false}}) {
        for (unsigned seed = 1; seed <= 5; ++seed) {
            std::mt19937 rng(seed);
            Labeller l(c.movable, c.extra);
            UnionFind uf(c.movable);
            uint32_t newSets = 0;
            for (uint32_t e = 0; e < c.edges; ++e) {
                const uint32_t i = rng() % (c.movable + c.extra);
                const uint32_t j = rng() % (c.movable + c.extra);
                const bool bothFree = i < c.movable && j < c.movable && l.labels[i] < 0 && l.labels[j] < 0;
                const bool fixedFree = i >= c.movable && j < c.movable && l.labels[j] < 0;
                newSets += (bothFree || fixedFree) ? 1 : 0;
                l.islands.join(i, j);
                if (i < c.movable && j < c.movable) {
                    uf.unite(i, j);
                }
            }
            if (c.withinLabels && newSets >= IslandLabels::kLastLabel) {
                continue; // this draw ran out of labels after all
            }
            for (uint32_t e = c.movable; e < c.movable + c.extra; ++e) {
                ASSERT_EQ(l.labels[e], IslandLabels::kNoLabel);
            }
            std::map<uint32_t, int32_t> setOfRoot;
            for (uint32_t b = 0; b < c.movable; ++b) {
                const int32_t set = l.setOf(b);
                if (set < 0) {
                    continue;
                }
                // Connected bodies always share a set.
                const auto [it, inserted] = setOfRoot.emplace(uf.find(b), set);
                ASSERT_EQ(it->second, set) << "a connected group was split, body " << b;
            }
            if (newSets < IslandLabels::kLastLabel) {
                // And no two groups share one.
                std::map<int32_t, uint32_t> rootOfSet;
                for (const auto& [root, set] : setOfRoot) {
                    ASSERT_TRUE(rootOfSet.emplace(set, root).second) << "two groups share set " << set;
                }
                EXPECT_EQ(l.islands.getIslandCount(), setOfRoot.size());
            }
        }
    }
}

TEST(IslandLabels, LabelsRunOutAtTheLastOneAndItsSetIsKept)
{
    Labeller l(600, 0);
    for (uint32_t p = 0; p < 255; ++p) {
        l.islands.join(2 * p, 2 * p + 1);
    }
    EXPECT_EQ(l.islands.getIslandCount(), 255u);
    EXPECT_EQ(l.islands.getNextLabel(), 255u);
    l.islands.join(510, 511);
    l.islands.join(511, 0); // label 255's set joins set 0
    l.islands.join(512, 513);
    EXPECT_EQ(l.labels[512], 255);
    EXPECT_EQ(l.islands.getNextLabel(), 255u);
    // The later pair joined 255's existing set instead of cutting it from set 0.
    EXPECT_EQ(l.setOf(510), 0);
    EXPECT_EQ(l.setOf(512), 0);
    EXPECT_EQ(l.setOf(1), 0);
    EXPECT_EQ(l.islands.getIslandCount(), 254u);
}

} // namespace
