#include "engine/collision/grid_collision.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>
#include <utility>
#include <vector>

#include "engine/collision/bvh_collision.h"
#include "engine/core/serial/stream_writer.h"
#include "engine/math/geometry/geom_aabb.h"
#include "engine/math/geometry/geom_line_segment.h"
#include "engine/math/geometry/geom_ray.h"
#include "engine/math/geometry/geom_ray_y.h"
#include "engine/math/geometry/geom_sphere.h"
#include "tests/engine/collision/static_mesh_writer.h"

using namespace static_mesh;

namespace {

using Cell = std::pair<int32_t, int32_t>;

// Records cells, items and stamps.
struct Cells : cLeafQueryContext {
    std::vector<Cell> cells;
    std::vector<uint32_t> items;
    std::vector<cGridCollision::Stamp> stamps;
    std::function<int32_t(uint32_t)> answer = [](uint32_t) { return 0; };
    std::function<void()> inside;

    int32_t onCell(int32_t x, int32_t z, uint32_t item, void*, void* stamp)
    {
        cells.emplace_back(x, z);
        items.push_back(item);
        stamps.push_back(*static_cast<cGridCollision::Stamp*>(stamp));
        if (inside)
            inside();
        return answer(item);
    }
    int32_t onItem(void*, uint32_t item, void* stamp)
    {
        items.push_back(item);
        stamps.push_back(*static_cast<cGridCollision::Stamp*>(stamp));
        if (inside)
            inside();
        return answer(item);
    }
    static CellCallback cellCb() { return static_cast<CellCallback>(&Cells::onCell); }
    static Callback itemCb() { return static_cast<Callback>(&Cells::onItem); }
    std::set<Cell> cellSet() const { return {cells.begin(), cells.end()}; }
};

// A 13 x 9 grid at an offset whose cell (x, z) holds the item x + z * 13.
GridFile numberedGrid(bool compiled, uint8_t kind = 0)
{
    GridFile g;
    g.bounds = {{-20, -5, 10}, {6, 5, 28}}; // cells 2 x 2
    g.nx = 13;
    g.nz = 9;
    g.kind = kind;
    g.compiled = compiled;
    g.items.resize(g.nx * g.nz);
    for (uint32_t c = 0; c < g.items.size(); ++c)
        g.items[c] = {c};
    return g;
}

bool readGrid(cGridCollision& grid, const Bytes& bytes, cLoadBlock* block = nullptr)
{
    Source src(bytes.data);
    return grid.read(src.reader, block);
}

std::vector<uint8_t> writeGrid(const cGridCollision& grid)
{
    KxMemoryStream stream(0, KxMemoryStream::FLAG_READ | KxMemoryStream::FLAG_WRITE | KxMemoryStream::FLAG_OWN);
    {
        KxStreamWriter writer(&stream, 4096, 0);
        grid.write(writer);
    }
    const auto* p = static_cast<const uint8_t*>(stream.getBuffer());
    return {p, p + stream.tell()};
}

// Whether the 2-D segment a-b meets the rectangle (closed).
bool segmentMeetsRect(float ax, float az, float bx, float bz, float x0, float z0, float x1, float z1)
{
    float lo = 0.0f, hi = 1.0f;
    const float s[2] = {ax, az}, d[2] = {bx - ax, bz - az}, mn[2] = {x0, z0}, mx[2] = {x1, z1};
    for (int a = 0; a < 2; ++a) {
        if (d[a] == 0.0f) {
            if (s[a] < mn[a] || s[a] > mx[a])
                return false;
            continue;
        }
        float t0 = (mn[a] - s[a]) / d[a], t1 = (mx[a] - s[a]) / d[a];
        if (t0 > t1)
            std::swap(t0, t1);
        lo = std::max(lo, t0);
        hi = std::min(hi, t1);
    }
    return lo <= hi;
}

// Cells the segment crosses with a margin (must be visited) and cells it
// comes near (may be visited).
void segmentCells(const GridFile& g, KxVector3 a, KxVector3 b, float margin, std::set<Cell>* must, std::set<Cell>* may)
{
    const float sx = (g.bounds.maxpos.x - g.bounds.minpos.x) / float(g.nx);
    const float sz = (g.bounds.maxpos.z - g.bounds.minpos.z) / float(g.nz);
    for (int32_t x = 0; x < int32_t(g.nx); ++x) {
        for (int32_t z = 0; z < int32_t(g.nz); ++z) {
            const float x0 = g.bounds.minpos.x + float(x) * sx, z0 = g.bounds.minpos.z + float(z) * sz;
            if (segmentMeetsRect(a.x, a.z, b.x, b.z, x0 + margin, z0 + margin, x0 + sx - margin, z0 + sz - margin))
                must->insert({x, z});
            if (segmentMeetsRect(a.x, a.z, b.x, b.z, x0 - margin, z0 - margin, x0 + sx + margin, z0 + sz + margin))
                may->insert({x, z});
        }
    }
}

} // namespace

TEST(GridCollision, BoxesAndVerticalRaysVisitExactlyTheirCells)
{
    for (auto [compiled, kind] : {std::pair{true, 0}, std::pair{false, 0}, std::pair{true, 1}, std::pair{false, 1}}) {
        const GridFile file = numberedGrid(compiled, uint8_t(kind));
        cGridCollision grid;
        ASSERT_TRUE(readGrid(grid, file.build()));
        std::mt19937 rng(5);
        std::uniform_real_distribution<float> px(-25, 10), pz(5, 33), py(-8, 8), size(0, 9);
        for (int round = 0; round < 300; ++round) {
            const KxVector3 a{px(rng), py(rng), pz(rng)};
            KxGeomAABB box(a, a + KxVector3{size(rng), size(rng), size(rng)});
            std::set<Cell> expected;
            const KxAABB& q = box.mAABB;
            if (q.minpos.y <= 5 && q.maxpos.y >= -5) {
                for (int32_t x = 0; x < 13; ++x)
                    for (int32_t z = 0; z < 9; ++z)
                        if (q.minpos.x <= -20 + 2.0f * float(x + 1) && -20 + 2.0f * float(x) <= q.maxpos.x &&
                            q.minpos.z <= 10 + 2.0f * float(z + 1) && 10 + 2.0f * float(z) <= q.maxpos.z)
                            expected.insert({x, z});
            }
            Cells c;
            grid.query(&box, &c, Cells::cellCb(), nullptr, 0);
            EXPECT_EQ(c.cellSet(), expected) << compiled << " round " << round;
            EXPECT_EQ(c.cells.size(), expected.size());
            for (size_t i = 0; i < c.cells.size(); ++i)
                EXPECT_EQ(c.items[i], uint32_t(c.cells[i].first + c.cells[i].second * 13));

            KxGeomRayY ray;
            ray.mRayY = {a.x, a.y, a.z, round % 2 ? 1.0f : -1.0f};
            Cells r;
            grid.queryItems(&ray, &r, Cells::itemCb(), nullptr, 0);
            std::vector<uint32_t> cell;
            if (a.x >= -20 && a.x < 6 && a.z >= 10 && a.z < 28)
                cell.push_back(uint32_t(std::floor((a.x + 20) / 2)) + 13 * uint32_t(std::floor((a.z - 10) / 2)));
            EXPECT_EQ(r.items, cell);
        }
    }
}

TEST(GridCollision, SegmentsAndRaysVisitTheCellsTheyCross)
{
    const GridFile file = numberedGrid(true);
    cGridCollision grid;
    ASSERT_TRUE(readGrid(grid, file.build()));
    std::mt19937 rng(9);
    std::uniform_real_distribution<float> px(-30, 16), pz(0, 38), py(-4, 4);
    int walked = 0;
    for (int round = 0; round < 400; ++round) {
        const KxVector3 a{px(rng), py(rng), pz(rng)}, b{px(rng), py(rng), pz(rng)};
        // End cells (truncated towards zero) in one row or column take the
        // clamped-rectangle path, checked by the edge cases.
        if (std::trunc((a.x + 20) / 2) == std::trunc((b.x + 20) / 2) ||
            std::trunc((a.z - 10) / 2) == std::trunc((b.z - 10) / 2))
            continue;
        ++walked;
        KxGeomLineSegment segment;
        segment.mLineSegment = {a, b};
        std::set<Cell> must, may;
        segmentCells(file, a, b, 1e-3f, &must, &may);
        Cells c;
        grid.query(&segment, &c, Cells::cellCb(), nullptr, 0);
        const std::set<Cell> got = c.cellSet();
        EXPECT_EQ(got.size(), c.cells.size()) << "a cell visited twice";
        for (const Cell& m : must)
            EXPECT_TRUE(got.count(m)) << "round " << round << " missed " << m.first << "," << m.second;
        for (const Cell& g : got)
            EXPECT_TRUE(may.count(g)) << "round " << round << " beyond " << g.first << "," << g.second << " a " << a.x
                                      << "," << a.z << " b " << b.x << "," << b.z;

        // The ray from a through b inside the y range walks to the far side.
        KxGeomRay ray;
        ray.mRay = {{a.x, 0, a.z}, KxVector3{b.x - a.x, 0, b.z - a.z}.getNormalized()};
        const KxVector3 far = ray.mRay.from + ray.mRay.dir * 200.0f;
        std::set<Cell> rayMust, rayMay;
        segmentCells(file, ray.mRay.from, far, 1e-3f, &rayMust, &rayMay);
        Cells r;
        grid.query(&ray, &r, Cells::cellCb(), nullptr, 0);
        const std::set<Cell> rayGot = r.cellSet();
        for (const Cell& m : rayMust)
            EXPECT_TRUE(rayGot.count(m)) << "ray round " << round;
        for (const Cell& g : rayGot)
            EXPECT_TRUE(rayMay.count(g)) << "ray round " << round;
    }
    EXPECT_GT(walked, 200);
}

TEST(GridCollision, EdgeCases)
{
    const GridFile file = numberedGrid(true);
    cGridCollision grid;
    ASSERT_TRUE(readGrid(grid, file.build()));
    KxGeomAABB corner({6, 5, 28}, {9, 9, 30});
    KxGeomAABB below({-40, -9, -3}, {-19.5f, 0, 10.5f});
    KxGeomAABB beyond({5.5f, 0, 27.5f}, {100, 0, 100});
    KxGeomAABB above({-10, 5.01f, 15}, {0, 9, 20});
    KxGeomRayY atMaxX;
    atMaxX.mRayY = {6, 0, 15, -1};
    KxGeomRayY atMinCorner;
    atMinCorner.mRayY = {-20, 0, 10, 1};
    KxGeomLineSegment sameRowOutside, sameColumnInside, point;
    sameRowOutside.mLineSegment = {{-50, 0, 11}, {-30, 0, 11.5f}}; // left of the grid, row 0
    sameColumnInside.mLineSegment = {{-19, 0, 27}, {-19, 0, 11}};
    point.mLineSegment = {{-15, 0, 13}, {-15, 0, 13}};
    KxGeomRay miss;
    miss.mRay = {{-30, 0, 0}, {0, 0, -1}};
    KxGeomRay grazeLong; // direction longer than the grid is deep: the second test misses
    grazeLong.mRay = {{-30, 0, 11}, {100, 0, 0}};
    KxGeomSphere sphere({0, 0, 20}, 100);
    struct Case {
        const char* name;
        const KxGeometry* shape;
        std::set<Cell> cells;
    };
    std::set<Cell> row0;
    for (int32_t x = 0; x < 13; ++x)
        row0.insert({x, 0});
    std::set<Cell> column0;
    for (int32_t z = 0; z < 9; ++z)
        column0.insert({0, z});
    const Case cases[] = {
        {"box on the max corner", &corner, {{12, 8}}},
        {"box below the origin", &below, {{0, 0}}},
        {"box beyond the grid", &beyond, {{12, 8}}},
        {"box above the bounds", &above, {}},
        {"vertical ray at max x", &atMaxX, {}},
        {"vertical ray at the min corner", &atMinCorner, {{0, 0}}},
        {"same row outside: clamped edge cell", &sameRowOutside, {{0, 0}}},
        {"same column inside", &sameColumnInside, column0},
        {"point segment", &point, {{2, 1}}},
        {"ray missing the bounds", &miss, {}},
        {"ray whose second test misses", &grazeLong, row0},
        {"other shapes", &sphere, {}},
    };
    for (const Case& c : cases) {
        Cells got;
        grid.query(c.shape, &got, Cells::cellCb(), nullptr, 0);
        EXPECT_EQ(got.cellSet(), c.cells) << c.name;
    }
}

TEST(GridCollision, CellsWithoutItemsCallOncePerCell)
{
    for (bool compiled : {true, false}) {
        cGridCollision grid;
        ASSERT_TRUE(readGrid(grid, numberedGrid(compiled, 2).build()));
        KxGeomAABB box({-20, 0, 10}, {-17, 0, 11}); // cells (0, 0) and (1, 0)
        Cells c;
        EXPECT_EQ(grid.query(&box, &c, Cells::cellCb(), nullptr, 0), 0u);
        EXPECT_EQ(c.cells, (std::vector<Cell>{{0, 0}, {1, 0}}));
        EXPECT_EQ(c.items, (std::vector<uint32_t>{0xFFFFFFFFu, 0xFFFFFFFFu}));
        EXPECT_EQ(grid.getItem(1, 0, 0), 0u);
        EXPECT_EQ(grid.getItem(13, 0, 0), cGridCollision::kNoCell);
    }
}

TEST(GridCollision, QueryFirstStopsBetweenCellsOfABoxButWithinCellsOfASegment)
{
    GridFile file = numberedGrid(true);
    for (auto& items : file.items)
        items.push_back(items[0] + 1000); // a second item per cell
    cGridCollision grid;
    ASSERT_TRUE(readGrid(grid, file.build()));
    KxGeomAABB box({-20, 0, 10}, {6, 0, 28});
    Cells boxFirst;
    boxFirst.answer = [](uint32_t item) { return item < 1000 ? 4 : 0; };
    EXPECT_EQ(grid.queryFirst(&box, &boxFirst, Cells::itemCb(), nullptr, 0), 4u);
    EXPECT_EQ(boxFirst.items, (std::vector<uint32_t>{0}));

    KxGeomLineSegment diagonal;
    diagonal.mLineSegment = {{-19.5f, 0, 10.5f}, {-10.5f, 0, 19.5f}}; // cells (0,0) .. (4,4)
    Cells segFirst;
    segFirst.answer = [](uint32_t item) { return item < 1000 ? 1 : 0; };
    EXPECT_EQ(grid.queryFirst(&diagonal, &segFirst, Cells::itemCb(), nullptr, 0), 1u);
    Cells all;
    grid.queryItems(&diagonal, &all, Cells::itemCb(), nullptr, 0);
    // Every crossed cell, but only its first item.
    EXPECT_EQ(segFirst.items.size() * 2, all.items.size());
    for (uint32_t item : segFirst.items)
        EXPECT_LT(item, 1000u);
}

TEST(GridCollision, StampsPerSlotAndDepth)
{
    cGridCollision grid;
    ASSERT_TRUE(readGrid(grid, numberedGrid(false).build()));
    KxGeomAABB box({-20, 0, 10}, {-19, 0, 11});
    Cells first;
    grid.queryItems(&box, &first, Cells::itemCb(), nullptr, 7);
    ASSERT_EQ(first.stamps.size(), 1u);
    EXPECT_EQ(first.stamps[0].mStamp, 1u); // first stamp after setup
    EXPECT_EQ(first.stamps[0].mSlot, 7u);
    EXPECT_EQ(first.stamps[0].mDepth, 0u);

    // Nested: depth 1 with its own sequence; a third level answers 0.
    Cells outer, inner, third;
    third.answer = [](uint32_t) { return 5; };
    inner.inside = [&] { EXPECT_EQ(grid.queryItems(&box, &third, Cells::itemCb(), nullptr, 7), 0u); };
    outer.inside = [&] { grid.queryItems(&box, &inner, Cells::itemCb(), nullptr, 7); };
    grid.queryItems(&box, &outer, Cells::itemCb(), nullptr, 7);
    grid.queryItems(&box, &outer, Cells::itemCb(), nullptr, 7);
    EXPECT_TRUE(third.items.empty());
    ASSERT_EQ(outer.stamps.size(), 2u);
    EXPECT_EQ(outer.stamps[0].mStamp, 2u);
    EXPECT_EQ(outer.stamps[1].mStamp, 3u);
    ASSERT_EQ(inner.stamps.size(), 2u);
    EXPECT_EQ(inner.stamps[0].mDepth, 1u);
    EXPECT_EQ(inner.stamps[0].mStamp, 1u);
    EXPECT_EQ(inner.stamps[1].mStamp, 2u);
    EXPECT_EQ(grid.getDepth(7), 0);
    EXPECT_EQ(grid.getStamp(6, 0), 0u); // other slots untouched

    // An owner's table skips an item seen twice in one query.
    cGridCollision::StampTable table{};
    EXPECT_TRUE(table.visit(outer.stamps[0]));
    EXPECT_FALSE(table.visit(outer.stamps[0]));
    EXPECT_TRUE(table.visit(inner.stamps[0]));
}

TEST(GridCollision, StreamFormRoundTripsAndCellAccess)
{
    for (bool compiled : {true, false}) {
        for (uint8_t kind : {uint8_t(0), uint8_t(1), uint8_t(2)}) {
            GridFile file = numberedGrid(compiled, kind);
            file.items[5] = {5, 177, 3};
            file.items[6].clear();
            const Bytes bytes = file.build();
            cGridCollision grid;
            ASSERT_TRUE(readGrid(grid, bytes)) << compiled << int(kind);
            EXPECT_EQ(writeGrid(grid), bytes.data) << compiled << int(kind);
            EXPECT_EQ(grid.itemsBelow(177), kind == 2);
            EXPECT_TRUE(grid.itemsBelow(178));
        }
    }
    // Compiled into a block: storage external, cells readable.
    const Bytes bytes = numberedGrid(true).build();
    std::vector<uint8_t> memory(4096 + 16);
    cLoadBlock block(reinterpret_cast<void*>((reinterpret_cast<uintptr_t>(memory.data()) + 15) & ~uintptr_t(15)), 4096);
    cGridCollision grid;
    ASSERT_TRUE(readGrid(grid, bytes, &block));
    EXPECT_GT(block.getUsed(), 0u);
    const uint32_t* items = nullptr;
    uint32_t count = 0;
    ASSERT_TRUE(grid.getCellItems({5.9f, 0, 27.9f}, &items, &count));
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(items[0], 116u);
    EXPECT_FALSE(grid.getCellItems({6.1f, 0, 27.9f}, &items, &count));
    EXPECT_EQ(grid.getCellItem(grid.getCell(3, 2), 0), 29u);
    EXPECT_EQ(grid.getCellItem(grid.getCell(3, 2), 1), cGridCollision::kNoCell);
    struct Index {
        int32_t x, z;
        uint32_t cell;
    };
    for (const Index& i : {Index{0, 0, 0}, Index{12, 8, 116}, Index{13, 0, cGridCollision::kNoCell},
                           Index{0, 9, cGridCollision::kNoCell}, Index{-1, 0, cGridCollision::kNoCell},
                           Index{0, -1, cGridCollision::kNoCell}}) {
        EXPECT_EQ(grid.getCellIndex(i.x, i.z), i.cell) << i.x << "," << i.z;
        EXPECT_EQ(grid.getCell(i.x, i.z) == nullptr, i.cell == cGridCollision::kNoCell);
    }
    EXPECT_EQ(grid.getCellItem(nullptr, 0), cGridCollision::kNoCell);
}

TEST(GridCollision, ReaderAndSetupRefuseBadGrids)
{
    struct Case {
        const char* name;
        std::function<void(GridFile&)> desc;
        std::function<void(Bytes&)> bytes;
    };
    const auto none = [](GridFile&) {};
    const auto same = [](Bytes&) {};
    // Offsets: nx 40, nz 42, kind 44, compiled 45, cells from 46.
    const Case cases[] = {
        {"magic", none, [](Bytes& b) { b.data[0] ^= 1; }},
        {"version", none, [](Bytes& b) { b.data[4] ^= 1; }},
        {"nx 0", [](GridFile& g) { g.nx = 0; }, same},
        {"nz above 32767", [](GridFile& g) { g.nz = 32768; }, same},
        {"item kind 3", none, [](Bytes& b) { b.data[44] = 3; }},
        {"cell items leave the array", none, [](Bytes& b) { b.putU32(46 + 8 * 116 + 4, 117); }},
        {"item count beyond the stream", none, [](Bytes& b) { b.putU32(46 + 8 * 117, 100000); }},
        {"list table larger than the stream", [](GridFile& g) { g.compiled = false; },
         [](Bytes& b) {
             b.putU16(40, 32767);
             b.putU16(42, 32767);
         }},
        {"list longer than the stream", [](GridFile& g) { g.compiled = false; }, [](Bytes& b) { b.putU32(46, 1000); }},
    };
    for (const Case& c : cases) {
        GridFile file = numberedGrid(true);
        c.desc(file);
        Bytes bytes = file.build();
        c.bytes(bytes);
        cGridCollision grid;
        EXPECT_FALSE(readGrid(grid, bytes)) << c.name;
        EXPECT_EQ(grid.getNx(), 0) << c.name;
        KxGeomAABB all({-100, -100, -100}, {100, 100, 100});
        Cells got;
        EXPECT_EQ(grid.query(&all, &got, Cells::cellCb(), nullptr, 0), 0u);
        EXPECT_TRUE(got.cells.empty());
    }
    for (bool compiled : {true, false}) {
        const Bytes bytes = numberedGrid(compiled).build();
        for (size_t size = 0; size < bytes.data.size(); size += 5) {
            Bytes cut;
            cut.data.assign(bytes.data.begin(), bytes.data.begin() + long(size));
            cGridCollision grid;
            EXPECT_FALSE(readGrid(grid, cut)) << size;
        }
    }
    cGridCollision grid;
    const KxAABB bounds{{0, 0, 0}, {1, 1, 1}};
    EXPECT_FALSE(grid.setup(bounds, 0, 4, 0));
    EXPECT_FALSE(grid.setup(bounds, 4, 32768, 0));
    EXPECT_TRUE(grid.setup(bounds, 32767, 1, 2));
    ASSERT_TRUE(grid.setup(bounds, 2, 2, 0));
    for (uint32_t i = 0; i < 5; ++i)
        ASSERT_TRUE(grid.appendItem32(*grid.getBuildList(1, 1), 40 + i));
    EXPECT_EQ(grid.getBuildList(2, 0), nullptr);
    KxGeomRayY ray;
    ray.mRayY = {0.75f, 0, 0.75f, -1};
    Cells got;
    grid.queryItems(&ray, &got, Cells::itemCb(), nullptr, 0);
    EXPECT_EQ(got.items, (std::vector<uint32_t>{40, 41, 42, 43, 44}));
}

TEST(GridCollision, CellVisitorsCallEveryItemOrStopAtTheFirstHit)
{
    using V = cGridCollision::Visitor;
    struct Form {
        const char* name;
        bool compiled;
        uint8_t kind;
        V orForm;
        V untilHit;
    };
    const Form forms[] = {
        {"lists u32", false, cGridCollision::ITEM_32, &cGridCollision::visitCell, &cGridCollision::visitCellUntilHit},
        {"lists u16", false, cGridCollision::ITEM_16, &cGridCollision::visitCell, &cGridCollision::visitCellUntilHit},
        {"packed u32", true, cGridCollision::ITEM_32, &cGridCollision::visitPackedCell32,
         &cGridCollision::visitPackedCell32UntilHit},
        {"packed u16", true, cGridCollision::ITEM_16, &cGridCollision::visitPackedCell16,
         &cGridCollision::visitPackedCell16UntilHit},
    };
    for (const Form& f : forms) {
        SCOPED_TRACE(f.name);
        // 4 x 2 cells: (1, 1) holds 3, 7, 9; (2, 0) holds 65535; the rest are empty.
        GridFile file;
        file.bounds = {{0, 0, 0}, {4, 1, 2}};
        file.nx = 4;
        file.nz = 2;
        file.kind = f.kind;
        file.compiled = f.compiled;
        file.items.resize(8);
        file.items[1 + 1 * 4] = {3, 7, 9};
        file.items[2] = {65535};
        cGridCollision grid;
        ASSERT_TRUE(readGrid(grid, file.build()));
        EXPECT_EQ(grid.chooseVisitor(false), f.orForm);
        EXPECT_EQ(grid.chooseVisitor(true), f.untilHit);

        Cells c;
        c.answer = [](uint32_t item) { return item == 7 ? 4 : item == 9 ? 1 : 0; };
        cGridCollision::CellVisitor visitor{&c, nullptr, Cells::cellCb(), nullptr, false, {5, 0, 0}, nullptr};
        EXPECT_EQ(f.orForm(grid, 1, 1, visitor), 5);
        EXPECT_EQ(c.items, (std::vector<uint32_t>{3, 7, 9}));
        EXPECT_EQ(c.cells, (std::vector<Cell>(3, {1, 1})));
        EXPECT_EQ(c.stamps[0].mStamp, 5u); // the query's record passes through
        c.items.clear();
        EXPECT_EQ(f.untilHit(grid, 1, 1, visitor), 4);
        EXPECT_EQ(c.items, (std::vector<uint32_t>{3, 7}));

        c.items.clear();
        EXPECT_EQ(f.orForm(grid, 2, 0, visitor), 0);
        EXPECT_EQ(c.items, (std::vector<uint32_t>{65535})); // widened, not -1
        c.items.clear();
        for (const Cell& cell : {Cell{0, 0}, Cell{4, 0}, Cell{0, 2}, Cell{-1, 0}, Cell{0, -1}}) {
            EXPECT_EQ(f.orForm(grid, cell.first, cell.second, visitor), 0);
            EXPECT_EQ(f.untilHit(grid, cell.first, cell.second, visitor), 0);
        }
        EXPECT_TRUE(c.items.empty());
    }
}

TEST(GridCollision, CellVisitorsOfGridsWithoutItemsCallOnceInsideTheGrid)
{
    for (bool compiled : {false, true}) {
        SCOPED_TRACE(compiled);
        cGridCollision grid;
        ASSERT_TRUE(readGrid(grid, numberedGrid(compiled, cGridCollision::ITEM_NONE).build()));
        const cGridCollision::Visitor visitor = grid.chooseVisitor(false);
        EXPECT_EQ(visitor, compiled ? &cGridCollision::visitPackedCellWhole : &cGridCollision::visitCell);
        EXPECT_EQ(grid.chooseVisitor(true),
                  compiled ? &cGridCollision::visitPackedCellWhole : &cGridCollision::visitCellUntilHit);
        Cells c;
        c.answer = [](uint32_t) { return 6; };
        cGridCollision::CellVisitor context{&c, nullptr, Cells::cellCb(), nullptr, false, {}, visitor};
        EXPECT_EQ(visitor(grid, 12, 8, context), 6);
        EXPECT_EQ(visitor(grid, 13, 0, context), 0);
        EXPECT_EQ(c.items, (std::vector<uint32_t>{0xFFFFFFFFu}));
    }
}
