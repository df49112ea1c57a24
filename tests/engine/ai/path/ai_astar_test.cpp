#include "engine/ai/path/ai_astar.h"

#include <gtest/gtest.h>

#include <functional>
#include <queue>
#include <string>
#include <vector>

#include "tests/engine/ai/path/grid_graph.h"

namespace {

// A graph written as a list of links between named nodes "A", "B"...; each
// node's object is its name character.
class HandGraph {
public:
    struct Edge {
        char from;
        char to;
        float cost;
    };

    HandGraph(cAIAStar& search, int nodeCount, std::vector<Edge> edges) : mEdges(std::move(edges))
    {
        for (int i = 0; i < nodeCount; ++i)
            mNames.push_back(char('A' + i));
        search.setNodeNum(uint32_t(nodeCount));
        for (int i = 0; i < nodeCount; ++i)
            search.setNode(&mNames[size_t(i)], uint32_t(i));
        search.buildNodeLinks(&HandGraph::links, this);
    }

    static char name(void* object) { return object ? *static_cast<char*>(object) : '-'; }

private:
    static bool links(void* user, void* object, uint32_t* iterator, uint32_t* target, float* cost, uint32_t* data)
    {
        auto* self = static_cast<HandGraph*>(user);
        const char from = name(object);
        uint32_t seen = 0;
        for (const Edge& e : self->mEdges) {
            if (e.from != from || seen++ < *iterator)
                continue;
            *target = uint32_t(e.to - 'A');
            *cost = e.cost;
            *data = uint32_t(e.from) << 8 | uint32_t(e.to);
            ++*iterator;
            return true;
        }
        return false;
    }

    std::vector<Edge> mEdges;
    std::vector<char> mNames;
};

std::string pathNames(const cAIAStar& search)
{
    std::string names;
    for (uint32_t i = 0; i < search.getPathNum(); ++i)
        names += HandGraph::name(search.getNodeObject(i, true));
    return names;
}

// The open/closed state of every node, as letters: '.' unvisited, 'o'
// open, 'x' closed.
std::string states(const cAIAStar& search)
{
    std::string s;
    for (uint32_t i = 0; i < search.getNodeNum(); ++i)
        s += ".ox"[search.getState(i)];
    return s;
}

TEST(AIAStar, SmallGraphWorkedByHand)
{
    cAIAStar search;
    HandGraph graph(search, 5,
                    {{'A', 'B', 1}, {'A', 'C', 4}, {'B', 'C', 2}, {'B', 'D', 5}, {'C', 'D', 1}, {'D', 'E', 3}});
    // Not reversed: from the second node to the first.
    ASSERT_TRUE(search.startSearch(search.getNode(4), search.getNode(0), cAIAStar::MODE_ALL, false));
    const struct {
        uint32_t result;
        const char* states;
        const char* why;
    } steps[] = {
        {8, "xoo..", "A opens B (100) and C (400)"},
        {8, "xxoo.", "B improves C to 3 and opens D (600)"},
        {8, "xxxo.", "C improves D to 4"},
        {8, "xxxxo", "D opens E (700)"},
        {2, ".....", "E is the goal"},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.why);
        EXPECT_EQ(search.searchStep(), s.result);
        EXPECT_EQ(search.mSearchResult, s.result);
        EXPECT_EQ(states(search), s.states);
    }
    EXPECT_EQ(pathNames(search), "EDCBA");
    EXPECT_FLOAT_EQ(search.getPathCost(), 7.0f);
    EXPECT_EQ(search.getNodeObject(0, false), search.getNode(4));
    EXPECT_EQ(search.getNodeObject(5, true), nullptr);
    // Each element keeps the user word of the link that reached it.
    ASSERT_NE(search.getPath()[0].mpLinkData, nullptr);
    EXPECT_EQ(*search.getPath()[0].mpLinkData, uint32_t('D') << 8 | 'E');
    EXPECT_EQ(search.getPath()[4].mpLinkData, nullptr);

    // Reversed: from the first node to the second.
    ASSERT_TRUE(search.startSearch(search.getNode(0), search.getNode(4), cAIAStar::MODE_ALL, true));
    EXPECT_EQ(search.getPathNum(), 0u);
    search.runAll();
    EXPECT_EQ(search.mSearchResult, uint32_t(cAIAStar::RESULT_FOUND));
    EXPECT_EQ(pathNames(search), "EDCBA");
}

TEST(AIAStar, OpenListOrderIsFixedByKeysAndArrival)
{
    cAIAStar search;
    // Equal keys: B and C (both 100) are expanded in the order they opened.
    HandGraph ties(search, 5, {{'A', 'B', 1}, {'A', 'C', 1}, {'B', 'E', 5}, {'C', 'E', 5}});
    ASSERT_TRUE(search.startSearch(search.getNode(4), search.getNode(0), cAIAStar::MODE_ALL, false));
    search.searchStep();
    search.searchStep();
    EXPECT_EQ(states(search), "xxo.o");

    // An improved entry keeps its place: P (500) is improved to 400 behind
    // T (450), so T is expanded first.
    cAIAStar kept;
    HandGraph improve(kept, 5, {{'A', 'B', 5}, {'A', 'C', 3}, {'A', 'D', 4.5f}, {'C', 'B', 1}});
    ASSERT_TRUE(kept.startSearch(kept.getNode(4), kept.getNode(0), cAIAStar::MODE_ALL, false));
    kept.searchStep(); // A
    kept.searchStep(); // C improves B
    EXPECT_EQ(states(kept), "xoxo.");
    kept.searchStep();
    EXPECT_EQ(states(kept), "xoxx.");
}

TEST(AIAStar, EdgeCases)
{
    const struct {
        const char* name;
        std::vector<HandGraph::Edge> edges;
        int start;
        int goal;
        float securityCost;
        std::vector<uint32_t> results;
        const char* path;
    } cases[] = {
        {"start is the goal", {{'A', 'B', 1}}, 0, 0, 200, {2}, "A"},
        {"no path: every reachable node closed first", {{'A', 'B', 1}, {'B', 'C', 1}}, 0, 4, 200, {8, 8, 8, 16}, ""},
        {"a disabled only link is never followed", {{'A', 'B', 1}, {'B', 'E', 1}}, 0, 4, 200, {8, 8, 16}, ""},
        {"the estimate beyond the security cost gives up", {{'A', 'B', 1}, {'B', 'E', 1}}, 0, 4, 2.5f, {8, 48, 16}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        cAIAStar search;
        HandGraph graph(search, 5, c.edges);
        search.mSecurityCost = c.securityCost;
        if (std::string(c.name).find("disabled") != std::string::npos)
            search.getNode(1)->mpLink->mbEnable = 0;
        // A constant estimate of 3 from every node but the goal.
        static char sGoalName;
        sGoalName = char('A' + c.goal);
        search.mHeuristic = {&sGoalName,
                             [](void*, void*, void* node) { return HandGraph::name(node) == sGoalName ? 0.0f : 3.0f; }};
        ASSERT_TRUE(search.startSearch(search.getNode(uint32_t(c.goal)), search.getNode(uint32_t(c.start)),
                                       cAIAStar::MODE_ALL, false));
        std::vector<uint32_t> results;
        for (size_t i = 0; i < c.results.size(); ++i)
            results.push_back(search.searchStep());
        EXPECT_EQ(results, c.results);
        EXPECT_EQ(pathNames(search), c.path);
    }
}

TEST(AIAStar, FiltersCallbacksAndRefusedStarts)
{
    cAIAStar search;
    HandGraph graph(search, 4, {{'A', 'B', 1}, {'A', 'C', 1}, {'B', 'D', 1}, {'C', 'D', 5}});
    auto path = [&](int goal, int start) {
        EXPECT_TRUE(search.startSearch(search.getNode(uint32_t(goal)), search.getNode(uint32_t(start)),
                                       cAIAStar::MODE_ALL, false));
        search.runAll();
        return pathNames(search);
    };
    EXPECT_EQ(path(3, 0), "DBA");
    // The link filter sees (neighbour, current): refusing B reroutes.
    static int sUser;
    search.mLinkFilter = {&sUser, [](void*, void* neighbour, void*) { return HandGraph::name(neighbour) != 'B'; }};
    EXPECT_EQ(path(3, 0), "DCA");
    search.mLinkFilter = {};
    // The link-index filter refuses A's first link (to B).
    search.mLinkIndexFilter = {
        &sUser, [](void*, void* current, uint32_t link) { return !(HandGraph::name(current) == 'A' && link == 0); }};
    EXPECT_EQ(path(3, 0), "DCA");
    search.mLinkIndexFilter = {};
    // The cost callback can make reaching B dear.
    search.mCostCallback = {&sUser, [](void*, void* node, float* cost) {
                                if (HandGraph::name(node) == 'B')
                                    *cost += 10.0f;
                            }};
    EXPECT_EQ(path(3, 0), "DCA");
    EXPECT_FLOAT_EQ(search.getPathCost(), 6.0f);
    search.mCostCallback = {};

    // Restricted: every node closed but those the initialiser reopens.
    search.mRestrictInit = {&sUser, [](void*, uint8_t* states, cAIAStar::PathNode* old, uint32_t count) {
                                EXPECT_EQ(count, 3u);
                                EXPECT_NE(old, nullptr);
                                states[0] = states[1] = states[3] = 0;
                            }};
    ASSERT_TRUE(search.startSearch(search.getNode(3), search.getNode(0), cAIAStar::MODE_RESTRICTED, false));
    search.runAll();
    EXPECT_EQ(pathNames(search), "DBA");

    // Refused starts: a missing node, an index outside the arrays.
    EXPECT_FALSE(search.startSearch(nullptr, search.getNode(0), cAIAStar::MODE_ALL, false));
    EXPECT_FALSE(search.startSearch(search.getNode(0), nullptr, cAIAStar::MODE_ALL, false));
    search.mIndexBase = 2;
    EXPECT_FALSE(search.startSearch(search.getNode(3), search.getNode(0), cAIAStar::MODE_ALL, false));
    search.mIndexBase = 0;
}

TEST(AIAStar, KeysSaturate)
{
    const struct {
        float cost;
        uint32_t key;
    } cases[] = {{0.0f, 0},           {1.234f, 123},
                 {-5.0f, 0},          {10000000.0f, 1000000000u},
                 {1e30f, UINT32_MAX}, {std::nanf(""), UINT32_MAX}};
    for (const auto& c : cases)
        EXPECT_EQ(cAIAStar::makeKey(c.cost), c.key) << c.cost;
}

// Builder mends: a target outside the array gives a link without target
// (kept, never followed); a pool stops at its size and the search walks
// only the links a list has.
TEST(AIAStar, BuildersKeepBadTargetsAndStopAtThePool)
{
    cAIAStar search;
    HandGraph graph(search, 3, {{'A', 'Z', 1}, {'A', 'B', 1}, {'B', 'C', 1}});
    cAIGraph::Node* a = search.getNode(0);
    ASSERT_EQ(a->mNumberOfLink, 2);
    EXPECT_EQ(a->mpLink->mpTarget, nullptr);
    EXPECT_EQ(a->mpLink->mpNext->mpTarget, search.getNode(1));
    ASSERT_TRUE(search.startSearch(search.getNode(2), a, cAIAStar::MODE_ALL, false));
    search.runAll();
    EXPECT_EQ(pathNames(search), "CBA");

    cAIAStar pooled;
    pooled.setNodeLinkPool(2);
    HandGraph small(pooled, 3, {{'A', 'B', 1}, {'A', 'C', 1}, {'B', 'C', 1}});
    EXPECT_EQ(pooled.getNode(0)->mNumberOfLink, 2);
    EXPECT_EQ(pooled.getNode(0)->mbOwnLink, 0);
    // B's link did not fit; its count still says one.
    EXPECT_EQ(pooled.getNode(1)->mNumberOfLink, 1);
    EXPECT_EQ(pooled.getNode(1)->mpLink, nullptr);
    ASSERT_TRUE(pooled.startSearch(pooled.getNode(2), pooled.getNode(1), cAIAStar::MODE_ALL, false));
    pooled.runAll();
    EXPECT_EQ(pooled.mSearchResult, uint32_t(cAIAStar::RESULT_NO_PATH));

    // Links added and removed by hand.
    cAIGraph::Link extra{nullptr, 1.0f, nullptr, 0, 1, 0, 0};
    cAIGraph::Node* b = search.getNode(1);
    search.appendLink(b, &extra);
    EXPECT_EQ(b->mNumberOfLink, 2);
    search.removeLink(b, &extra);
    search.removeLink(b, &extra);
    EXPECT_EQ(b->mNumberOfLink, 1);
    EXPECT_EQ(b->mpLink->mpNext, nullptr);
}

// Areas: a root with two children; the first child holds two more. The
// selector places the two nodes (objects: positions) in areas (objects:
// ranges).
TEST(AIAStar, AreaSearchDescendsToTheSmallestAreasHoldingBothNodes)
{
    struct Range {
        int lo;
        int hi;
    };
    static Range ranges[] = {{0, 100}, {0, 50}, {50, 100}, {0, 25}, {25, 50}};
    cAIAStar search;
    search.setAreaNum(5);
    for (uint32_t i = 0; i < 5; ++i)
        search.setArea(&ranges[i], i);
    // Child count and children of each area.
    static const int sChildren[5][3] = {{2, 1, 2}, {2, 3, 4}, {0}, {0}, {0}};
    static int sUser;
    search.buildLinks(
        nullptr,
        [](void*, void* object, uint32_t* it, uint32_t* target, float* cost, uint32_t*, bool neighbours) {
            const auto i = uint32_t(static_cast<Range*>(object) - ranges);
            if (neighbours) {
                // Siblings are neighbours both ways.
                static const int sNeighbour[5] = {-1, 2, 1, 4, 3};
                if (*it > 0 || sNeighbour[i] < 0)
                    return false;
                *target = uint32_t(sNeighbour[i]);
                *cost = 1.0f;
                ++*it;
                return true;
            }
            if (*it >= uint32_t(sChildren[i][0]))
                return false;
            *target = uint32_t(sChildren[i][1 + *it]);
            ++*it;
            return true;
        },
        nullptr, &sUser);
    EXPECT_EQ(search.getArea(0)->mNumberOfChildLink, 2);
    EXPECT_EQ(search.getArea(1)->mNumberOfLink, 1);
    search.mAreaSelector = {&sUser, [](void*, void* first, void* second, bool* inFirst, bool* inSecond, void* area) {
                                const auto* r = static_cast<Range*>(area);
                                const int f = *static_cast<int*>(first);
                                const int s = *static_cast<int*>(second);
                                *inFirst = f >= r->lo && f < r->hi;
                                *inSecond = s >= r->lo && s < r->hi;
                                return *inFirst && *inSecond;
                            }};

    const struct {
        int first;
        int second;
        const char* path; // areas by index, goal first
    } cases[] = {
        {10, 30, "34"}, // both in area 1: descend, then 3 and 4
        {10, 20, "3"},  // both in area 3, which has no children
        {10, 70, "12"}, // the root's children
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.first) + " " + std::to_string(c.second));
        int first = c.first;
        int second = c.second;
        cAIGraph::Node a;
        cAIGraph::Node b;
        a.mpObject = &first;
        b.mpObject = &second;
        ASSERT_TRUE(search.startAreaSearch(&a, &b, search.getArea(0)));
        search.runAll();
        std::string path;
        for (uint32_t i = 0; i < search.getPathNum(); ++i)
            path += char('0' + (static_cast<Range*>(search.getNodeObject(i, true)) - ranges));
        EXPECT_EQ(path, c.path);
    }
}

// Plain breadth-first distances (unit costs) as the oracle.
int bfsCost(const ai_test::GridGraph& grid, int start, int goal)
{
    std::vector<int> dist(size_t(grid.width() * grid.depth()), -1);
    std::queue<int> open;
    dist[size_t(start)] = 0;
    open.push(start);
    while (!open.empty()) {
        const int i = open.front();
        open.pop();
        grid.forEachNeighbour(i, [&](int t, float) {
            if (dist[size_t(t)] < 0) {
                dist[size_t(t)] = dist[size_t(i)] + 1;
                open.push(t);
            }
        });
    }
    return dist[size_t(goal)];
}

TEST(AIAStar, UnitGridCostsMatchBreadthFirstSearch)
{
    for (uint32_t seed = 1; seed <= 12; ++seed) {
        ai_test::GridGraph grid(int(8 + seed * 3), int(6 + seed * 2), false, 0.3, seed);
        cAIAStar search;
        search.mSecurityCost = 1e30f;
        grid.build(search);
        std::mt19937 random(seed * 77);
        for (int pair = 0; pair < 10; ++pair) {
            const int n = grid.width() * grid.depth();
            const int start = int(random() % uint32_t(n));
            const int goal = int(random() % uint32_t(n));
            ASSERT_TRUE(search.startSearch(search.getNode(uint32_t(goal)), search.getNode(uint32_t(start)),
                                           cAIAStar::MODE_ALL, false));
            uint32_t result = 0;
            while ((result = search.searchStep()) == cAIAStar::RESULT_SEARCHING) {}
            const int expected = bfsCost(grid, start, goal);
            SCOPED_TRACE("seed " + std::to_string(seed) + " pair " + std::to_string(pair));
            if (expected < 0) {
                EXPECT_EQ(result, uint32_t(cAIAStar::RESULT_NO_PATH));
                continue;
            }
            ASSERT_EQ(result, uint32_t(cAIAStar::RESULT_FOUND));
            EXPECT_EQ(search.getPathCost(), float(expected));
            ASSERT_EQ(search.getPathNum(), uint32_t(expected + 1));
            // Consecutive elements are neighbours, from the goal to the start.
            for (uint32_t i = 0; i + 1 < search.getPathNum(); ++i) {
                const auto* a = static_cast<const ai_test::GridGraph::Cell*>(search.getNodeObject(i, true));
                const auto* b = static_cast<const ai_test::GridGraph::Cell*>(search.getNodeObject(i + 1, true));
                EXPECT_EQ(std::abs(a->x - b->x) + std::abs(a->z - b->z), 1);
            }
        }
    }
}

TEST(AIAStar, SearchRunsAsABudgetedTask)
{
    ai_test::GridGraph grid(20, 20, true, 0.0, 1);
    cAIAStar search;
    grid.build(search);
    search.mHeuristic = {&grid, &ai_test::GridGraph::distance};
    ASSERT_TRUE(search.startSearch(search.getNode(399), search.getNode(0), cAIAStar::MODE_ALL, false));
    EXPECT_TRUE(search.run());
    EXPECT_EQ(search.mSearchResult, uint32_t(cAIAStar::RESULT_FOUND));
    EXPECT_EQ(search.getPathNum(), 20u);
    EXPECT_NEAR(search.getPathCost(), 19 * 1.41421356f, 1e-3f);
}

} // namespace
