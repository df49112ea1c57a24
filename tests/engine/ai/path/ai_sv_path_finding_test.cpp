#include "engine/ai/path/ai_sv_path_finding.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <functional>

#include "engine/ai/path/ai_astar.h"
#include "engine/math/geometry/geom_ray.h"
#include "tests/engine/ai/path/path_grid_service.h"

using ai_test::PathGridService;

namespace {

::testing::AssertionResult samePoint(const KxVector3& a, const KxVector3& b)
{
    if (a.x == b.x && a.y == b.y && a.z == b.z)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") is not (" << b.x << ", "
                                         << b.y << ", " << b.z << ")";
}

struct FilterCase {
    const char* name;
    uint32_t excludeIndex;
    uint32_t excludeMask;
    uint32_t word0;
    uint32_t word1;
    uint32_t value;
    uint32_t index;
    uint32_t type;
    uint32_t mask;
    bool accepted;
};

TEST(AISvPathFinding, AttributeFilterTruthTable)
{
    const FilterCase cases[] = {
        {"no filter", 0, 0, 0x0, 0x0, 0, 0, 0, 0, true},
        {"value 0 accepts anything", 0, 0, 0x5, 0x5, 0, 1, 0, 0, true},
        {"index past the words accepts", 0, 0, 0x5, 0x5, 0x7, 2, 0, 0, true},
        {"type 0 equal", 0, 0, 0x6, 0, 0x6, 0, 0, 0, true},
        {"type 0 unequal", 0, 0, 0x6, 0, 0x2, 0, 0, 0, false},
        {"type 1 shares a bit", 0, 0, 0x6, 0, 0x2, 0, 1, 0, true},
        {"type 1 shares none", 0, 0, 0x6, 0, 0x1, 0, 1, 0, false},
        {"type 2 shares none", 0, 0, 0x6, 0, 0x1, 0, 2, 0, true},
        {"type 2 shares a bit", 0, 0, 0x6, 0, 0x2, 0, 2, 0, false},
        {"type 3 unequal", 0, 0, 0x6, 0, 0x2, 0, 3, 0, true},
        {"type 3 equal", 0, 0, 0x6, 0, 0x6, 0, 3, 0, false},
        {"other type accepts", 0, 0, 0x6, 0, 0x1, 0, 9, 0, true},
        {"second word tested", 0, 0, 0x1, 0x8, 0x8, 1, 0, 0, true},
        {"mask missing the word skips the type test", 0, 0, 0x6, 0, 0x1, 0, 0, 0x8, true},
        {"mask sharing a bit keeps the type test", 0, 0, 0x6, 0, 0x1, 0, 0, 0x2, false},
        {"excluded", 1, 0x10, 0x0, 0x10, 0, 0, 0, 0, false},
        {"exclusion beats a passing filter", 1, 0x10, 0x6, 0x30, 0x6, 0, 0, 0, false},
        {"exclusion bit absent", 1, 0x10, 0x0, 0x20, 0, 0, 0, 0, true},
        {"exclusion index past the words", 2, 0x10, 0x10, 0x10, 0, 0, 0, 0, true},
    };
    PathGridService service(2);
    for (const FilterCase& c : cases) {
        SCOPED_TRACE(c.name);
        service.mExcludeAttributeIndex = c.excludeIndex;
        service.mExcludeAttributeMask = c.excludeMask;
        service.attribute(0, 0) = c.word0;
        service.attribute(0, 1) = c.word1;
        EXPECT_EQ(service.filterNode(&service.mpNode[0], c.value, c.index, c.type, c.mask), c.accepted);
    }
}

TEST(AISvPathFinding, WorldOffsetMovesByDeltaOnlyFromTheZeroOrigin)
{
    PathGridService service(2);
    const KxVector3 zero{};
    const KxVector3 delta{1.0f, 2.0f, 3.0f};
    service.moveWorldOffset(&delta, &zero);
    service.moveWorldOffset(&delta, &zero);
    EXPECT_TRUE(samePoint(service.mWorldOffset, (KxVector3{2.0f, 4.0f, 6.0f})));
    const KxVector3 origin{0.0f, 0.0f, -5.0f};
    service.moveWorldOffset(&delta, &origin);
    EXPECT_TRUE(samePoint(service.mWorldOffset, origin));

    // Returned positions carry the offset only for world callers of an
    // offset-enabled service.
    KxVector3 pos;
    const cAIGraph::Node* node = service.mpGraph->getNode(service.index(1, 1));
    EXPECT_TRUE(samePoint(*service.getNodePosition(&pos, node, true), (KxVector3{10.0f, 0.0f, 10.0f})));
    service.mEnableWorldOffset = true;
    EXPECT_TRUE(samePoint(*service.getNodePosition(&pos, node, true), (KxVector3{10.0f, 0.0f, 5.0f})));
    EXPECT_TRUE(samePoint(*service.getNodePosition(&pos, node, false), (KxVector3{10.0f, 0.0f, 10.0f})));
    EXPECT_TRUE(samePoint(*service.getNodePosition(&pos, nullptr, true), KxVector3{}));

    // A world-space shape at the offset position marks the stored node.
    const KxGeomSphere sphere(KxVector3{10.0f, 0.0f, 5.0f}, 1.0f);
    service.markRegionSphere(true, &sphere, 0, 0x1, true, nullptr);
    EXPECT_EQ(service.marked(0, 0x1), (std::set<uint32_t>{service.index(1, 1)}));
}

// A rotation taking x onto z, then a move of 20 along x: the box moves by
// the translation only, the other forms by the whole matrix.
KxMatrix44 turnAndMove()
{
    return KxMatrix44({0, 0, 1, 0}, {0, 1, 0, 0}, {-1, 0, 0, 0}, {20, 0, 0, 1});
}

TEST(AISvPathFinding, RegionMarkingPlacesEachShapeFormByTheTransform)
{
    const KxMatrix44 transform = turnAndMove();
    KxMatrix44 frame;
    frame.setRow(3, {10, 0, 0, 1});
    const KxGeomAABB box(KxVector3{9, -1, -1}, KxVector3{11, 1, 1});
    const KxGeomSphere sphere(KxVector3{10, 0, 0}, 1.0f);
    const KxGeomCapsule capsule(KxVector3{10, 0, 0}, KxVector3{10, 0, 10}, 1.0f);
    const KxGeomOBB obb(frame, KxVector3{1, 1, 1});
    struct Case {
        const char* name;
        std::function<void(PathGridService&, bool set)> mark;
        std::set<std::pair<uint32_t, uint32_t>> cells;
    };
    const Case cases[] = {
        {"box",
         [&](PathGridService& s, bool set) { s.markRegionAABB(false, &box, 1, 0x4, set, &transform); },
         {{3, 0}}},
        {"sphere",
         [&](PathGridService& s, bool set) { s.markRegionSphere(false, &sphere, 1, 0x4, set, &transform); },
         {{2, 1}}},
        {"capsule",
         [&](PathGridService& s, bool set) { s.markRegionCapsule(false, &capsule, 1, 0x4, set, &transform); },
         {{2, 1}, {1, 1}}},
        {"oriented box",
         [&](PathGridService& s, bool set) { s.markRegionOBB(false, &obb, 1, 0x4, set, &transform); },
         {{2, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PathGridService service(5);
        std::set<uint32_t> expected;
        for (const auto& [x, z] : c.cells)
            expected.insert(service.index(x, z));
        for (uint32_t i = 0; i < 25; ++i)
            service.attribute(i, 1) = 0x3;
        c.mark(service, true);
        EXPECT_EQ(service.marked(1, 0x4), expected);
        EXPECT_EQ(service.marked(1, 0x3).size(), 25u) << "other bits stay";
        c.mark(service, false);
        EXPECT_TRUE(service.marked(1, 0x4).empty());
        EXPECT_EQ(service.marked(1, 0x3).size(), 25u);
    }
}

TEST(AISvPathFinding, RegionMarkingSkipsWordsPastTheNodeAndEmptyRegions)
{
    PathGridService service(3);
    const KxGeomAABB all(KxVector3{-1, -1, -1}, KxVector3{100, 1, 100});
    service.markRegionAABB(false, &all, 2, 0xFF, true, nullptr);
    EXPECT_TRUE(service.marked(0, ~0u).empty());
    EXPECT_TRUE(service.marked(1, ~0u).empty());

    const KxGeomAABB away(KxVector3{500, -1, 500}, KxVector3{600, 1, 600});
    service.markRegionAABB(false, &away, 0, 0xFF, true, nullptr);
    EXPECT_TRUE(service.marked(0, ~0u).empty());
}

TEST(AISvPathFinding, CountedLinkSwitchingNeedsAsManySwitchOnsAsOffs)
{
    const KxGeomSphere sphere(KxVector3{10, 0, 10}, 1.0f);
    PathGridService service(3);
    const uint32_t centre = service.index(1, 1);
    const std::set<uint32_t> centreOnly{centre};

    // Uncounted: the last switch wins.
    service.enableLinksInSphere(false, &sphere, false, nullptr);
    service.enableLinksInSphere(false, &sphere, false, nullptr);
    EXPECT_EQ(service.blocked(), centreOnly);
    service.enableLinksInSphere(false, &sphere, true, nullptr);
    EXPECT_TRUE(service.blocked().empty());

    service.mbCountedLinkSwitch = 1;
    service.enableLinksInSphere(false, &sphere, true, nullptr);
    EXPECT_TRUE(service.blocked().empty()) << "on with no switch-off outstanding";
    service.enableLinksInSphere(false, &sphere, false, nullptr);
    service.enableLinksInSphere(false, &sphere, false, nullptr);
    service.enableLinksInSphere(false, &sphere, true, nullptr);
    EXPECT_EQ(service.blocked(), centreOnly);
    service.enableLinksInSphere(false, &sphere, true, nullptr);
    EXPECT_TRUE(service.blocked().empty());
}

// Runs a search over the service's graph to its end.
uint32_t searchAcross(PathGridService& service, uint32_t from, uint32_t to)
{
    cAIAStar search;
    search.setNodeNum(service.mpGraph->getNodeNum());
    if (!search.startSearch(service.mpGraph->getNode(from), service.mpGraph->getNode(to), cAIAStar::MODE_ALL, false))
        return 0;
    uint32_t result = 8;
    for (int guard = 0; result == 8 && guard < 1000; ++guard)
        result = search.searchStep();
    return result;
}

TEST(AISvPathFinding, SearchSkipsLinksSwitchedOffByARegion)
{
    // Switching off the links leaving the middle column of a 3 x 3 grid
    // leaves no way from the left column to the right one.
    PathGridService service(3);
    const KxGeomAABB column(KxVector3{9, -1, -1}, KxVector3{11, 1, 21});
    const uint32_t left = service.index(0, 1), right = service.index(2, 1);
    ASSERT_EQ(searchAcross(service, left, right), 2u);
    service.enableLinksInAABB(false, &column, false, nullptr);
    EXPECT_EQ(searchAcross(service, left, right), 16u);
    service.enableLinksInAABB(false, &column, true, nullptr);
    EXPECT_EQ(searchAcross(service, left, right), 2u);
}

TEST(AISvPathFinding, GatherNodesInShapeBroadAndPrecise)
{
    PathGridService service(4);
    // Its box holds the four nodes around it; its body only (10, 10).
    const KxGeomSphere sphere(KxVector3{14, 0, 14}, 7.0f);
    KxArray roughly;
    service.gatherNodesInShape(false, &roughly, &sphere, false);
    EXPECT_EQ(roughly.getLength(), 4u);
    KxArray exactly;
    service.gatherNodesInShape(false, &exactly, &sphere, true);
    ASSERT_EQ(exactly.getLength(), 1u);
    EXPECT_EQ(static_cast<cAIGraph::Node*>(exactly.get(0))->mID, service.index(1, 1));

    const KxGeomRay ray;
    KxArray none;
    service.gatherNodesInShape(false, &none, &ray, true);
    EXPECT_EQ(none.getLength(), 0u);
}

TEST(AISvPathFinding, RemoveTransformKeepsTheOthersInOrder)
{
    PathGridService service(2);
    service.mNumberOfTransform = 3;
    service.mpTransform = nAI::newArray<KxMatrix44>(cAISvPathFinding::DTI(), 3);
    for (int i = 0; i < 3; ++i)
        service.mpTransform[i].m[3][0] = float(i);
    service.mCurrentTransform = 2;

    service.removeTransform(3);
    EXPECT_EQ(service.mNumberOfTransform, 3u) << "an index past the list changes nothing";
    service.removeTransform(1);
    ASSERT_EQ(service.mNumberOfTransform, 2u);
    EXPECT_EQ(service.mpTransform[0].m[3][0], 0.0f);
    EXPECT_EQ(service.mpTransform[1].m[3][0], 2.0f);
    EXPECT_EQ(service.mCurrentTransform, 2u);
    service.removeTransform(0);
    service.removeTransform(0);
    EXPECT_EQ(service.mNumberOfTransform, 0u);
    EXPECT_EQ(service.mpTransform, nullptr);
    service.removeTransform(0);
}

TEST(AISvPathFinding, BaseQueriesFindNothingAndLinkCallbackWalksTheLinks)
{
    PathGridService service(2);
    const KxVector3 pos{};
    EXPECT_EQ(service.findNodeAt(&pos, false), nullptr);
    uint32_t it = 0;
    int32_t target = -1;
    float cost = 0.0f;
    std::set<int32_t> targets;
    while (service.getNodeLink(&service.mpNode[0], &it, &target, &cost, nullptr))
        targets.insert(target);
    EXPECT_EQ(targets, (std::set<int32_t>{1, 2}));
    EXPECT_EQ(it, 2u);
}

} // namespace
