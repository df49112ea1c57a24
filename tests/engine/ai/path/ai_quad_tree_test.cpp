#include "engine/ai/path/ai_quad_tree.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/ai/path/ai_packet.h"
#include "engine/math/geometry/geom_aabb.h"

namespace {

KxGeomAABB box(float x0, float z0, float x1, float z1)
{
    KxGeomAABB b;
    b.mAABB.minpos = KxVector3(x0, -1.0f, z0);
    b.mAABB.maxpos = KxVector3(x1, 5.0f, z1);
    return b;
}

TEST(AIQuadTree, CellCountsAndResolutionByDepth)
{
    const struct {
        uint32_t levels;
        uint32_t cells;
        uint32_t resolution;
    } cases[] = {{0, 0, 0}, {1, 1, 1}, {2, 5, 2}, {3, 21, 4}, {5, 341, 16}, {8, 21845, 128}, {9, 0, 0}};
    const KxGeomAABB b = box(0, 0, 8, 8);
    for (const auto& c : cases) {
        cAIQuadTree tree;
        tree.initByDepth(&b, c.levels, 1);
        EXPECT_EQ(tree.getNodeNum(), c.cells) << c.levels;
        EXPECT_EQ(tree.getResolution(), c.resolution) << c.levels;
        EXPECT_EQ(tree.mKind, 1);
        const KxVector3 p(3.0f, 0.0f, 3.0f);
        if (c.cells == 0) {
            EXPECT_EQ(tree.getCell(0, &p), nullptr) << c.levels;
        }
    }
}

// A box from (-4, -4) to (4, 4) on x and z: the cell width at the finest
// level of a depth is 8 / resolution.
TEST(AIQuadTree, CodesAndLookupsClampOntoTheBox)
{
    const KxGeomAABB b = box(-4, -4, 4, 4);
    const struct {
        uint32_t levels;
        float x;
        float z;
        uint32_t code;
    } cases[] = {
        {3, -4.0f, -4.0f, 0},       // the minimum corner
        {3, -3.5f, -1.5f, 0b0010},  // column 0, row 1
        {3, -1.5f, -3.5f, 0b0001},  // column 1, row 0
        {3, 1.0f, 3.0f, 0b1110},    // column 2, row 3
        {3, 4.0f, 4.0f, 0b1111},    // the far border belongs to the last cell
        {3, 99.0f, -99.0f, 0b0101}, // clamped: last column, first row
        {3, -9.0f, 0.5f, 0b1000},   // below the minimum x: first column
        {4, 3.9f, 3.9f, 0b111111},
        {4, -0.5f, 0.5f, 0b100101}, // column 3, row 4
        {1, 3.0f, 3.0f, 0},
        {8, 3.99f, -4.0f, 0x1555},        // column 127, row 0
        {3, std::nanf(""), 1.0f, 0b1000}, // no x: column 0
    };
    for (const auto& c : cases) {
        cAIQuadTree tree;
        tree.initByDepth(&b, c.levels, 0);
        const KxVector3 p(c.x, 123.0f, c.z);
        EXPECT_EQ(tree.getCellCode(&p), c.code) << c.levels << " " << c.x << "," << c.z;
        // Level 0 is the whole box; the finest level starts after the
        // cells of the levels above.
        EXPECT_EQ(tree.getCell(0, &p), tree.getNode(0));
        const uint32_t finest = c.levels - 1;
        const uint32_t first = ((1u << (2 * finest)) - 1) / 3;
        EXPECT_EQ(tree.getCell(finest, &p), tree.getNode(first + c.code));
        // A coarser level takes the code's high bits.
        if (c.levels >= 2) {
            EXPECT_EQ(tree.getCell(finest - 1, &p), tree.getNode(first - (1u << (2 * (finest - 1))) + (c.code >> 2)));
        }
        EXPECT_EQ(tree.getCell(c.levels, &p), nullptr);
    }
}

TEST(AIQuadTree, FlatBoxesAndGivenCountsStayInBounds)
{
    // No width: every x is column 0; no depth likewise.
    const KxGeomAABB line = box(2, -4, 2, 4);
    cAIQuadTree tree;
    tree.initByDepth(&line, 3, 0);
    const KxVector3 p(7.0f, 0.0f, 3.0f);
    EXPECT_EQ(tree.getCellCode(&p), 0b1010u);

    // A file's cell count smaller than the levels need: lookups past it
    // give null.
    const KxGeomAABB b = box(0, 0, 4, 4);
    tree.init(&b, 3, 6, 0);
    EXPECT_EQ(tree.getNodeNum(), 6u);
    const KxVector3 corner(0.1f, 0.0f, 0.1f);
    const KxVector3 far(3.9f, 0.0f, 3.9f);
    EXPECT_EQ(tree.getCell(2, &corner), tree.getNode(5));
    EXPECT_EQ(tree.getCell(2, &far), nullptr);

    KxGeomAABB out;
    tree.getBox(&out);
    EXPECT_EQ(out.mAABB.maxpos.x, 4.0f);
    EXPECT_EQ(out.mAABB.minpos.y, -1.0f);
    EXPECT_EQ(out.mAABB.maxpos.y, 5.0f);

    ASSERT_TRUE(tree.getNode(1)->setEntryCount(3));
    EXPECT_EQ(tree.getNode(1)->mNumberOfEntry, 3u);
    EXPECT_EQ(tree.getNode(1)->mpEntry[2].mpObject, nullptr);
    EXPECT_TRUE(tree.getNode(2)->setEntryCount(0));
    EXPECT_EQ(tree.getNode(2)->mpEntry, nullptr);
}

TEST(AIPacketQueue, ReleasesOrUnlinksItsPacketsByOwnership)
{
    for (const bool own : {false, true}) {
        auto* a = new cAIPacket;
        auto* b = new cAIPacket;
        a->mpNextPacket = b;
        b->mpPrevPacket = a;
        {
            cAIPacketQueue queue;
            queue.mpHead = a;
            queue.mpTail = b;
            queue.mbOwnPacket = own;
        }
        if (!own) {
            EXPECT_EQ(a->mpNextPacket, nullptr);
            EXPECT_EQ(b->mpPrevPacket, nullptr);
            EXPECT_STREQ(a->mName.getText(), "none");
            delete a;
            delete b;
        }
    }
}

} // namespace
