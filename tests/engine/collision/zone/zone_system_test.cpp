#include "engine/collision/zone/zone_system.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <map>
#include <memory>
#include <random>
#include <vector>

#include "engine/collision/zone/shape_info_aabb.h"
#include "engine/collision/zone/shape_info_sphere.h"
#include "engine/collision/zone/zone.h"
#include "engine/collision/zone/zone_layout.h"
#include "engine/collision/zone/zone_listener.h"
#include "tests/fixtures/zone_writer.h"

namespace {

using namespace kx::test;
using nZone::cLayoutElement;

// A listener at a fixed position that records the unique ids it is told.
class cZoneSystemTestListener : public cZoneListener {
public:
    void notify(cLayoutElement* element) override { mHits.push_back(element->mUniqueID); }
    KxVector3 getPosition() override { return mPosition; }

    KxVector3 mPosition{0, 0, 0};
    std::vector<uint32_t> mHits;
};

// One zone of a test layout: a box or sphere around a centre, or global.
struct ZoneSpotDesc {
    int32_t groupId = 1;
    int32_t priority = 512;
    uint32_t kind = nZone::SHAPE_AABB;
    KxVector3 centre{0, 0, 0};
    float half = 2.0f;
    int32_t poolId = -1;
    bool enable = true;
};

// A layout file of the kind: element i has unique id i; kind 2 puts every
// non-global element in one grid cell in order, kind 1 does that per group
// (groups in order of first appearance), globals go to the tables.
ZoneDesc spotsDesc(uint32_t kind, const std::vector<ZoneSpotDesc>& spots, uint32_t listNum = 0)
{
    ZoneDesc d;
    d.kind = kind;
    for (uint32_t i = 0; i < listNum; ++i)
        d.lists.push_back({int32_t(100 + i), false, {{"c", "", false, false, std::nullopt}}});
    std::vector<int32_t> groupIds;
    for (const ZoneSpotDesc& s : spots)
        if (std::find(groupIds.begin(), groupIds.end(), s.groupId) == groupIds.end())
            groupIds.push_back(s.groupId);
    for (int32_t id : groupIds) {
        ZoneGroupDesc g;
        g.id = id;
        if (kind == rZone::KIND_GROUPED) {
            g.grid = ZoneGridDesc{{-100, -100, -100}, {100, 100, 100}, 1, 1, 0, true, {{}}, {}, {}};
        }
        d.groups.push_back(g);
    }
    d.grid = ZoneGridDesc{{-100, -100, -100}, {100, 100, 100}, 1, 1, 0, true, {{}}, {}, {}};
    for (uint32_t i = 0; i < spots.size(); ++i) {
        const ZoneSpotDesc& s = spots[i];
        const uint32_t group = uint32_t(std::find(groupIds.begin(), groupIds.end(), s.groupId) - groupIds.begin());
        ZoneGroupDesc& g = d.groups[group];
        ZoneElementDesc e;
        e.kind = s.kind;
        const KxVector3 lo{s.centre.x - s.half, s.centre.y - s.half, s.centre.z - s.half};
        const KxVector3 hi{s.centre.x + s.half, s.centre.y + s.half, s.centre.z + s.half};
        if (s.kind == nZone::SHAPE_AABB)
            e.shape = boxShape(lo, hi);
        if (s.kind == nZone::SHAPE_SPHERE) {
            e.shape = [s](nZone::ShapeInfoBase& shape) {
                static_cast<nZone::ShapeInfoSphere&>(shape).mSphere = {s.centre.x, s.centre.y, s.centre.z, s.half};
            };
        }
        e.priority = s.priority;
        e.uniqueId = i;
        e.index = i;
        e.groupId = s.groupId;
        e.poolId = s.poolId;
        e.enable = s.enable ? 1 : 0;
        e.layoutGroupIndex = group;
        e.indexInGroup = uint32_t(g.elements.size());
        g.elements.push_back(i);
        const ZoneBoundsDesc bounds{{lo.x, lo.y, lo.z}, -1, {hi.x, hi.y, hi.z}};
        if (s.kind == nZone::SHAPE_GLOBAL) {
            g.globals.push_back(i);
            d.globals.push_back(i);
        } else {
            if (g.grid)
                g.grid->cells[0].push_back(uint32_t(g.elements.size() - 1));
            d.grid.cells[0].push_back(i);
        }
        if (g.grid)
            g.bounds.push_back(bounds);
        d.bounds.push_back(bounds);
        d.elements.push_back(e);
    }
    return d;
}

// The zone system with one layout of the description.
struct ZoneSystemFixture {
    explicit ZoneSystemFixture(const ZoneDesc& desc, const KxDTI* managerType = nullptr)
    {
        rZone* resource = loadZone(desc);
        EXPECT_NE(resource, nullptr);
        index = system.createZoneLayout(resource, managerType);
        if (resource)
            resource->release();
        layout = system.getZoneLayout(index);
        EXPECT_TRUE(system.bindListener(&listener, index));
    }
    std::vector<uint32_t> check(uint32_t rule)
    {
        listener.mPriorityRuleType = rule;
        listener.mHits.clear();
        system.check(&listener);
        return listener.mHits;
    }

    sZone system;
    uint32_t index = 0;
    cZoneLayout* layout = nullptr;
    cZoneSystemTestListener listener;
};

using Ids = std::vector<uint32_t>;

TEST(sZone, RuleExamplesDeliverInThePartOrder)
{
    struct Case {
        const char* what;
        uint32_t kind;
        uint32_t rule;
        std::vector<ZoneSpotDesc> spots;
        Ids expected;
    };
    const std::vector<Case> cases = {
        {"rule 1: the 512 hit goes when a 600 hit arrives, both 600 stay",
         2,
         1,
         {{1, 512}, {1, 600}, {1, 600}},
         {1, 2}},
        {"rule 0: group 1 keeps its best, larger group ids first", 2, 0, {{2, 5}, {1, 10}, {1, 20}}, {2, 0}},
        {"rule 0: a lower priority is skipped even in another group", 2, 0, {{1, 10}, {2, 5}}, {0}},
        {"rule 2: every containing element in search order", 2, 2, {{1, 9}, {2, 3}, {1, 1}}, {0, 1, 2}},
        {"scan, rule 1: highest priority only", 0, 1, {{1, 3}, {1, 7}, {2, 5}}, {1}},
        // The second sort moves an entry left past one of another group.
        {"scan, rule 0: per group, after both sorts", 0, 0, {{1, 3}, {2, 5}, {1, 7}}, {2, 1}},
        {"scan, rule 2: all in array order", 0, 2, {{1, 3}, {2, 5}, {1, 7}}, {0, 1, 2}},
        {"scan, rule 3 delivers nothing", 0, 3, {{1, 3}}, {}},
        {"groups, rule 0: each group delivers its own list", 1, 0, {{1, 3}, {2, 9}, {1, 7}}, {2, 1}},
        {"groups, rule 1: across groups", 1, 1, {{1, 3}, {2, 9}, {1, 7}}, {1}},
        {"an element outside the point is no hit", 2, 2, {{1, 5, nZone::SHAPE_AABB, {10, 0, 0}}, {1, 1}}, {1}},
        {"a disabled element is no hit", 2, 2, {{1, 5, nZone::SHAPE_AABB, {}, 2, -1, false}, {1, 1}}, {1}},
        {"scan: a global element contains every point", 0, 2, {{1, 5, nZone::SHAPE_GLOBAL, {50, 50, 50}}}, {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ZoneSystemFixture f(spotsDesc(c.kind, c.spots));
        EXPECT_EQ(f.check(c.rule), c.expected);
    }
}

TEST(sZone, GlobalElementsJoinOnlyWhenTheGridCannotAnswer)
{
    for (uint32_t kind : {1u, 2u}) {
        SCOPED_TRACE(kind);
        ZoneSystemFixture f(spotsDesc(kind, {{1, 5}, {1, 5, nZone::SHAPE_GLOBAL}}));
        EXPECT_EQ(f.check(2), (Ids{0})) << "the grid answered";
        f.listener.mPosition = {500, 0, 0};
        EXPECT_EQ(f.check(2), (Ids{1})) << "outside the grid";
    }
}

TEST(sZone, StaticElementsAreFoundBesideAPartialTreeAndDynamicOnesOnlyThroughIt)
{
    for (uint32_t kind : {1u, 2u}) {
        SCOPED_TRACE(kind);
        ZoneSystemFixture f(spotsDesc(kind, {{1, 5}, {1, 5}, {1, 5}}));
        f.layout->getLayoutElement(1)->setDynamic(true);
        f.system.update();
        ASSERT_FALSE(f.layout->isTreeComplete());
        EXPECT_EQ(f.check(2), (Ids{1, 0, 2})) << "tree first, then the grid's static elements";

        // Moved away: its old grid cell no longer makes it a hit.
        f.layout->getLayoutElement(1)->mpShapeInfo->translate({50, 0, 0});
        f.layout->getLayoutElement(1)->setDynamic(true);
        f.system.update();
        EXPECT_EQ(f.check(2), (Ids{0, 2}));

        // Every element in the tree: each is delivered once.
        for (uint32_t i : {0u, 2u})
            f.layout->getLayoutElement(i)->setDynamic(true);
        f.system.update();
        ASSERT_TRUE(f.layout->isTreeComplete());
        Ids hits = f.check(2);
        std::sort(hits.begin(), hits.end());
        EXPECT_EQ(hits, (Ids{0, 2}));
    }
}

TEST(sZone, TargetShapeTypeOnlyKeepsGlobalsOutOfTreeAndGridSearches)
{
    ZoneSystemFixture f(spotsDesc(2, {{1, 5, nZone::SHAPE_SPHERE}, {1, 5, nZone::SHAPE_GLOBAL}}));
    f.listener.mTargetShapeType = nZone::SHAPE_OBB;
    EXPECT_EQ(f.check(2), (Ids{0}));
    f.listener.mPosition = {500, 0, 0};
    EXPECT_EQ(f.check(2), Ids{}) << "globals are left out";
    f.listener.mTargetShapeType = nZone::SHAPE_GLOBAL;
    EXPECT_EQ(f.check(2), (Ids{1}));
    // The scan compares the kind.
    ZoneSystemFixture scan(spotsDesc(0, {{1, 5, nZone::SHAPE_SPHERE}, {1, 5, nZone::SHAPE_AABB}}));
    scan.listener.mTargetShapeType = nZone::SHAPE_AABB;
    EXPECT_EQ(scan.check(2), (Ids{1}));
}

TEST(sZone, SingleOnContentsGroupNotifiesOncePerListAndQuery)
{
    ZoneSystemFixture f(spotsDesc(2, {{1, 5, 2, {}, 2, 0}, {1, 5, 2, {}, 2, 0}, {1, 5, 2, {}, 2, 1}, {1, 5}}, 2));
    f.listener.mCallSingleOnContentsGroup = true;
    // Element 3 has no list: delivered without a stamp.
    EXPECT_EQ(f.check(2), (Ids{0, 2, 3}));
    EXPECT_EQ(f.check(2), (Ids{0, 2, 3})) << "a new query stamps afresh";
    f.listener.mCallNotified = false;
    EXPECT_TRUE(f.system.check(&f.listener)) << "hits found, none told";
}

TEST(sZone, GroupListenerSearchesOnlyItsGroup)
{
    ZoneSystemFixture f(spotsDesc(1, {{1, 3}, {2, 9}, {1, 7}}));
    f.listener.mpGroupManager = f.layout->getGroupManager(0);
    EXPECT_EQ(f.check(1), (Ids{2}));
    EXPECT_EQ(f.check(2), (Ids{0, 2}));
    f.layout->getGroupManager(0)->mFlgEnable = false;
    EXPECT_EQ(f.check(2), Ids{}) << "a disabled group filters its elements";
    // Kind 2: a listener with a group manager skips static elements.
    ZoneSystemFixture two(spotsDesc(2, {{1, 3}}));
    two.listener.mpGroupManager = f.layout->getGroupManager(1);
    EXPECT_EQ(two.check(2), Ids{});
}

TEST(sZone, WorldOffsetShiftsTheQueryButNotTheScan)
{
    ZoneSystemFixture grid(spotsDesc(2, {{1, 5, nZone::SHAPE_AABB, {10, 0, 0}}}));
    ZoneSystemFixture scan(spotsDesc(0, {{1, 5, nZone::SHAPE_AABB, {10, 0, 0}}}));
    for (ZoneSystemFixture* f : {&grid, &scan}) {
        f->system.applyWorldOffset({1, 0, 0}, {0, 0, 0});
        f->system.applyWorldOffset({1, 0, 0}, {0, 0, 0});
        EXPECT_EQ(f->layout->mWorldOffset.x, 2.0f);
        EXPECT_TRUE(f->layout->mFlgEnableApplyOffset);
        f->system.applyWorldOffset({1, 0, 0}, {-10, 0, 0});
        EXPECT_EQ(f->layout->mWorldOffset.x, -10.0f);
        EXPECT_EQ(f->listener.getWorldOffset().x, -10.0f);
        f->listener.mPosition = {0, 0, 0};
    }
    EXPECT_EQ(grid.check(2), (Ids{0})) << "point 0 - (-10) lies in the box at 10";
    EXPECT_EQ(scan.check(2), Ids{}) << "the scan tests the raw position";
}

TEST(sZone, LayoutSlotsAreReusedAndFreed)
{
    sZone system;
    rZone* resource = loadZone(spotsDesc(0, {{1, 1}}));
    ASSERT_NE(resource, nullptr);
    EXPECT_EQ(system.createZoneLayout(nullptr, nullptr), sZone::kInvalidIndex);
    EXPECT_EQ(system.getLiveLayoutNum(), 0u);
    EXPECT_EQ(system.createZoneLayout(resource, nullptr), 0u);
    EXPECT_EQ(system.createZoneLayout(resource, nullptr), 1u);
    EXPECT_EQ(system.createZoneLayout(resource, nullptr), 2u);
    EXPECT_EQ(resource->getRefCount(), 4);
    EXPECT_TRUE(system.deleteZoneLayout(1));
    EXPECT_FALSE(system.deleteZoneLayout(1)) << "a free slot";
    EXPECT_FALSE(system.deleteZoneLayout(sZone::kInvalidIndex));
    EXPECT_FALSE(system.deleteZoneLayout(7));
    EXPECT_EQ(system.createZoneLayout(resource, nullptr), 1u);
    for (uint32_t i : {0u, 1u, 2u})
        EXPECT_TRUE(system.deleteZoneLayout(i));
    EXPECT_EQ(system.mZoneLayoutArray.getCapacity(), 0u) << "the last deletion frees the array";
    EXPECT_EQ(system.createZoneLayout(resource, nullptr), 0u);
    system.clear();
    EXPECT_EQ(system.getLiveLayoutNum(), 0u);
    EXPECT_EQ(system.createZoneLayout(resource, nullptr), 0u);
    EXPECT_EQ(system.getLiveLayoutNum(), 1u);
    system.clear();
    EXPECT_EQ(resource->getRefCount(), 1);
    resource->release();
}

TEST(sZone, BindingChecksCatchGoneAndReplacedLayouts)
{
    sZone system;
    rZone* resource = loadZone(spotsDesc(0, {{1, 1}}));
    ASSERT_NE(resource, nullptr);
    for (int i = 0; i < 3; ++i)
        system.createZoneLayout(resource, nullptr);
    cZoneSystemTestListener listener;
    EXPECT_FALSE(system.bindListener(nullptr, 0));
    EXPECT_FALSE(system.bindListener(&listener, 3));
    EXPECT_EQ(listener.mpZoneLayout, nullptr);
    ASSERT_TRUE(system.bindListener(&listener, 2));
    EXPECT_TRUE(system.check(&listener));
    system.deleteZoneLayout(2);
    EXPECT_FALSE(system.check(&listener));
    EXPECT_EQ(listener.mpZoneLayout, nullptr);
    EXPECT_EQ(listener.mTargetZoneLayoutIndex, cZoneListener::kUnbound);
    EXPECT_EQ(listener.mZoneLayoutHandle, cZoneListener::kUnbound);
    EXPECT_EQ(listener.mpGroupManager, nullptr);

    // A handle that no longer matches the layout's index.
    ASSERT_TRUE(system.bindListener(&listener, 1));
    listener.mZoneLayoutHandle = 0;
    EXPECT_FALSE(system.check(&listener));
    EXPECT_EQ(listener.mpZoneLayout, nullptr);
    ASSERT_TRUE(system.bindListener(&listener, 1));
    system.unbindListener(&listener);
    EXPECT_EQ(listener.mpZoneLayout, nullptr);
    EXPECT_FALSE(system.check(&listener));
    EXPECT_FALSE(system.check(nullptr));
    system.clear();
    resource->release();
}

TEST(sZone, ChecksOfUnknownThreadsUseTheSharedSlot)
{
    ZoneSystemFixture f(spotsDesc(2, {{1, 1}}));
    // No main system here: the calling thread is unknown to the job system.
    const int32_t slot = sZone::getCheckSlot();
    EXPECT_EQ(slot, 40);
    const uint32_t before = f.system.getQueryCounter(slot);
    EXPECT_EQ(f.check(2), (Ids{0}));
    EXPECT_EQ(f.system.getQueryCounter(slot), before + 1);
    EXPECT_EQ(f.system.getHitList(slot).getLength(), 1u);
    EXPECT_EQ(f.system.getHitList(0).getLength(), 0u);
}

TEST(cZoneListenerEx, HitBufferGrowsByTwo)
{
    struct Case {
        bool expand;
        uint32_t hits;
        uint32_t capacity;
    };
    for (const Case& c : {Case{true, 5, 6}, Case{false, 0, 0}}) {
        cZoneListenerEx listener;
        listener.mFlgAutoExpandBuffer = c.expand;
        std::vector<cLayoutElement> elements(5);
        for (cLayoutElement& e : elements)
            listener.notify(&e);
        EXPECT_EQ(listener.getHitNum(), c.hits);
        EXPECT_EQ(listener.mLayoutElementArrayMax, c.capacity);
        for (uint32_t i = 0; i < c.hits; ++i)
            EXPECT_EQ(listener.getHit(i), &elements[i]);
        EXPECT_EQ(listener.getHit(c.hits), nullptr);
    }
}

// The position of a cZoneListenerEx follows a vector3 member of an object.
TEST(cZoneListenerEx, ReadsItsPositionFromAMember)
{
    ZoneSystemFixture f(spotsDesc(2, {{1, 1, nZone::SHAPE_AABB, {10, 0, 0}}}));
    cZoneListenerEx listener;
    EXPECT_EQ(listener.getPosition().x, 0.0f);
    cZoneLayout holder;
    EXPECT_FALSE(listener.setPositionSource(&holder, "nothing"));
    ASSERT_TRUE(listener.setPositionSource(&holder, "mWorldOffset"));
    holder.mWorldOffset = {10, 0, 0};
    ASSERT_TRUE(f.system.bindListener(&listener, f.index));
    listener.mPriorityRuleType = 2;
    EXPECT_TRUE(f.system.check(&listener));
    EXPECT_EQ(listener.getHitNum(), 1u);
}

} // namespace

namespace {

// Random static layouts of the three kinds, with disabled elements and
// groups and a world offset: rule 2 delivers exactly the enabled elements
// whose shapes contain the point, in the search order (grid cell order per
// group, array order for the scan); rule 1 those of them with the highest
// priority.
TEST(sZone, RandomLayoutsMatchTheContainmentOracle)
{
    std::mt19937 random(1234);
    std::uniform_real_distribution<float> at(-20.0f, 20.0f);
    std::uniform_int_distribution<int32_t> pick(0, 3);
    size_t delivered = 0;
    for (int round = 0; round < 60; ++round) {
        const uint32_t kind = uint32_t(round % 3);
        std::vector<ZoneSpotDesc> spots(12);
        for (ZoneSpotDesc& s : spots) {
            s.groupId = pick(random);
            s.priority = pick(random);
            s.kind = pick(random) == 0 ? nZone::SHAPE_SPHERE : nZone::SHAPE_AABB;
            s.centre = {at(random), at(random) * 0.1f, at(random)};
            s.half = 3.0f + float(pick(random)) * 4.0f;
            s.enable = pick(random) != 0;
        }
        ZoneSystemFixture f(spotsDesc(kind, spots));
        const KxVector3 offset{at(random), 0, at(random)};
        f.system.applyWorldOffset(offset, {0, 0, 0});
        const int32_t disabledGroup = pick(random);
        if (cZoneLayout::cInGameGroupManager* g = f.layout->findGroupManager(disabledGroup))
            g->mFlgEnable = false;
        // Some elements of the tree kinds move into the trees, found there
        // beside the static ones still in the grids.
        bool anyDynamic = false;
        for (uint32_t i = 0; kind != 0 && i < spots.size(); ++i) {
            if (pick(random) == 0) {
                f.layout->getLayoutElement(i)->setDynamic(true);
                anyDynamic = true;
            }
        }
        f.system.update();
        f.listener.mPosition = {at(random), 0, at(random)};
        const KxVector3 local = kind == 0 ? f.listener.mPosition : f.listener.mPosition - offset;

        // Search order: per group in group order for kind 1, else array order.
        std::vector<uint32_t> order(spots.size());
        for (uint32_t i = 0; i < order.size(); ++i)
            order[i] = i;
        if (kind == rZone::KIND_GROUPED) {
            std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
                return f.layout->getLayoutElement(a)->mLayoutGroupIndex <
                       f.layout->getLayoutElement(b)->mLayoutGroupIndex;
            });
        }
        Ids all;
        int32_t best = INT32_MIN;
        for (uint32_t i : order) {
            const ZoneSpotDesc& s = spots[i];
            const KxVector3 d = local - s.centre;
            const bool inside = s.kind == nZone::SHAPE_SPHERE
                                    ? d.x * d.x + d.y * d.y + d.z * d.z <= s.half * s.half
                                    : std::abs(d.x) <= s.half && std::abs(d.y) <= s.half && std::abs(d.z) <= s.half;
            if (inside && s.enable && s.groupId != disabledGroup) {
                all.push_back(i);
                best = std::max(best, s.priority);
            }
        }
        Ids highest;
        for (uint32_t i : all)
            if (spots[i].priority == best)
                highest.push_back(i);
        SCOPED_TRACE(round);
        delivered += all.size();
        // The tree's visiting order is its own: with dynamic elements only
        // the delivered sets are compared.
        Ids every = f.check(2);
        Ids one = f.check(1);
        if (anyDynamic) {
            std::sort(every.begin(), every.end());
            std::sort(all.begin(), all.end());
            std::sort(highest.begin(), highest.end());
        }
        if (kind == 0 || anyDynamic)
            std::sort(one.begin(), one.end()); // the scan sorts by priority
        EXPECT_EQ(every, all);
        EXPECT_EQ(one, highest);
    }
    EXPECT_GT(delivered, 40u) << "the rounds find hits";
}

} // namespace
