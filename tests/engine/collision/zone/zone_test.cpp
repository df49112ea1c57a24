#include "engine/collision/zone/zone.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/collision/grid_collision.h"
#include "engine/collision/zone/layout_element.h"
#include "engine/collision/zone/shape_info_aabb.h"
#include "engine/collision/zone/shape_info_sphere.h"
#include "engine/core/io/memory_stream.h"
#include "tests/fixtures/zone_writer.h"

namespace {

using namespace kx::test;

ZoneGridDesc gridOf(uint8_t width, bool packed, std::vector<std::vector<uint32_t>> cells)
{
    ZoneGridDesc g;
    g.min = {-10, -10, -10};
    g.max = {10, 10, 10};
    g.nx = 2;
    g.nz = 2;
    g.width = width;
    g.packed = packed;
    g.cells = std::move(cells);
    return g;
}

ZoneBoundsDesc boundsOf(float lo, float hi)
{
    return {{lo, lo, lo}, 7, {hi, hi, hi}};
}

// Four elements (a box with an extension object, a sphere, a global one and
// one without a shape), two contents lists, two groups and both tables.
ZoneDesc fullDesc(uint32_t kind, uint8_t width, bool packed)
{
    ZoneDesc d;
    d.kind = kind;
    d.name = "stage01";
    d.spare = 0xA1B2C3D4;
    d.flags = 0x17FF;
    ZoneElementDesc box;
    box.kind = nZone::SHAPE_AABB;
    box.shape = boxShape({-1, -1, -1}, {1, 1, 1});
    box.priority = 600;
    box.poolId = 1;
    box.groupNo = 5;
    box.uniqueId = 11;
    box.groupId = 3;
    box.extension = 42;
    ZoneElementDesc sphere;
    sphere.kind = nZone::SHAPE_SPHERE;
    sphere.shape = [](nZone::ShapeInfoBase& s) { static_cast<nZone::ShapeInfoSphere&>(s).mSphere = {2, 0, 0, 3}; };
    sphere.index = 1;
    sphere.indexInGroup = 1;
    sphere.groupId = 3;
    sphere.enable = 0;
    ZoneElementDesc global;
    global.kind = nZone::SHAPE_GLOBAL;
    global.index = 2;
    global.layoutGroupIndex = 1;
    global.groupId = 4;
    ZoneElementDesc shapeless;
    shapeless.kind = rZone::kNoShapeKind;
    shapeless.index = 3;
    shapeless.layoutGroupIndex = 1;
    shapeless.indexInGroup = 1;
    shapeless.groupId = 4;
    d.elements = {box, sphere, global, shapeless};
    d.lists = {{2, true, {{"fog", "area", true, true, std::nullopt}}},
               {5, false, {{"door", "", false, false, 9}, {"", "camera", true, false, std::nullopt}}}};
    ZoneGroupDesc g0;
    g0.value = 0xDEADBEEF;
    g0.id = 3;
    g0.elements = {0, 1};
    ZoneGroupDesc g1;
    g1.value = 17;
    g1.id = 4;
    g1.elements = {2, 3};
    g1.globals = {2};
    if (kind == rZone::KIND_GROUPED) {
        g0.grid = gridOf(width, packed, {{0, 1}, {1}, {}, {0}});
        g0.bounds = {boundsOf(-1, 1), boundsOf(-1, 5)};
    }
    d.groups = {g0, g1};
    d.globals = {2};
    d.ids = {3, 0};
    if (kind == rZone::KIND_LAYOUT) {
        d.grid = gridOf(width, packed, {{0, 1}, {}, {3}, {0, 1, 3}});
        d.bounds = {boundsOf(-1, 1), boundsOf(-1, 5), boundsOf(0, 0), boundsOf(2, 3)};
    }
    return d;
}

struct ZoneDeleter {
    void operator()(rZone* z) const { z->release(); }
};
using ZonePtr = std::unique_ptr<rZone, ZoneDeleter>;

TEST(rZone, WriterFilesLoadAndSaveBackByteForByte)
{
    struct Variant {
        const char* what;
        uint32_t kind;
        uint8_t width;
        bool packed;
    };
    for (const Variant& v : {Variant{"scan", 0, 0, true}, Variant{"groups, packed 32", 1, 0, true},
                             Variant{"groups, packed 16", 1, 1, true}, Variant{"groups, per cell", 1, 0, false},
                             Variant{"layout, packed 32", 2, 0, true}, Variant{"layout, packed 16", 2, 1, true},
                             Variant{"layout, per cell 16", 2, 1, false}}) {
        SCOPED_TRACE(v.what);
        const std::vector<uint8_t> bytes = writeZone(fullDesc(v.kind, v.width, v.packed));
        ZonePtr zone(new rZone);
        ASSERT_TRUE(loadZoneBytes(*zone, bytes));
        const std::vector<uint8_t> saved = saveZone(*zone);
        EXPECT_EQ(saved, bytes);
        ZonePtr again(new rZone);
        ASSERT_TRUE(loadZoneBytes(*again, saved));
        EXPECT_EQ(saveZone(*again), saved);

        EXPECT_EQ(std::string(zone->getName(), zone->getNameLength()), "stage01");
        EXPECT_EQ(zone->mSpare, 0xA1B2C3D4u);
        EXPECT_EQ(zone->getGroup(0)->mGroupValue, 0xDEADBEEFu);
        ASSERT_EQ(zone->mElementNum, 4u);
        const nZone::cLayoutElement* box = zone->getElement(0);
        EXPECT_EQ(box->mPriority, 600);
        EXPECT_EQ(box->getContentsGroupNo(), 5);
        EXPECT_TRUE(box->mIsShapeBorrowed);
        ASSERT_TRUE(box->mpExtendObj && box->mpExtendObj->getDTI()->isSameClass(&cZoneTestExtend::DTI()));
        auto* extend = static_cast<cZoneTestExtend*>(box->mpExtendObj);
        EXPECT_EQ(extend->mValue, 42);
        EXPECT_EQ(extend->mpOwner, box);
        EXPECT_EQ(zone->getElement(1)->mpExtendObj, nullptr);
        EXPECT_FALSE(zone->getElement(1)->mIsEnable);
        EXPECT_EQ(zone->getElement(2)->getShapeType(), uint32_t(nZone::SHAPE_GLOBAL));
        EXPECT_EQ(zone->getElement(3)->mpShapeInfo, nullptr) << "code 12: no shape";
        ASSERT_EQ(zone->mContentsPool.getListNum(), 2u);
        EXPECT_TRUE(zone->mContentsPool.mFlgNativeData);
        const auto* list = zone->mContentsPool.getList(1);
        ASSERT_EQ(list->getZoneContentsNum(), 2u);
        ASSERT_TRUE(list->getContents(0)->getDTI()->isSameClass(&cZoneTestContents::DTI()));
        auto* door = static_cast<cZoneTestContents*>(list->getContents(0));
        EXPECT_EQ(door->mLevel, 9);
        EXPECT_STREQ(door->mName.getText(), "door");
        EXPECT_EQ(zone->getElementIndexById(1), 0);
        EXPECT_EQ(zone->getElementIndexById(2), -1);
        EXPECT_EQ(zone->getGlobalElementIndex(0), 2);
        EXPECT_EQ(zone->getGroup(1)->getGlobalElementIndex(0), 2);
        EXPECT_EQ(zone->getGroup(1)->getGlobalElementIndex(1), -1);
        if (v.kind == rZone::KIND_LAYOUT) {
            ASSERT_NE(zone->mpGrid, nullptr);
            EXPECT_EQ(zone->mpElementBounds[3].mMin[0], 2.0f);
            EXPECT_EQ(zone->mpElementBounds[3].mValue, 7);
            EXPECT_EQ(zone->mpElementBounds[3].mStamps[81], 0u);
        }
        if (v.kind == rZone::KIND_GROUPED) {
            EXPECT_NE(zone->getGroup(0)->mpGrid, nullptr);
            EXPECT_EQ(zone->getGroup(1)->mpGrid, nullptr) << "no cells, no grid";
        }
    }
}

TEST(rZone, EmptyFileOfKindZeroLoads)
{
    ZoneDesc d;
    ZonePtr zone(new rZone);
    const std::vector<uint8_t> bytes = writeZone(d);
    ASSERT_TRUE(loadZoneBytes(*zone, bytes));
    EXPECT_EQ(zone->mElementNum, 0u);
    EXPECT_EQ(zone->getElement(0), nullptr);
    EXPECT_EQ(saveZone(*zone), bytes);
}

// Refusals: each mutation of a valid description must fail the load with
// everything released (AddressSanitizer reports what a failure leaks).
TEST(rZone, RefusesMalformedFiles)
{
    struct Case {
        const char* what;
        uint32_t kind;
        std::function<void(ZoneDesc&)> mutate;
        std::function<void(std::vector<uint8_t>&)> patch;
    };
    const auto none = [](std::vector<uint8_t>&) {};
    const auto keep = [](ZoneDesc&) {};
    const std::vector<Case> cases = {
        {"wrong magic", 2, keep, [](std::vector<uint8_t>& b) { b[0] ^= 1; }},
        {"wrong version", 2, keep, [](std::vector<uint8_t>& b) { b[4] ^= 1; }},
        {"name of 512 bytes", 0, [](ZoneDesc& d) { d.name.assign(512, 'n'); }, none},
        {"element count beyond the file", 0, keep,
         [](std::vector<uint8_t>& b) {
             const size_t at = 16 + 7 + 4 + 4; // header with the name "stage01"
             b[at + 2] = 0x10;
         }},
        {"layout grid with a wrong magic", 2, [](ZoneDesc& d) { d.grid.magic = 0x12345678; }, none},
        {"group grid with a wrong version", 1, keep,
         [](std::vector<uint8_t>& b) {
             const uint8_t magic[] = {'g', 'r', 'c', 'o'};
             auto at = std::search(b.begin(), b.end(), magic, magic + 4);
             at[4] ^= 1;
         }},
        {"packed run past the index array", 2, [](ZoneDesc& d) { d.grid.indexNum = 4; }, none},
        {"layout grid index not below the element count", 2, [](ZoneDesc& d) { d.grid.cells[0] = {4}; }, none},
        {"group grid index not below the list length", 1, [](ZoneDesc& d) { d.groups[0].grid->cells[1] = {2}; }, none},
        {"group list entry not below the element count", 1, [](ZoneDesc& d) { d.groups[1].elements[1] = 4; }, none},
        {"group global entry not below the element count", 0, [](ZoneDesc& d) { d.groups[1].globals = {9}; }, none},
        {"global table entry not below the element count", 2, [](ZoneDesc& d) { d.globals = {4}; }, none},
        {"id table entry not below the element count", 2,
         [](ZoneDesc& d) {
             d.ids = {0, 0xFFFFFFFF};
         },
         none},
        {"extension block without an object", 2, [](ZoneDesc& d) { d.elements[1].brokenExtension = true; }, none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ZoneDesc d = fullDesc(c.kind, 0, true);
        c.mutate(d);
        std::vector<uint8_t> bytes = writeZone(d);
        c.patch(bytes);
        ZonePtr zone(new rZone);
        EXPECT_FALSE(loadZoneBytes(*zone, bytes));
        EXPECT_EQ(zone->mElementNum, 0u);
        EXPECT_EQ(zone->mContentsPool.getListNum(), 0u);
        EXPECT_EQ(zone->mpGrid, nullptr);
        // The same resource loads a good file afterwards.
        EXPECT_TRUE(loadZoneBytes(*zone, writeZone(fullDesc(c.kind, 0, true))));
    }
}

// A stream that claims 4 GB and reads zeros past its real bytes: counts
// the file seems to hold whose data block would not fit in 32 bits.
class cZoneSparseStream : public KxStream {
public:
    explicit cZoneSparseStream(std::vector<uint8_t> head) : mHead(std::move(head)) {}
    bool isReadable() override { return true; }
    uint32_t tell() override { return mPosition; }
    uint32_t getSize() override { return 0xFFFFFFF0u; }
    uint32_t read(void* destination, uint32_t n) override
    {
        auto* out = static_cast<uint8_t*>(destination);
        for (uint32_t i = 0; i < n; ++i, ++mPosition)
            out[i] = mPosition < mHead.size() ? mHead[mPosition] : 0;
        return n;
    }
    uint32_t seek(int32_t offset, uint32_t origin) override
    {
        mPosition = origin == 0 ? uint32_t(offset) : mPosition + uint32_t(offset);
        return mPosition;
    }

private:
    std::vector<uint8_t> mHead;
    uint32_t mPosition = 0;
};

TEST(rZone, RefusesADataBlockBeyond32Bits)
{
    ZoneDesc d;
    d.kind = rZone::KIND_LAYOUT;
    std::vector<uint8_t> bytes = writeZone(d);
    // Twelve million base-shape elements: their bounding records alone
    // need more than 4 GB.
    const size_t countAt = 16 + 4 + 4 + 4;
    bytes.resize(countAt + 4);
    const uint32_t n = 12u << 20;
    std::memcpy(&bytes[countAt], &n, 4);
    cZoneSparseStream stream(bytes);
    ZonePtr zone(new rZone);
    EXPECT_FALSE(zone->load(&stream));
    EXPECT_EQ(zone->mElementNum, 0u);
}

TEST(rZone, EveryTruncationFailsCleanly)
{
    for (uint32_t kind : {0u, 1u, 2u}) {
        SCOPED_TRACE(kind);
        const std::vector<uint8_t> bytes = writeZone(fullDesc(kind, 0, true));
        for (size_t cut = 0; cut < bytes.size(); ++cut) {
            const std::vector<uint8_t> part(bytes.begin(), bytes.begin() + cut);
            ZonePtr zone(new rZone);
            EXPECT_FALSE(loadZoneBytes(*zone, part)) << cut;
        }
    }
}

TEST(rZone, MissingLastExtensionFlagCountsAsZero)
{
    ZoneDesc d;
    d.elements.resize(1);
    d.elements[0].shape = boxShape({0, 0, 0}, {1, 1, 1});
    std::vector<uint8_t> bytes = writeZone(d);
    bytes.pop_back();
    ZonePtr zone(new rZone);
    ASSERT_TRUE(loadZoneBytes(*zone, bytes));
    EXPECT_EQ(zone->getElement(0)->mpExtendObj, nullptr);
}

} // namespace
