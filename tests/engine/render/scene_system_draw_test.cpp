#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <vector>

#include "engine/render/fog.h"
#include "engine/render/scene_params.h"
#include "engine/render/shadow.h"
#include "engine/render/tone_map_control.h"
#include "tests/engine/render/scene_draw_fixture.h"

namespace {

// A fog that counts the draws it set up.
class CountingFog : public uFog {
public:
    explicit CountingFog(uint32_t mask = kMaterialFog) { mFogMaterialMask = mask; }
    void setupDraw(cDraw*) override { ++mSetups; }
    int mSetups = 0;
};

class CountingToneMap : public uToneMapControl {
public:
    void setupDraw(cDraw*) override { ++mSetups; }
    int mSetups = 0;
};

// A shadow that notes the slots it was bound to.
class SlotShadow : public uShadow {
public:
    SlotShadow(uint32_t group, uint32_t order, bool covers = true) : mCovers(covers)
    {
        mGroupNo = group;
        mOrder = order;
    }
    bool isCovering(const KxSphere&) override { return mCovers; }
    void bindSlot(cDraw*, uint32_t slot) override { mSlots.push_back(slot); }
    void bindGroup(cDraw*) override { ++mGroupBinds; }
    bool mCovers;
    std::vector<uint32_t> mSlots;
    int mGroupBinds = 0;
};

// A package holding the tone-map block and the switches the scene resets.
class SceneApply : public SceneDrawFixture {
protected:
    SceneApply()
    {
        auto& b = package();
        b.padTo(nSceneParam::TONE_MAP_BLOCK);
        b.buffer("CBHDRFactor", 8);
        b.padTo(nSceneParam::TONE_MAP_SWITCH);
        b.function("ToneSwitch");
        b.padTo(nSceneParam::kNoFog[2]);
        b.function("FogC");
        b.padTo(nSceneParam::kNoFog[0]);
        b.function("FogA");
        b.padTo(nSceneParam::kNoFog[1]);
        b.function("FogB");
        const uint32_t nine = std::bit_cast<uint32_t>(9.0f), seven = std::bit_cast<uint32_t>(7.0f);
        b.at(nSceneParam::TONE_MAP_BLOCK).mData = {nine, nine, nine, nine, seven, seven, seven, seven};
        start();
    }
    // Moves the no-fog and tone-map switches off their defaults.
    void disturb()
    {
        for (uint32_t slot : nSceneParam::kNoFog)
            list.setParam(slot, 0x1230, 5);
        list.setParam(nSceneParam::TONE_MAP_SWITCH, 0x4560, 6);
    }
    bool atDefault(uint32_t slot) { return list.getParam(slot) == defaultOf(slot); }
    bool noFogState()
    {
        return atDefault(nSceneParam::kNoFog[0]) && atDefault(nSceneParam::kNoFog[1]) &&
               atDefault(nSceneParam::kNoFog[2]);
    }
};

TEST_F(SceneApply, EmptySceneBindsNoFogAndTheDefaultToneMap)
{
    scene->move();
    disturb();
    scene->applyScene(&list, 1);
    EXPECT_TRUE(noFogState());
    scene->applyToneMap(&list);
    EXPECT_TRUE(atDefault(nSceneParam::TONE_MAP_SWITCH));
    const auto* block = reinterpret_cast<const float*>(list.getParam(nSceneParam::TONE_MAP_BLOCK).mValue);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(std::vector<float>(block, block + 8), (std::vector<float>{0.5f, 2.0f, 1.0f, 1.0f, 7, 7, 7, 7}));
}

// The last matching fog in sorted order sets the draw up; view, draw mode
// and material flag each rule a fog out.
TEST_F(SceneApply, LastMatchingFogSetsUpTheDraw)
{
    CountingFog* a = add(new CountingFog);
    CountingFog* b = add(new CountingFog);
    a->setDrawView(0x1);
    b->setDrawView(0x1);
    CountingFog* otherView = add(new CountingFog);
    otherView->setDrawView(0x2);
    CountingFog* otherMode = add(new CountingFog);
    otherMode->setDrawMode(2);
    CountingFog* noMaterial = add(new CountingFog(0));
    scene->move();
    // Equal sub-orders: the later of a and b by address bits wins.
    const sScene::Range fogs = scene->getRange(sScene::CATEGORY_FOG);
    ASSERT_EQ(fogs.mCount, 5u);
    CountingFog* later = nullptr;
    for (uint32_t i = fogs.mFirst; i < fogs.mFirst + fogs.mCount; ++i)
        if (scene->getObject(i) == a || scene->getObject(i) == b)
            later = static_cast<CountingFog*>(scene->getObject(i));

    disturb();
    scene->applyScene(&list, 1);
    EXPECT_EQ(later->mSetups, 1);
    EXPECT_EQ(a->mSetups + b->mSetups, 1);
    EXPECT_EQ(otherView->mSetups + otherMode->mSetups + noMaterial->mSetups, 0);
    EXPECT_FALSE(noFogState()) << "the fog's set-up replaces the defaults";

    // A material without fog never matches.
    scene->applyScene(&list, 0);
    EXPECT_TRUE(noFogState());
    EXPECT_EQ(a->mSetups + b->mSetups, 1);
    // In view 1 the fog drawn only there is the last match.
    list.setView(1);
    scene->applyScene(&list, 1);
    EXPECT_EQ(otherView->mSetups, 1);
}

TEST_F(SceneApply, MatchingToneMapControlReplacesTheDefault)
{
    CountingToneMap* control = add(new CountingToneMap);
    control->setDrawMode(2);
    scene->move();
    scene->applyToneMap(&list);
    EXPECT_EQ(control->mSetups, 0);
    list.setLayerMask(3);
    disturb();
    scene->applyToneMap(&list);
    EXPECT_EQ(control->mSetups, 1);
    EXPECT_FALSE(atDefault(nSceneParam::TONE_MAP_SWITCH));
}

// Up to two shadows per group by order value (later arrivals after equal
// ones), slots 0-1 for group 0 and 2-3 for group 1; the limits clamp to 2.
TEST_F(SceneApply, ShadowSlotsPerGroupAndOrder)
{
    SlotShadow* g0Late = add(new SlotShadow(0, 5));
    SlotShadow* g0Early = add(new SlotShadow(0, 1));
    SlotShadow* g0Third = add(new SlotShadow(0, 0)); // arrives when the list is full
    SlotShadow* g0Equal = add(new SlotShadow(0, 1));
    SlotShadow* g1 = add(new SlotShadow(1, 3));
    SlotShadow* g1Away = add(new SlotShadow(1, 0, false));
    SlotShadow* dedicated = add(new SlotShadow(1, 0));
    dedicated->mDedicated = true;
    dedicated->mpDedicatedObject = g1;
    scene->move();
    // Registration order is the sorted order only by address; find it.
    std::vector<SlotShadow*> order;
    const sScene::Range r = scene->getRange(sScene::CATEGORY_SHADOW);
    for (uint32_t i = r.mFirst; i < r.mFirst + r.mCount; ++i)
        order.push_back(static_cast<SlotShadow*>(scene->getObject(i)));

    scene->setupShadows(&list, 0x3, 5, 5, {0, 0, 0, 1});
    // Group 0: the first two of group 0 in sorted order take part, sorted
    // by order value; a tie keeps the earlier one first.
    std::vector<SlotShadow*> group0;
    for (SlotShadow* s : order)
        if (s->mGroupNo == 0 && group0.size() < 2)
            group0.push_back(s);
    std::stable_sort(group0.begin(), group0.end(),
                     [](const SlotShadow* x, const SlotShadow* y) { return x->mOrder < y->mOrder; });
    EXPECT_EQ(group0[0]->mSlots, std::vector<uint32_t>{0});
    EXPECT_EQ(group0[1]->mSlots, std::vector<uint32_t>{1});
    EXPECT_EQ(g1->mSlots, std::vector<uint32_t>{2});
    EXPECT_TRUE(g1Away->mSlots.empty());
    EXPECT_TRUE(dedicated->mSlots.empty());
    int bound = 0;
    for (SlotShadow* s : {g0Late, g0Early, g0Third, g0Equal})
        bound += int(s->mSlots.size());
    EXPECT_EQ(bound, 2);

    // Group 1 alone, limit 0 for group 0: only slot 2.
    for (SlotShadow* s : order)
        s->mSlots.clear();
    scene->setupShadows(&list, 0x2, 2, 1, {0, 0, 0, 1});
    EXPECT_EQ(g1->mSlots, std::vector<uint32_t>{2});
    for (SlotShadow* s : {g0Late, g0Early, g0Third, g0Equal})
        EXPECT_TRUE(s->mSlots.empty());

    EXPECT_EQ(scene->findDedicatedShadow(g1), dedicated);
    EXPECT_EQ(scene->findDedicatedShadow(g0Late), nullptr);
    EXPECT_TRUE(scene->hasSeveralShadows());
    EXPECT_TRUE(scene->applyShadowGroup(&list, 1));
    EXPECT_EQ(g1->mGroupBinds + g1Away->mGroupBinds, 1);
    EXPECT_EQ(dedicated->mGroupBinds, 0);
}

// Order values decide within a group regardless of arrival.
TEST_F(SceneApply, ShadowOrderValuesSortTheGroup)
{
    struct Case {
        uint32_t firstOrder, secondOrder;
        uint32_t firstSlot, secondSlot;
    };
    for (const Case& c : {Case{1, 2, 0, 1}, Case{2, 1, 1, 0}, Case{3, 3, 0, 1}}) {
        scene->reset();
        SlotShadow* first = add(new SlotShadow(0, c.firstOrder));
        SlotShadow* second = add(new SlotShadow(0, c.secondOrder));
        scene->move();
        const bool swapped = scene->getObject(scene->getRange(sScene::CATEGORY_SHADOW).mFirst) == second;
        SlotShadow* arrivedFirst = swapped ? second : first;
        SlotShadow* arrivedSecond = swapped ? first : second;
        scene->setupShadows(&list, 0x1, 2, 0, {0, 0, 0, 1});
        if (c.firstOrder == c.secondOrder) {
            EXPECT_EQ(arrivedFirst->mSlots, std::vector<uint32_t>{0});
            EXPECT_EQ(arrivedSecond->mSlots, std::vector<uint32_t>{1});
        } else {
            EXPECT_EQ(first->mSlots, std::vector<uint32_t>{c.firstSlot});
            EXPECT_EQ(second->mSlots, std::vector<uint32_t>{c.secondSlot});
        }
        units().removeUnit(first);
        units().removeUnit(second);
        delete first;
        delete second;
    }
}

TEST_F(SceneApply, SeveralShadowsCountsUndedicatedPerGroup)
{
    scene->move();
    EXPECT_FALSE(scene->hasSeveralShadows());
    EXPECT_FALSE(scene->applyShadowGroup(&list, 0));
    add(new SlotShadow(0, 0));
    add(new SlotShadow(1, 0));
    SlotShadow* dedicated = add(new SlotShadow(0, 0));
    dedicated->mDedicated = true;
    scene->move();
    EXPECT_FALSE(scene->hasSeveralShadows()) << "one per group, the dedicated one not counted";
    add(new SlotShadow(1, 0));
    scene->move();
    EXPECT_TRUE(scene->hasSeveralShadows());
}

} // namespace
