#include "engine/collision/zone/zone_layout.h"

#include "engine/collision/zone/shape_info_base.h"
#include "engine/collision/zone/zone_system.h"
#include "tests/fixtures/zone_writer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace {

// Three records whose boxes tell them apart.
std::vector<nZone::ElementBounds> records(uint32_t n)
{
    std::vector<nZone::ElementBounds> r(n);
    for (uint32_t i = 0; i < n; ++i)
        r[i] = {{float(i), 0, 0}, -1, {float(i) + 1, 1, 1}, {}};
    return r;
}

// An element with the two indices the bounds lookups read.
struct ElementAt {
    nZone::cLayoutElement e;
    ElementAt(uint32_t layoutIndex, uint32_t groupIndex)
    {
        e.mIndex = layoutIndex;
        e.mIndexOfLayoutGroup = groupIndex;
    }
};

TEST(cInGameGroupManager, ElementBoundsAtBoundaryIndices)
{
    const auto bounds = records(3);
    rZone::cGroupManager group;
    group.mElementNum = 3;
    group.mpElementBounds = bounds.data();
    cZoneLayout::cInGameGroupManager manager;
    manager.mpResourceGroupManager = &group;

    struct Case {
        uint32_t index;
        const nZone::ElementBounds* expected;
    };
    for (const Case& c : {Case{0, &bounds[0]}, Case{2, &bounds[2]}, Case{3, nullptr}, Case{0x80000000u, nullptr},
                          Case{0xFFFFFFFFu, nullptr}})
        EXPECT_EQ(manager.getElementBounds(ElementAt(0, c.index).e), c.expected) << c.index;

    // The layout index plays no part.
    EXPECT_EQ(manager.getElementBounds(ElementAt(7, 1).e), &bounds[1]);

    group.mpElementBounds = nullptr;
    EXPECT_EQ(manager.getElementBounds(ElementAt(0, 0).e), nullptr) << "a group without records";
    cZoneLayout::cInGameGroupManager none;
    EXPECT_EQ(none.getElementBounds(ElementAt(0, 0).e), nullptr) << "no group manager";
}

TEST(cZoneLayout, ElementBoundsAtBoundaryIndicesForEveryKind)
{
    const auto bounds = records(3);
    for (uint32_t kind : {0u, rZone::KIND_GROUPED, rZone::KIND_LAYOUT, 7u}) {
        SCOPED_TRACE(kind);
        rZone zone;
        zone.mKind = kind;
        zone.mElementNum = 3;
        zone.mpElementBounds = bounds.data();
        cZoneLayout layout;
        layout.mpNativeResource = &zone;
        struct Case {
            uint32_t index;
            const nZone::ElementBounds* expected;
        };
        for (const Case& c : {Case{0, &bounds[0]}, Case{2, &bounds[2]}, Case{3, nullptr}, Case{0xFFFFFFFFu, nullptr}})
            EXPECT_EQ(layout.getElementBounds(ElementAt(c.index, 0).e), c.expected) << c.index;
        // The group index plays no part.
        EXPECT_EQ(layout.getElementBounds(ElementAt(1, 99).e), &bounds[1]);

        // Zones of other kinds keep no records: nothing to return.
        zone.mpElementBounds = nullptr;
        EXPECT_EQ(layout.getElementBounds(ElementAt(0, 0).e), nullptr);
        layout.mpNativeResource = nullptr; // not a counted reference
    }
    cZoneLayout empty;
    EXPECT_EQ(empty.getElementBounds(ElementAt(0, 0).e), nullptr) << "no zone resource";
}

} // namespace

namespace {

using namespace kx::test;
using nZone::cLayoutElement;

// A group manager class that records its set-up.
class cZoneLayoutTestManager : public cZoneLayout::cInGameGroupManager {
    KX_DTI_DECLARE(cZoneLayoutTestManager)

public:
    void init() override { mbInitSawOwner = mpSystemOwner != nullptr && mpResourceGroupManager != nullptr; }
    bool mbInitSawOwner = false;
};

KX_DTI_DEFINE(cZoneLayoutTestManager, cZoneLayout::cInGameGroupManager, 0, 0)

struct ZoneLayoutResource {
    explicit ZoneLayoutResource(const ZoneDesc& desc) : zone(loadZone(desc)) {}
    ~ZoneLayoutResource()
    {
        if (zone)
            zone->release();
    }
    rZone* zone;
};

// n box elements along x in group g = i % groups; kind 2 grids hold them all.
ZoneDesc boxesDesc(uint32_t kind, uint32_t n, uint32_t groups, uint32_t flags = 0x17FF)
{
    ZoneDesc d;
    d.kind = kind;
    d.flags = flags;
    d.groups.resize(groups);
    d.grid = ZoneGridDesc{{-1000, -1000, -1000}, {1000, 1000, 1000}, 1, 1, 0, true, {{}}, {}, {}};
    for (uint32_t j = 0; j < groups; ++j)
        d.groups[j].id = int32_t(10 + j);
    for (uint32_t i = 0; i < n; ++i) {
        ZoneElementDesc e;
        e.shape = boxShape({float(i) * 10, 0, 0}, {float(i) * 10 + 1, 1, 1});
        e.uniqueId = i;
        e.index = i;
        const uint32_t g = groups ? i % groups : 0;
        if (groups) {
            e.groupId = int32_t(10 + g);
            e.layoutGroupIndex = g;
            e.indexInGroup = uint32_t(d.groups[g].elements.size());
            d.groups[g].elements.push_back(i);
        }
        d.grid.cells[0].push_back(i);
        d.bounds.push_back({{float(i) * 10, 0, 0}, -1, {float(i) * 10 + 1, 1, 1}});
        d.elements.push_back(e);
    }
    return d;
}

TEST(cZoneLayout, GroupManagersOfTheGivenClass)
{
    ZoneLayoutResource r(boxesDesc(1, 6, 3));
    ASSERT_NE(r.zone, nullptr);
    struct Case {
        const KxDTI* type;
        const KxDTI* expected;
    };
    for (const Case& c : {Case{&cZoneLayoutTestManager::DTI(), &cZoneLayoutTestManager::DTI()},
                          Case{&KxArray::DTI(), &cZoneLayout::cInGameGroupManager::DTI()},
                          Case{nullptr, &cZoneLayout::cInGameGroupManager::DTI()}}) {
        cZoneLayout layout(c.type);
        layout.setResource(r.zone);
        ASSERT_EQ(layout.getGroupManagerNum(), 3u);
        for (uint32_t j = 0; j < 3; ++j) {
            cZoneLayout::cInGameGroupManager* m = layout.getGroupManager(int32_t(j));
            EXPECT_TRUE(m->getDTI()->isSameClass(c.expected));
            EXPECT_EQ(m->mIndex, j);
            EXPECT_EQ(m->mpSystemOwner, &layout);
            EXPECT_EQ(m->mpResourceGroupManager, r.zone->getGroup(j));
            if (c.expected == &cZoneLayoutTestManager::DTI()) {
                EXPECT_TRUE(static_cast<cZoneLayoutTestManager*>(m)->mbInitSawOwner);
            }
        }
        EXPECT_EQ(layout.getGroupManager(3), nullptr);
        EXPECT_EQ(layout.findGroupManager(11), layout.getGroupManager(1));
        EXPECT_EQ(layout.findGroupManager(99), nullptr);
        EXPECT_EQ(layout.getElementById(0), nullptr) << "no id table";
    }
    EXPECT_EQ(r.zone->getRefCount(), 1);
}

TEST(cZoneLayout, ContentsPoolSharedOrCopied)
{
    for (uint32_t flags : {0x17FFu, 0x17FFu | rZone::FLAG_NATIVE_CONTENTS}) {
        SCOPED_TRACE(flags);
        ZoneDesc d = boxesDesc(0, 2, 0, flags);
        d.lists = {{4, true, {{"a", "b", true, true, std::nullopt}, {"c", "", false, true, 3}}}};
        d.elements[1].poolId = 0;
        d.elements[1].groupNo = 4;
        ZoneLayoutResource r(d);
        ASSERT_NE(r.zone, nullptr);
        auto layout = std::make_unique<cZoneLayout>();
        layout->setResource(r.zone);
        const bool native = flags & rZone::FLAG_NATIVE_CONTENTS;
        EXPECT_EQ(layout->mpContentsPool == &r.zone->mContentsPool, native);
        const cLayoutElement* e = layout->getLayoutElement(1);
        ASSERT_EQ(e->getContentsNum(), 2u);
        const cZoneContents* base = e->getContents(0);
        EXPECT_STREQ(base->mName.getText(), "a");
        EXPECT_STREQ(base->mCategoryName.getText(), "b");
        EXPECT_TRUE(base->Use);
        // A base copy goes through the full member copy, Native cleared.
        EXPECT_EQ(base->Native, native);
        EXPECT_EQ(e->findContentsIndex(&cZoneTestContents::DTI(), 0), 1);
        EXPECT_EQ(e->findContents(&cZoneContents::DTI(), 1), nullptr) << "exact class only";
        EXPECT_EQ(static_cast<const cZoneTestContents*>(e->getContents(1))->mLevel, 3);
        EXPECT_EQ(e->getContents(2), nullptr);
        layout.reset();
        EXPECT_EQ(r.zone->mContentsPool.getListNum(), 1u) << "the resource's pool is intact";
        EXPECT_EQ(r.zone->mContentsPool.getList(0)->getZoneContentsNum(), 2u);
    }
}

TEST(cZoneLayout, SharedShapesAreBorrowedAndCopiesOwned)
{
    for (uint32_t flags : {0x17FFu, 0x17FFu | rZone::FLAG_SHARE_SHAPES}) {
        ZoneLayoutResource r(boxesDesc(0, 1, 0, flags));
        cZoneLayout layout;
        layout.setResource(r.zone);
        const cLayoutElement* e = layout.getLayoutElement(0);
        const bool share = flags & rZone::FLAG_SHARE_SHAPES;
        EXPECT_EQ(e->mIsShapeBorrowed, share);
        EXPECT_EQ(e->mpShapeInfo == r.zone->getElement(0)->mpShapeInfo, share);
        EXPECT_EQ(e->getShapeType(), uint32_t(nZone::SHAPE_AABB));
        EXPECT_EQ(layout.getLayoutElement(1), nullptr);
    }
}

TEST(cZoneLayout, FlushPutsExactlyTheDynamicElementsInTheTree)
{
    sZone system;
    ZoneLayoutResource r(boxesDesc(2, 10, 0));
    const uint32_t index = system.createZoneLayout(r.zone, nullptr);
    cZoneLayout* layout = system.getZoneLayout(index);
    ASSERT_NE(layout, nullptr);
    EXPECT_TRUE(layout->isTreeComplete()) << "no tree yet";
    for (uint32_t i = 0; i < 10; ++i)
        layout->getLayoutElement(i)->setDynamic(true);
    ASSERT_NE(layout->getDynamicBvhMaster(), nullptr);
    EXPECT_EQ(layout->getDynamicBvhMaster()->mDynamicBVH.mLeafNum, 0u) << "only the flush changes the tree";
    system.update();
    EXPECT_EQ(layout->getDynamicBvhMaster()->mDynamicBVH.mLeafNum, 10u);
    EXPECT_TRUE(layout->isTreeComplete());

    // Moved, then made static again before the flush: the leaf goes and the
    // resource's shape comes back.
    cLayoutElement* e = layout->getLayoutElement(3);
    ASSERT_NE(e->mpLeaf, nullptr);
    e->mpShapeInfo->translate({500, 0, 0});
    e->setDynamic(false);
    e->setDynamic(false); // a second call on a static element queues nothing
    EXPECT_EQ(layout->getDynamicBvhMaster()->getPendingNum(), 1);
    system.update();
    EXPECT_EQ(e->mpLeaf, nullptr);
    EXPECT_EQ(layout->getDynamicBvhMaster()->mDynamicBVH.mLeafNum, 9u);
    EXPECT_FALSE(layout->isTreeComplete());
    KxAABB box;
    e->mpShapeInfo->getBoundingBox(&box);
    EXPECT_EQ(box.minpos.x, 30.0f);

    // A second resource set takes every element out of the trees.
    layout->setResource(r.zone);
    for (uint32_t i = 0; i < 10; ++i)
        EXPECT_EQ(layout->getLayoutElement(i)->mpLeaf, nullptr);
    EXPECT_EQ(layout->getDynamicBvhMaster()->mDynamicBVH.mLeafNum, 0u);
    system.update();
}

TEST(cZoneLayout, KindOneQueuesOnTheElementsGroup)
{
    ZoneLayoutResource r(boxesDesc(1, 6, 2));
    cZoneLayout layout;
    layout.setResource(r.zone);
    layout.getLayoutElement(1)->setDynamic(true);
    cZoneLayout::cInGameGroupManager* g0 = layout.getGroupManager(0);
    cZoneLayout::cInGameGroupManager* g1 = layout.getGroupManager(1);
    EXPECT_EQ(g0->mpDynamicBvhMaster, nullptr);
    ASSERT_NE(g1->mpDynamicBvhMaster, nullptr);
    layout.update();
    EXPECT_EQ(g1->mpDynamicBvhMaster->mDynamicBVH.mLeafNum, 1u);
    EXPECT_FALSE(layout.isTreeComplete());
    for (uint32_t i : {3u, 5u})
        layout.getLayoutElement(i)->setDynamic(true);
    layout.update();
    EXPECT_TRUE(g1->isTreeComplete());
    EXPECT_TRUE(layout.isTreeComplete());

    // Kind 0 keeps no trees.
    ZoneLayoutResource scan(boxesDesc(0, 2, 0));
    cZoneLayout plain;
    plain.setResource(scan.zone);
    plain.getLayoutElement(0)->setDynamic(true);
    EXPECT_EQ(plain.getDynamicBvhMaster(), nullptr);
    EXPECT_TRUE(plain.getLayoutElement(0)->mIsDynamic);
}

TEST(cZoneLayout, GroupEnableReachesEveryElementAndItsExtension)
{
    ZoneDesc d = boxesDesc(1, 4, 2);
    d.elements[0].extension = 5;
    ZoneLayoutResource r(d);
    cZoneLayout layout;
    layout.setResource(r.zone);
    cLayoutElement* e0 = layout.getLayoutElement(0);
    cZoneExtendObject* extend = e0->getExtendObject();
    ASSERT_NE(extend, nullptr);
    EXPECT_NE(extend, r.zone->getElement(0)->mpExtendObj) << "the layout holds a clone";
    EXPECT_EQ(extend->mpOwner, e0);
    EXPECT_EQ(static_cast<cZoneTestExtend*>(extend)->mValue, 5);
    const uint32_t calls = static_cast<cZoneTestExtend*>(extend)->mEnableCalls;
    layout.getGroupManager(0)->setEnable(false);
    EXPECT_FALSE(e0->mIsEnable);
    EXPECT_FALSE(layout.getLayoutElement(2)->mIsEnable);
    EXPECT_TRUE(layout.getLayoutElement(1)->mIsEnable);
    EXPECT_TRUE(layout.getGroupManager(0)->mFlgEnable) << "the manager's own flag stays";
    e0->setEnable(true);
    e0->setEnable(true);
    EXPECT_EQ(static_cast<cZoneTestExtend*>(extend)->mEnableCalls, calls + 3);
    EXPECT_EQ(layout.getGroupManager(1)->getElement(1), layout.getLayoutElement(3));
    EXPECT_EQ(layout.getGroupManager(1)->getElement(2), nullptr);
}

} // namespace
