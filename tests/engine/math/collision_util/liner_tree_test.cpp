#include "engine/math/collision_util/liner_tree.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <vector>

#include "engine/core/memory/allocator.h"
#include "tests/engine/core/base/test_allocator.h"

namespace {

using KxCollisionUtil::KxLinerTree;
using Info = KxLinerTree::cRegistReserveInfo;
using Handle = KxLinerTree::cRegistHandle;

KxAABB box(float x0, float y0, float z0, float x1, float y1, float z1)
{
    KxAABB b;
    b.minpos = KxVector3(x0, y0, z0);
    b.maxpos = KxVector3(x1, y1, z1);
    return b;
}

// An object that only needs an identity and its box.
struct Item : KxObject {
    KxAABB bounds;
    Handle handle;
};

// Collects the visits of one query in order.
struct Visits {
    std::vector<KxObject*> order;
    KxLinerTree::cQueryCallback callback;

    Visits()
    {
        callback.mpContext = this;
        callback.mpFunction = [](void* context, const KxAABB&, KxObject* object, void*) -> int32_t {
            static_cast<Visits*>(context)->order.push_back(object);
            return 0;
        };
    }
};

std::vector<KxObject*> query(KxLinerTree& tree, const KxAABB& b)
{
    Visits v;
    tree.query(b, v.callback, nullptr);
    return v.order;
}

uint32_t regist(KxLinerTree& tree, Item& item)
{
    Info info(tree, item.bounds);
    return tree.registObject(&item, info, item.handle);
}

// ---- Reference: cells by coordinates, with no Morton arithmetic. ----

struct RefCell {
    uint32_t level;
    uint32_t coord[3]; // x, y, z at that level (y unused in quad mode)
};

struct RefTree {
    KxAABB area;
    uint32_t levels;
    bool oct;

    uint32_t dims() const { return oct ? 3 : 2; }

    static uint32_t coordinate(float v, float lo, float size, uint32_t levels)
    {
        const uint32_t n = 1u << levels;
        const float t = (v - lo) * (1.0f / (size * std::ldexp(1.0f, -int(levels))));
        if (!(t >= 1.0f))
            return 0;
        return t >= float(n) ? n - 1 : uint32_t(t);
    }

    RefCell cellOf(const KxAABB& b) const
    {
        const float lo[3] = {area.minpos.x, area.minpos.y, area.minpos.z};
        const float hi[3] = {area.maxpos.x, area.maxpos.y, area.maxpos.z};
        const float bmin[3] = {b.minpos.x, b.minpos.y, b.minpos.z};
        const float bmax[3] = {b.maxpos.x, b.maxpos.y, b.maxpos.z};
        const int axes[3] = {0, 2, 1};
        RefCell root{0, {0, 0, 0}};
        uint32_t c0[3] = {}, c1[3] = {};
        for (uint32_t k = 0; k < dims(); ++k) {
            const int a = axes[k];
            if (!(bmin[a] >= lo[a] && bmax[a] <= hi[a]))
                return root;
            c0[a] = coordinate(bmin[a], lo[a], hi[a] - lo[a], levels);
            c1[a] = coordinate(bmax[a], lo[a], hi[a] - lo[a], levels);
        }
        for (uint32_t level = levels + 1; level-- > 0;) {
            const uint32_t shift = levels - level;
            bool same = true;
            for (uint32_t k = 0; k < dims(); ++k)
                same = same && (c0[axes[k]] >> shift) == (c1[axes[k]] >> shift);
            if (same)
                return {level, {c0[0] >> shift, c0[1] >> shift, c0[2] >> shift}};
        }
        return root;
    }

    // Linear index: cells of the levels above, then the Morton code built
    // one bit at a time.
    uint32_t indexOf(const RefCell& c) const
    {
        uint64_t start = 0;
        for (uint32_t l = 0; l < c.level; ++l)
            start += uint64_t(1) << (l * dims());
        const uint32_t order[3] = {0, oct ? 1u : 2u, 2};
        uint64_t code = 0;
        for (uint32_t bit = 0; bit < c.level; ++bit)
            for (uint32_t k = 0; k < dims(); ++k)
                code |= uint64_t((c.coord[order[k]] >> bit) & 1) << (bit * dims() + k);
        return uint32_t(start + code);
    }

    // a is b or one of b's ancestors.
    bool covers(const RefCell& a, const RefCell& b) const
    {
        if (a.level > b.level)
            return false;
        const uint32_t shift = b.level - a.level;
        const int axes[3] = {0, 2, 1};
        for (uint32_t k = 0; k < dims(); ++k)
            if ((b.coord[axes[k]] >> shift) != a.coord[axes[k]])
                return false;
        return true;
    }
};

bool overlaps(const KxAABB& a, const KxAABB& b)
{
    return a.minpos.x <= b.maxpos.x && b.minpos.x <= a.maxpos.x && a.minpos.y <= b.maxpos.y &&
           b.minpos.y <= a.maxpos.y && a.minpos.z <= b.maxpos.z && b.minpos.z <= a.maxpos.z;
}

bool inside(const KxAABB& b, const KxAABB& area)
{
    return b.minpos.x >= area.minpos.x && b.minpos.y >= area.minpos.y && b.minpos.z >= area.minpos.z &&
           b.maxpos.x <= area.maxpos.x && b.maxpos.y <= area.maxpos.y && b.maxpos.z <= area.maxpos.z;
}

// Random boxes: mostly small, some large, some leaving the area.
KxAABB randomBox(std::mt19937& rng, const KxAABB& area)
{
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    const float size[3] = {area.maxpos.x - area.minpos.x, area.maxpos.y - area.minpos.y, area.maxpos.z - area.minpos.z};
    const float lo[3] = {area.minpos.x, area.minpos.y, area.minpos.z};
    const float kind = unit(rng);
    const float extent = kind < 0.6f ? 0.02f : (kind < 0.9f ? 0.2f : 0.7f);
    float a[3], b[3];
    for (int i = 0; i < 3; ++i) {
        const float e = extent * size[i] * unit(rng);
        const float spread = kind > 0.95f ? 1.4f : 1.0f;
        a[i] = lo[i] + (unit(rng) * spread - (spread - 1.0f) / 2) * (size[i] - e);
        b[i] = a[i] + e;
    }
    return box(a[0], a[1], a[2], b[0], b[1], b[2]);
}

// ---- Morton codes and cells ----

TEST(KxLinerTree, MortonCodesInterleaveTheAxes)
{
    struct Quad {
        uint32_t x, z, code;
    };
    for (const Quad& c : {Quad{0, 0, 0}, Quad{1, 0, 1}, Quad{0, 1, 2}, Quad{3, 0, 5}, Quad{2, 3, 14},
                          Quad{0xFFFF, 0, 0x55555555}, Quad{0, 0xFFFF, 0xAAAAAAAA}})
        EXPECT_EQ(KxLinerTree::mortonQuad(c.x, c.z), c.code) << c.x << "," << c.z;
    struct Oct {
        uint32_t x, y, z, code;
    };
    for (const Oct& c : {Oct{1, 0, 0, 1}, Oct{0, 1, 0, 2}, Oct{0, 0, 1, 4}, Oct{3, 1, 2, 0b101011},
                         Oct{0x3FF, 0, 0, 0x09249249}, Oct{0x3FF, 0x3FF, 0x3FF, 0x3FFFFFFF}})
        EXPECT_EQ(KxLinerTree::mortonOct(c.x, c.y, c.z), c.code) << c.x << "," << c.y << "," << c.z;
}

TEST(KxLinerTree, CellOfNamedBoxes)
{
    // Quad, levels 0..2 over [0,4] on x and z: cells 0 | 1-4 | 5-20.
    KxLinerTree quad;
    ASSERT_TRUE(quad.init(box(0, 0, 0, 4, 1, 4), 2, KxLinerTree::MODE_QUAD, false));
    KxLinerTree oct;
    ASSERT_TRUE(oct.init(box(0, 0, 0, 4, 4, 4), 2, KxLinerTree::MODE_OCT, false));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        KxLinerTree* tree;
        KxAABB b;
        uint32_t level, code, index;
    };
    const Case cases[] = {
        {"point on the area max: last deepest cell", &quad, box(4, 0, 4, 4, 0, 4), 2, 15, 20},
        {"point on the area min", &quad, box(0, 0, 0, 0, 0, 0), 2, 0, 5},
        {"inside one deepest cell", &quad, box(1.2f, 0, 0.1f, 1.8f, 0, 0.9f), 2, 1, 6},
        {"across a deepest boundary", &quad, box(0.5f, 0, 0.5f, 1.5f, 0, 0.7f), 1, 0, 1},
        {"inside level-1 cell 3", &quad, box(2.5f, 0, 2.5f, 3.5f, 0, 3.5f), 1, 3, 4},
        {"across the level-1 boundary", &quad, box(1.5f, 0, 0.1f, 2.5f, 0, 0.2f), 0, 0, 0},
        {"quad ignores y far outside", &quad, box(1.2f, -500, 0.1f, 1.8f, 900, 0.9f), 2, 1, 6},
        {"leaves the area on x", &quad, box(3.5f, 0, 0.1f, 4.5f, 0, 0.2f), 0, 0, 0},
        {"NaN corner", &quad, box(nan, 0, 0.1f, 1, 0, 0.2f), 0, 0, 0},
        {"whole area", &quad, box(0, 0, 0, 4, 0, 4), 0, 0, 0},
        {"oct: y selects the cell", &oct, box(0.1f, 1.1f, 0.1f, 0.2f, 1.2f, 0.2f), 2, 2, 9 + 2},
        {"oct: z above x and y", &oct, box(0.1f, 0.1f, 2.5f, 0.2f, 0.2f, 3.5f), 1, 4, 1 + 4},
        {"oct: y outside goes to the root", &oct, box(0.1f, 4.5f, 0.1f, 0.2f, 4.6f, 0.2f), 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Info info(*c.tree, c.b);
        EXPECT_EQ(info.mLevel, c.level);
        EXPECT_EQ(info.mCode, c.code);
        EXPECT_EQ(info.mCellIndex, c.index);
        EXPECT_EQ(info.mLevelStart, c.tree->getLevelStart(c.level));
        EXPECT_EQ(info.mpCell, c.tree->getCell(c.index));
    }
}

TEST(KxLinerTree, CellsMatchTheCoordinateReferenceForRandomBoxes)
{
    std::mt19937 rng(1234);
    for (bool oct : {false, true}) {
        for (uint32_t levels : {0u, 1u, 3u, 5u, oct ? 10u : 15u}) {
            SCOPED_TRACE(testing::Message() << (oct ? "oct" : "quad") << " levels " << levels);
            const KxAABB area = box(-50, -10, -30, 70, 30, 90);
            // The deepest fits cannot have their cells (too many bytes):
            // only the cell rule is checked, and that needs only the tables.
            KxLinerTree tree;
            EXPECT_EQ(tree.init(area, levels, oct, false), levels <= 5);
            const RefTree ref{area, levels, oct};
            for (int i = 0; i < 3000; ++i) {
                const KxAABB b = randomBox(rng, area);
                const RefCell expected = ref.cellOf(b);
                Info info(tree, b);
                ASSERT_EQ(info.mLevel, expected.level) << i;
                ASSERT_EQ(info.mCellIndex, ref.indexOf(expected)) << i;
                ASSERT_EQ(info.mLevelStart + info.mCode, info.mCellIndex);
            }
        }
    }
}

// ---- Fitting ----

TEST(KxLinerTree, FittingBuildsLevelOrderedCells)
{
    struct Case {
        uint32_t mode, levels, total;
        std::vector<uint32_t> starts;
    };
    const Case cases[] = {
        {KxLinerTree::MODE_QUAD, 0, 1, {0, 1}},
        {KxLinerTree::MODE_QUAD, 3, 85, {0, 1, 5, 21, 85}},
        {KxLinerTree::MODE_OCT, 2, 73, {0, 1, 9, 73}},
        {7, 1, 9, {0, 1, 9}}, // any non-zero mode is the octree
    };
    for (const Case& c : cases) {
        KxLinerTree tree;
        ASSERT_TRUE(tree.init(box(0, 0, 0, 8, 8, 8), c.levels, c.mode, false));
        EXPECT_EQ(tree.getTotalCells(), c.total);
        for (uint32_t l = 0; l < c.starts.size(); ++l)
            EXPECT_EQ(tree.getLevelStart(l), c.starts[l]) << "level " << l;
        EXPECT_NE(tree.getCell(c.total - 1), nullptr);
        EXPECT_EQ(tree.getCell(c.total), nullptr);
    }
}

TEST(KxLinerTree, ZeroBoxQuadFitOfANewTreeBuildsNothing)
{
    KxLinerTree tree;
    EXPECT_TRUE(tree.init(box(0, 0, 0, 0, 0, 0), 5, KxLinerTree::MODE_QUAD, false));
    EXPECT_EQ(tree.getTotalCells(), 0u);
    Item item;
    item.bounds = box(0, 0, 0, 0, 0, 0);
    EXPECT_EQ(regist(tree, item), 0u);
    EXPECT_FALSE(item.handle.mRegistered);
    EXPECT_TRUE(query(tree, item.bounds).empty());
}

TEST(KxLinerTree, RefitRulesKeepOrDropRegistrations)
{
    struct Case {
        const char* what;
        KxAABB area;
        uint32_t levels, mode;
        bool keeps;
    };
    const KxAABB first = box(0, 0, 0, 16, 16, 16);
    const Case cases[] = {
        {"same area and mode, other level count", first, 5, KxLinerTree::MODE_QUAD, true},
        {"area moved within FLT_EPSILON", box(0.0001f, 0, 0, 16, 16, 16.0001f), 5, KxLinerTree::MODE_QUAD, true},
        {"new area, same levels and mode", box(-8, 0, -8, 8, 16, 8), 2, KxLinerTree::MODE_QUAD, true},
        {"new level count", box(-8, 0, -8, 8, 16, 8), 3, KxLinerTree::MODE_QUAD, false},
        {"new mode", box(-8, 0, -8, 8, 16, 8), 2, KxLinerTree::MODE_OCT, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KxLinerTree tree;
        ASSERT_TRUE(tree.init(first, 2, KxLinerTree::MODE_QUAD, false));
        Item a, b;
        a.bounds = box(1, 0, 1, 2, 0, 2);
        b.bounds = box(1, 0, 1, 15, 0, 15);
        ASSERT_EQ(regist(tree, a), 1u);
        ASSERT_EQ(regist(tree, b), 1u);
        const uint32_t generation = tree.getGeneration();

        std::vector<KxObject*> dropped;
        tree.setRebuildCallback(&dropped, [](void* context, KxObject* object, uint32_t zero) {
            EXPECT_EQ(zero, 0u);
            static_cast<std::vector<KxObject*>*>(context)->push_back(object);
        });
        ASSERT_TRUE(tree.init(c.area, c.levels, c.mode, false));

        if (c.keeps) {
            EXPECT_EQ(tree.getGeneration(), generation);
            EXPECT_EQ(tree.getRegisteredCount(), 2u);
            EXPECT_EQ(tree.getLevelCount(), 2u) << "the level count is not applied";
            EXPECT_TRUE(dropped.empty());
            EXPECT_EQ(query(tree, box(-100, 0, -100, 100, 0, 100)).size(), 2u);
        } else {
            EXPECT_NE(tree.getGeneration(), generation);
            EXPECT_EQ(tree.getRegisteredCount(), 0u);
            // Cells in index order: b at the root, then a.
            EXPECT_EQ(dropped, (std::vector<KxObject*>{&b, &a}));
            EXPECT_TRUE(query(tree, box(-100, 0, -100, 100, 0, 100)).empty());
            // The handles still read as registered, but the tree knows them
            // as stale: dropping one touches nothing, registering again
            // works.
            EXPECT_TRUE(a.handle.mRegistered);
            tree.unregistObject(a.handle);
            EXPECT_FALSE(a.handle.mRegistered);
            EXPECT_EQ(regist(tree, b), 1u);
            EXPECT_EQ(tree.getRegisteredCount(), 1u);
        }
    }
}

TEST(KxLinerTree, StaleHandleNeverReachesTheNewCells)
{
    // A handle at a deep cell of a large fit, dropped after a fit with far
    // fewer cells: its cell index is past the new array.
    KxLinerTree tree;
    ASSERT_TRUE(tree.init(box(0, 0, 0, 64, 64, 64), 5, KxLinerTree::MODE_OCT, false));
    Item deep;
    deep.bounds = box(63, 63, 63, 63.5f, 63.5f, 63.5f);
    ASSERT_EQ(regist(tree, deep), 1u);
    ASSERT_GT(deep.handle.mCellIndex, 8u);
    ASSERT_TRUE(tree.init(box(0, 0, 0, 64, 64, 64), 1, KxLinerTree::MODE_QUAD, false));
    ASSERT_EQ(tree.getTotalCells(), 5u);
    tree.unregistObject(deep.handle);
    EXPECT_FALSE(deep.handle.mRegistered);

    // A stale handle whose index does fall inside the new array must not
    // take the same object out of its new cell either.
    KxLinerTree other;
    ASSERT_TRUE(other.init(box(0, 0, 0, 4, 4, 4), 2, KxLinerTree::MODE_QUAD, false));
    Item item;
    item.bounds = box(0.5f, 0, 0.5f, 0.6f, 0, 0.6f);
    ASSERT_EQ(regist(other, item), 1u);
    const Handle old = item.handle;
    ASSERT_TRUE(other.init(box(0, 0, 0, 4, 4, 4), 2, KxLinerTree::MODE_OCT, false));
    ASSERT_TRUE(other.init(box(0, 0, 0, 4, 4, 4), 2, KxLinerTree::MODE_QUAD, false));
    item.handle = Handle{};
    ASSERT_EQ(regist(other, item), 1u);
    ASSERT_EQ(item.handle.mCellIndex, old.mCellIndex);
    Handle stale = old;
    other.unregistObject(stale);
    EXPECT_EQ(other.getRegisteredCount(), 1u);
    EXPECT_EQ(query(other, item.bounds), (std::vector<KxObject*>{&item}));
    EXPECT_EQ(other.getCell(0)->mDescendantCount, 1u);
}

TEST(KxLinerTree, FailedFitsLeaveATreeWithoutCells)
{
    TestAllocator cells;
    ScopedCategoryAllocator scope(KxMemoryAllocator::COLLISION, &cells);
    KxLinerTree tree;
    ASSERT_TRUE(tree.init(box(0, 0, 0, 4, 4, 4), 2, KxLinerTree::MODE_QUAD, false));
    Item item;
    item.bounds = box(1, 1, 1, 1, 1, 1);
    ASSERT_EQ(regist(tree, item), 1u);

    // Too many levels for the codes: refused, nothing changes.
    EXPECT_FALSE(tree.init(box(0, 0, 0, 8, 8, 8), KxLinerTree::kMaxQuadLevel + 1, KxLinerTree::MODE_QUAD, false));
    EXPECT_FALSE(tree.init(box(0, 0, 0, 8, 8, 8), KxLinerTree::kMaxOctLevel + 1, KxLinerTree::MODE_OCT, false));
    EXPECT_EQ(tree.getTotalCells(), 21u);
    EXPECT_EQ(query(tree, item.bounds).size(), 1u);

    // No memory for the cells.
    cells.failing = true;
    EXPECT_FALSE(tree.init(box(0, 0, 0, 8, 8, 8), 3, KxLinerTree::MODE_QUAD, false));
    cells.failing = false;
    EXPECT_EQ(tree.getTotalCells(), 0u);
    EXPECT_EQ(tree.getRegisteredCount(), 0u);
    EXPECT_TRUE(query(tree, item.bounds).empty());
    tree.unregistObject(item.handle);
    Info info(tree, item.bounds);
    EXPECT_EQ(tree.registObject(&item, info, item.handle), 0u);
}

TEST(KxLinerTree, FlagsOnlyFitKeepsOneByteACellAndNoRecords)
{
    KxLinerTree tree;
    ASSERT_TRUE(tree.init(box(0, 0, 0, 4, 4, 4), 2, KxLinerTree::MODE_QUAD, false));
    Item item;
    item.bounds = box(1, 1, 1, 1, 1, 1);
    ASSERT_EQ(regist(tree, item), 1u);
    std::vector<KxObject*> dropped;
    tree.setRebuildCallback(&dropped, [](void* context, KxObject* object, uint32_t) {
        static_cast<std::vector<KxObject*>*>(context)->push_back(object);
    });

    ASSERT_TRUE(tree.init(box(0, 0, 0, 4, 4, 4), 2, KxLinerTree::MODE_OCT, true));
    EXPECT_EQ(dropped, (std::vector<KxObject*>{&item}));
    EXPECT_EQ(tree.getTotalCells(), 73u);
    ASSERT_NE(tree.getFlags(), nullptr);
    EXPECT_EQ(tree.getFlags()[0], 1);
    for (uint32_t i = 1; i < 73; ++i)
        ASSERT_EQ(tree.getFlags()[i], 0) << i;
    EXPECT_EQ(tree.getCell(0), nullptr);
    item.handle = Handle{};
    EXPECT_EQ(regist(tree, item), 0u);
    EXPECT_TRUE(query(tree, item.bounds).empty());
}

TEST(KxLinerTree, ResetEmptiesTheTree)
{
    KxLinerTree tree;
    ASSERT_TRUE(tree.init(box(-4, -4, -4, 4, 4, 4), 2, KxLinerTree::MODE_OCT, false));
    Item item;
    item.bounds = box(1, 1, 1, 1, 1, 1);
    ASSERT_EQ(regist(tree, item), 1u);
    tree.reset();
    EXPECT_EQ(tree.getTotalCells(), 0u);
    EXPECT_EQ(tree.getLevelCount(), 0u);
    EXPECT_EQ(tree.getRegisteredCount(), 0u);
    EXPECT_EQ(tree.getAreaMin().x, 0.0f);
    EXPECT_EQ(tree.getAreaMax().z, 0.0f);
    EXPECT_TRUE(query(tree, item.bounds).empty());
    tree.unregistObject(item.handle);
    // It fits again like a new one.
    ASSERT_TRUE(tree.init(box(-4, -4, -4, 4, 4, 4), 2, KxLinerTree::MODE_OCT, false));
    EXPECT_EQ(regist(tree, item), 1u);
}

// ---- Registration and queries ----

TEST(KxLinerTree, RegistrationMovesBetweenCellsAndKeepsCounts)
{
    KxLinerTree tree;
    ASSERT_TRUE(tree.init(box(0, 0, 0, 4, 0, 4), 2, KxLinerTree::MODE_QUAD, false));
    Item a;
    a.bounds = box(0.2f, 0, 0.2f, 0.3f, 0, 0.3f); // cell 5
    EXPECT_EQ(regist(tree, a), 1u);
    EXPECT_EQ(tree.getCell(0)->mDescendantCount, 1u);
    EXPECT_EQ(tree.getCell(1)->mDescendantCount, 1u);

    // The same cell again: nothing changes.
    a.bounds = box(0.1f, 0, 0.1f, 0.9f, 0, 0.9f);
    EXPECT_EQ(regist(tree, a), 0u);
    EXPECT_EQ(tree.getCell(5)->mCount, 1u);
    EXPECT_EQ(tree.getRegisteredCount(), 1u);
    EXPECT_EQ(tree.getCell(0)->mDescendantCount, 1u);

    // To cell 4 (level 1): out of 5, counts follow.
    a.bounds = box(2.5f, 0, 2.5f, 3.5f, 0, 3.5f);
    EXPECT_EQ(regist(tree, a), 1u);
    EXPECT_EQ(a.handle.mCellIndex, 4u);
    EXPECT_EQ(tree.getCell(5)->mCount, 0u);
    EXPECT_EQ(tree.getCell(1)->mDescendantCount, 0u);
    EXPECT_EQ(tree.getCell(0)->mDescendantCount, 1u);
    EXPECT_EQ(tree.getRegisteredCount(), 1u);

    tree.unregistObject(a.handle);
    EXPECT_FALSE(a.handle.mRegistered);
    EXPECT_EQ(tree.getCell(0)->mDescendantCount, 0u);
    EXPECT_EQ(tree.getRegisteredCount(), 0u);
    tree.unregistObject(a.handle); // ignored
    EXPECT_EQ(tree.getRegisteredCount(), 0u);
}

TEST(KxLinerTree, QueryVisitsOwnCellThenDescendantsThenAncestors)
{
    KxLinerTree tree;
    ASSERT_TRUE(tree.init(box(0, 0, 0, 4, 0, 4), 2, KxLinerTree::MODE_QUAD, false));
    Item root, a, b, c, d;
    root.bounds = box(1.5f, 0, 1.5f, 2.5f, 0, 2.5f); // cell 0
    a.bounds = box(0.5f, 0, 0.5f, 1.5f, 0, 0.7f);    // cell 1
    b.bounds = box(0.2f, 0, 0.2f, 0.3f, 0, 0.3f);    // cell 5, child of 1
    c.bounds = box(1.2f, 0, 0.2f, 1.3f, 0, 0.3f);    // cell 6, child of 1
    d.bounds = box(3.5f, 0, 3.5f, 3.6f, 0, 3.6f);    // cell 20, below 4
    for (Item* item : {&d, &c, &b, &a, &root})
        ASSERT_EQ(regist(tree, *item), 1u);

    EXPECT_EQ(query(tree, a.bounds), (std::vector<KxObject*>{&a, &b, &c, &root}))
        << "cell 5 comes before 6 whatever the registration order";
    EXPECT_EQ(query(tree, box(0, 0, 0, 4, 0, 4)), (std::vector<KxObject*>{&root, &a, &b, &c, &d}));
    EXPECT_EQ(query(tree, box(3.9f, 0, 3.9f, 4, 0, 4)), (std::vector<KxObject*>{&d, &root}));
    EXPECT_EQ(query(tree, box(9, 0, 9, 10, 0, 10)).size(), 5u) << "outside the area: from the root";

    // Removal keeps the order of the rest of the list.
    Item e, f;
    e.bounds = f.bounds = b.bounds;
    ASSERT_EQ(regist(tree, e), 1u);
    ASSERT_EQ(regist(tree, f), 1u);
    tree.unregistObject(e.handle);
    EXPECT_EQ(query(tree, b.bounds), (std::vector<KxObject*>{&b, &f, &a, &root}));
}

TEST(KxLinerTree, QueryOrsResultsAndKeepsTheLastHit)
{
    KxLinerTree tree;
    ASSERT_TRUE(tree.init(box(0, 0, 0, 4, 0, 4), 2, KxLinerTree::MODE_QUAD, false));
    Item items[4];
    for (int i = 0; i < 4; ++i) {
        items[i].bounds = box(0.1f + i, 0, 0.1f, 0.2f + i, 0, 0.2f);
        ASSERT_EQ(regist(tree, items[i]), 1u);
    }
    struct Context {
        Item* items;
        int calls = 0;
    } context{items};
    KxLinerTree::cQueryCallback callback;
    callback.mpContext = &context;
    // Items 0 and 2 hit with bits 1 and 4; the argument is passed through.
    callback.mpFunction = [](void* ctx, const KxAABB&, KxObject* object, void* argument) -> int32_t {
        auto* c = static_cast<Context*>(ctx);
        ++c->calls;
        EXPECT_EQ(argument, &c->calls);
        const auto index = static_cast<Item*>(object) - c->items;
        return index == 0 ? 1 : (index == 2 ? 4 : 0);
    };
    EXPECT_EQ(tree.query(box(0, 0, 0, 4, 0, 4), callback, &context.calls), 5);
    EXPECT_EQ(context.calls, 4);
    EXPECT_EQ(callback.mpLastHit, &items[2]);

    KxLinerTree empty;
    callback.mpLastHit = nullptr;
    EXPECT_EQ(empty.query(box(0, 0, 0, 4, 0, 4), callback, &context.calls), 0);
    EXPECT_EQ(callback.mpLastHit, nullptr);
}

TEST(KxLinerTree, CellListsHoldMoreThanSixteenBitsOfObjects)
{
    KxLinerTree tree;
    ASSERT_TRUE(tree.init(box(0, 0, 0, 4, 0, 4), 2, KxLinerTree::MODE_QUAD, false));
    const uint32_t n = 70000;
    std::vector<Item> items(n);
    for (Item& item : items) {
        item.bounds = box(1, 0, 1, 3, 0, 3);
        ASSERT_EQ(regist(tree, item), 1u);
    }
    EXPECT_EQ(tree.getCell(0)->mCount, n);
    EXPECT_GE(tree.getCell(0)->mCapacity, n);
    const std::vector<KxObject*> seen = query(tree, box(0, 0, 0, 1, 0, 1));
    ASSERT_EQ(seen.size(), n);
    EXPECT_EQ(seen.back(), &items.back());
}

TEST(KxLinerTree, ClearCellsForgetsObjectsButKeepsCounts)
{
    KxLinerTree tree;
    ASSERT_TRUE(tree.init(box(0, 0, 0, 4, 0, 4), 2, KxLinerTree::MODE_QUAD, false));
    Item item;
    item.bounds = box(0.2f, 0, 0.2f, 0.3f, 0, 0.3f);
    ASSERT_EQ(regist(tree, item), 1u);
    tree.clearCells();
    EXPECT_EQ(tree.getCell(5)->mCount, 0u);
    EXPECT_EQ(tree.getCell(0)->mDescendantCount, 1u);
    EXPECT_TRUE(query(tree, box(0, 0, 0, 4, 0, 4)).empty());
}

// Random boxes against a brute-force reference: every query visits exactly
// the objects whose cell is the query's cell, below it or above it, each
// once, which includes every object whose box overlaps the query's.
TEST(KxLinerTree, QueriesMatchBruteForceOverRandomBoxes)
{
    std::mt19937 rng(99);
    for (bool oct : {false, true}) {
        for (uint32_t levels : {0u, 1u, 3u, 5u}) {
            SCOPED_TRACE(testing::Message() << (oct ? "oct" : "quad") << " levels " << levels);
            const KxAABB area = box(-50, -10, -30, 70, 30, 90);
            KxLinerTree tree;
            ASSERT_TRUE(tree.init(area, levels, oct, false));
            const RefTree ref{area, levels, oct};
            std::vector<std::unique_ptr<Item>> items;
            for (int i = 0; i < 400; ++i) {
                items.push_back(std::make_unique<Item>());
                items.back()->bounds = randomBox(rng, area);
                ASSERT_EQ(regist(tree, *items.back()), 1u);
            }

            auto check = [&](int rounds) {
                uint32_t registered = 0;
                for (auto& item : items)
                    registered += item->handle.mRegistered;
                ASSERT_EQ(tree.getRegisteredCount(), registered);
                // Descendant counts against the reference.
                std::map<uint32_t, uint32_t> below;
                for (auto& item : items) {
                    if (!item->handle.mRegistered)
                        continue;
                    RefCell cell = ref.cellOf(item->bounds);
                    while (cell.level > 0) {
                        cell = {cell.level - 1, {cell.coord[0] >> 1, cell.coord[1] >> 1, cell.coord[2] >> 1}};
                        ++below[ref.indexOf(cell)];
                    }
                }
                for (uint32_t i = 0; i < tree.getTotalCells(); ++i)
                    ASSERT_EQ(tree.getCell(i)->mDescendantCount, below[i]) << "cell " << i;

                for (int q = 0; q < rounds; ++q) {
                    const KxAABB b = randomBox(rng, area);
                    const RefCell qc = ref.cellOf(b);
                    std::map<KxObject*, int> seen;
                    for (KxObject* o : query(tree, b))
                        ++seen[o];
                    for (auto& item : items) {
                        const RefCell oc = ref.cellOf(item->bounds);
                        const bool expected = item->handle.mRegistered && (ref.covers(qc, oc) || ref.covers(oc, qc));
                        ASSERT_EQ(seen[item.get()], expected ? 1 : 0) << "query " << q;
                        if (item->handle.mRegistered && overlaps(b, item->bounds) && inside(b, area) &&
                            inside(item->bounds, area)) {
                            ASSERT_EQ(seen[item.get()], 1) << "an overlapping object was missed";
                        }
                    }
                }
            };
            check(150);

            // Move a third, drop a sixth, and check again.
            for (size_t i = 0; i < items.size(); ++i) {
                if (i % 3 == 0) {
                    items[i]->bounds = randomBox(rng, area);
                    regist(tree, *items[i]);
                } else if (i % 6 == 1) {
                    tree.unregistObject(items[i]->handle);
                }
            }
            check(150);
        }
    }
}

} // namespace
