#include "engine/ai/path/ai_sv_open_field.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/property/property_list.h"
#include "engine/math/geometry/geom_aabb.h"
#include "tests/engine/ai/path/open_field_world.h"

namespace {

using ai_test::OpenFieldWorld;

class OpenField : public OpenFieldWorld {
protected:
    // The graph links of node i of a cell's graph, as (cell, node) targets.
    std::vector<std::pair<int, int>> linksOf(uint32_t cell, uint32_t node)
    {
        std::vector<std::pair<int, int>> out;
        const cAIGraph* graph = mpField->mpCell[cell].mpService->mpGraph;
        for (const cAIGraph::Link* l = graph->getNode(node)->mpLink; l; l = l->mpNext) {
            const cAIGraph* owner = l->mpTarget ? l->mpTarget->mpOwner : nullptr;
            out.push_back({owner ? int(cAISvOpenField::cellOfGraph(owner->mGraphIndex)) : -1,
                           l->mpTarget ? int(l->mpTarget->mID) : -1});
        }
        return out;
    }
};

using ai_test::kFieldBlocks;

TEST_F(OpenField, LoadsTheWholeWindowAndLinksItsCells)
{
    centreOn(2, 2);
    mpField->update();
    EXPECT_EQ(mpField->mCenterBlock, 12);
    EXPECT_EQ(windowBlocks(), (std::vector<uint32_t>{6, 7, 8, 11, 12, 13, 16, 17, 18}));
    ASSERT_TRUE(mpField->mLinked);
    EXPECT_EQ(mpField->mTotalNumberOfNode, 45u);
    for (uint32_t i = 0; i < 9; ++i) {
        SCOPED_TRACE(i);
        const cAISvWayPathFinding* service = mpField->mpCell[i].mpService;
        ASSERT_NE(service, nullptr);
        EXPECT_EQ(service->mbBuilt, 1u);
        EXPECT_EQ(service->mpGraph->mGraphIndex, i + mpField->mpCell[i].mBlock * 256u);
        // Numbered in the order of the service array.
        EXPECT_EQ(service->mpGraph->mIndexBase, uint32_t(service - mpField->mpWayPathFinding) * 5u);
    }
    // The centre cell's west point reaches the east point of the cell to its
    // left besides its own centre; a corner's west point has no neighbour.
    EXPECT_EQ(linksOf(4, 0), (std::vector<std::pair<int, int>>{{4, 4}, {3, 1}}));
    EXPECT_EQ(linksOf(4, 3), (std::vector<std::pair<int, int>>{{4, 4}, {7, 2}}));
    EXPECT_EQ(linksOf(0, 0), (std::vector<std::pair<int, int>>{{0, 4}}));
    // The bounds are the union of the cells.
    KxGeomAABB box;
    mpField->getBounds(&box);
    EXPECT_EQ(box.mAABB.minpos.x, 10.0f);
    EXPECT_EQ(box.mAABB.maxpos.z, 40.0f);
    // Nearest node over the cells, optionally only those whose bounds hold it.
    const KxVector3 p{21, 0, 26};
    const cAIGraph::Node* node = mpField->findNode(&p, 0, true);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->mID, 0u);
    EXPECT_EQ(cAISvOpenField::cellOfGraph(node->mpOwner->mGraphIndex), 4u);
    const KxVector3 outside{45, 0, 25};
    EXPECT_EQ(mpField->findNode(&outside, 0, true), nullptr);
    EXPECT_NE(mpField->findNode(&outside, 0, false), nullptr);
}

TEST_F(OpenField, ShiftsOneBlockInEveryDirectionOnceItsRequestsArrive)
{
    struct Case {
        int column, row;
        uint32_t direction;
        std::vector<uint32_t> requests;
    };
    const Case cases[] = {
        {1, 1, 0, {0, 1, 2, 5, 10}}, {2, 1, 1, {1, 2, 3}},
        {3, 1, 2, {2, 3, 4, 9, 14}}, {1, 2, 3, {5, 10, 15}},
        {3, 2, 5, {9, 14, 19}},      {1, 3, 6, {10, 15, 20, 21, 22}},
        {2, 3, 7, {21, 22, 23}},     {3, 3, 8, {14, 19, 22, 23, 24}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.direction);
        centreOn(2, 2);
        mpField->reset();
        mpField->mResetCount = 3;
        mpField->update();
        ASSERT_EQ(mpField->mCenterBlock, 12);
        centreOn(uint32_t(c.column), uint32_t(c.row));
        mpField->update();
        ASSERT_TRUE(mpField->mShiftPending);
        EXPECT_EQ(mpField->mPendingDirection, c.direction);
        const uint32_t center = uint32_t(c.row) * kFieldBlocks + uint32_t(c.column);
        EXPECT_EQ(mpField->mPendingBlock, int32_t(center));
        ASSERT_EQ(mpField->mNumberOfRequest, c.requests.size());
        for (uint32_t k = 0; k < c.requests.size(); ++k) {
            const uint32_t b = c.requests[k];
            const std::string name = "field\\b" + std::to_string(b / 5) + "_" + std::to_string(b % 5);
            ASSERT_NE(mpField->mpRequestWay[k], nullptr);
            EXPECT_STREQ(mpField->mpRequestWay[k]->getPath(), name.c_str()) << k;
        }
        // The window keeps its cells while the loads run.
        EXPECT_EQ(mpField->mCenterBlock, 12);
        ASSERT_TRUE(settle());
        EXPECT_EQ(mpField->mCenterBlock, int32_t(center));
        EXPECT_EQ(mpField->mResetCount, 0u);
        EXPECT_EQ(mpField->mNumberOfRequest, 0u);
        for (uint32_t i = 0; i < 9; ++i) {
            const uint32_t expected = center + (i / 3 - 1) * kFieldBlocks + (i % 3) - 1;
            EXPECT_EQ(mpField->mpCell[i].mBlock, expected) << i;
            const cAISvWayPathFinding* service = mpField->mpCell[i].mpService;
            ASSERT_NE(service, nullptr);
            ASSERT_EQ(service->mbBuilt, 1u) << i;
            EXPECT_EQ(service->mpGraph->mGraphIndex, i + expected * 256u);
            // The service holds the block's own way points.
            EXPECT_EQ(service->mpNode[4].mCenter.x, float(expected % 5) * 10.0f + 5.0f) << i;
        }
        EXPECT_EQ(linksOf(4, 0), (std::vector<std::pair<int, int>>{{4, 4}, {3, 1}}));
    }
}

TEST_F(OpenField, AShiftWaitsUntilEveryRequestIsLoadedOrFailed)
{
    removeBlock(2, 4);
    centreOn(2, 2);
    mpField->update();
    centreOn(2, 3);
    mpField->update();
    ASSERT_TRUE(mpField->mShiftPending);
    ASSERT_TRUE(waitIdle());
    // One request still waiting: nothing moves.
    cAISvPathFinding* before = mpField->mpCell[0].mpService;
    rAIWayPoint* first = mpField->mpRequestWay[0];
    ASSERT_NE(first, nullptr);
    const uint32_t state = first->getState();
    first->setState(0);
    mpField->update();
    EXPECT_TRUE(mpField->mShiftPending);
    EXPECT_EQ(mpField->mpCell[0].mpService, before);
    first->setState(state);
    mpField->update();
    EXPECT_FALSE(mpField->mShiftPending);
    EXPECT_EQ(mpField->mCenterBlock, 17);
    // The missing block's cell keeps a cleared service; links into it have
    // no target and nothing links out of it.
    const cAISvWayPathFinding* missing = mpField->mpCell[7].mpService;
    EXPECT_EQ(mpField->mpCell[7].mBlock, 22u);
    EXPECT_EQ(missing->mbBuilt, 0u);
    EXPECT_EQ(linksOf(4, 3), (std::vector<std::pair<int, int>>{{4, 4}}));
}

TEST_F(OpenField, AJumpResetsAndTheNextStepReloads)
{
    centreOn(1, 1);
    mpField->update();
    ASSERT_EQ(mpField->mCenterBlock, 6);
    centreOn(3, 3);
    mpField->update();
    EXPECT_EQ(mpField->mCenterBlock, -1);
    EXPECT_EQ(mpField->mResetCount, 1u);
    EXPECT_FALSE(mpField->mLinked);
    EXPECT_FALSE(mpField->hasBlock(6));
    for (uint32_t i = 0; i < 9; ++i)
        EXPECT_EQ(mpField->mpWayPathFinding[i].mbBuilt, 0u);
    mpField->update();
    EXPECT_EQ(mpField->mCenterBlock, 18);
    EXPECT_TRUE(mpField->hasBlock(24));
    EXPECT_EQ(mpField->mResetCount, 1u);
}

TEST_F(OpenField, CentreIsClampedAndLoadsKeepToTheRange)
{
    // The first row clamps to row 1: the window never shifts upwards.
    centreOn(2, 1);
    mpField->update();
    ASSERT_EQ(mpField->mCenterBlock, 7);
    centreOn(2, 0);
    mpField->update();
    EXPECT_FALSE(mpField->mShiftPending);
    EXPECT_EQ(mpField->mCenterBlock, 7);
    EXPECT_EQ(mpField->clampCenter(0), 6u);
    EXPECT_EQ(mpField->clampCenter(24), 18u);
    EXPECT_EQ(mpField->clampCenter(14), 13u);

    // Outside the range nothing loads; a centre outside the grid changes nothing.
    mpField->reset();
    mpField->mLimitRange = true;
    mpField->mRange = 1;
    mpField->mRangeColumn = 2;
    mpField->mRangeRow = 2;
    centreOn(3, 2);
    mpField->update();
    EXPECT_EQ(mpField->mCenterBlock, -1);
    centreOn(2, 2);
    mpField->update();
    EXPECT_EQ(mpField->mCenterBlock, 12);
    mUnit.moveTo({-5, 0, 20});
    mpField->update();
    EXPECT_EQ(mpField->mCenterBlock, 12);
    EXPECT_FALSE(mpField->mShiftPending);
    // A huge position saturates instead of overflowing the block number.
    mUnit.moveTo({3e30f, 0, -3e30f});
    mpField->update();
    EXPECT_EQ(mpField->mCenterBlock, 12);
    // A dying unit is forgotten.
    mUnit.setState(cUnit::STATE_DYING);
    mpField->update();
    EXPECT_EQ(mpField->mpCenterUnit, nullptr);
}

TEST_F(OpenField, LinkRecordsByPlaceAndNeighbours)
{
    struct Case {
        uint32_t division;
        uint32_t corner, edge, inner;
    };
    for (const Case& c : {Case{50, 495, 742, 988}, Case{1, 5, 7, 8}}) {
        KxPropertyList list;
        mpField->registerProperties(&list);
        KxProperty* division = list.find("Division");
        ASSERT_NE(division, nullptr);
        division->setU32(c.division);
        EXPECT_EQ(mpField->mDivision, c.division);
        EXPECT_EQ(mpField->mpCell[0].mNumberOfLink, c.corner);
        EXPECT_EQ(mpField->mpCell[1].mNumberOfLink, c.edge);
        EXPECT_EQ(mpField->mpCell[4].mNumberOfLink, c.inner);
        EXPECT_EQ(mpField->mpCell[4].mpLink[0].mbEnable, 1u);
    }
    // Outer links past a cell's records stay unlinked: without records
    // the cells keep their own links only.
    mpField->setDivision(0);
    EXPECT_EQ(mpField->mpCell[4].mNumberOfLink, 0u);
    centreOn(2, 2);
    mpField->update();
    EXPECT_EQ(linksOf(4, 3), (std::vector<std::pair<int, int>>{{4, 4}}));
    mpField->reset();
    mpField->setDivision(1);
    mpField->update();
    EXPECT_EQ(linksOf(4, 3), (std::vector<std::pair<int, int>>{{4, 4}, {7, 2}}));
    struct N {
        uint32_t cell, direction;
        int32_t expected;
    };
    const N neighbours[] = {{4, 0, 0},  {4, 8, 8}, {0, 0, -1}, {2, 2, -1}, {2, 5, -1}, {3, 3, -1},
                            {6, 7, -1}, {5, 6, 7}, {4, 4, -1}, {4, 9, -1}, {9, 1, -1}};
    for (const N& n : neighbours)
        EXPECT_EQ(mpField->getNeighbour(n.cell, n.direction), n.expected) << n.cell << " " << n.direction;
}

TEST_F(OpenField, BlockNames)
{
    struct Case {
        uint32_t twoIndex, digit, columnOffset, rowOffset;
        const char *head, *middle, *tail;
        uint32_t block;
        const char* way;
        const char* archive;
    };
    const Case cases[] = {
        {1, 3, 0, 0, "field\\b", "_", ".x", 7, "field\\b001_002.x", "arc\\b001_002.x"},
        {1, 2, 10, 100, "st\\f\\w", "-", "", 13, "st\\f\\w102-13", "arc\\w102-13"},
        {1, 0, 0, 0, "w", "_", "", 6, "w1_1", "arc\\w1_1"},
        {0, 4, 5, 0, "blk", "_m", "_t", 12, "blk0017_m", "blk0017_m"},
        {0, 1, 0, 0, "blk", "", "", 0, "blk0", "blk0"},
        {0, 2, 0, 0, "blk", "", "", 24, "blk24", "blk24"},
        {0, 12, 0, 0, "z", "", "", 3, "z00000003", "z00000003"},
    };
    for (const Case& c : cases) {
        mpLayout->mTwoIndex = c.twoIndex;
        mpLayout->mDigit = c.digit;
        mpLayout->mColumnOffset = c.columnOffset;
        mpLayout->mRowOffset = c.rowOffset;
        mpLayout->mNameHead = c.head;
        mpLayout->mNameMiddle = c.middle;
        mpLayout->mNameTail = c.tail;
        mpField->mArchiveFolder = "arc";
        KxString name;
        ASSERT_TRUE(mpField->makeWayName(c.block, &name));
        EXPECT_STREQ(name.getText(), c.way);
        ASSERT_TRUE(mpField->makeArchiveName(c.block, &name));
        EXPECT_STREQ(name.getText(), c.archive);
    }
    cAISvOpenField bare;
    KxString name;
    EXPECT_FALSE(bare.makeWayName(1, &name));
}

} // namespace

namespace {

TEST_F(OpenField, BlocksComeFromTheFirstResourceOfTheirArchives)
{
    // Archives below the native root: "<folder>\b<row>_<column>".
    for (uint32_t row = 0; row < kFieldBlocks; ++row)
        for (uint32_t column = 0; column < kFieldBlocks; ++column) {
            const std::vector<uint8_t> way = ai_test::fieldBlockFile(column, row);
            const std::string name = "b" + std::to_string(row) + "_" + std::to_string(column);
            const std::string bytes = test_archive::writeArchive(
                {{"field\\" + name, rAIWayPoint::DTI().getID(), std::string(way.begin(), way.end())}});
            writeNative("blocks/" + name + ".arc", bytes);
        }
    removeBlock(2, 2);
    mpField->mUseArchive = true;
    mpField->mArchiveFolder = "blocks";
    centreOn(2, 2);
    mpField->update();
    ASSERT_EQ(mpField->mCenterBlock, 12);
    for (uint32_t i = 0; i < 9; ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(mpField->mpCell[i].mpService->mbBuilt, 1u);
    }
    EXPECT_EQ(mpField->mpCell[4].mpService->mpNode[4].mCenter.x, 25.0f);
    centreOn(3, 2);
    ASSERT_TRUE(settle());
    EXPECT_EQ(mpField->mCenterBlock, 13);
    EXPECT_EQ(mpField->mpCell[5].mBlock, 14u);
    EXPECT_EQ(mpField->mpCell[5].mpService->mbBuilt, 1u);
    EXPECT_EQ(mpField->mpCell[5].mpService->mpNode[4].mCenter.x, 45.0f);
}

} // namespace
