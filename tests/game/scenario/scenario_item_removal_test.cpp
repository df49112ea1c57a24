#include <gtest/gtest.h>

#include <memory>

#include "game/item/item.h"
#include "game/item/item_system.h"
#include "game/scenario/scenario_tasks.h"
#include "tests/game/scenario/scenario_world.h"

// Items by class id: kind byte 7, class number in bits 8-23, variant in the
// low byte.
class ItemTest320v1 : public uItem {
    KX_DTI_DECLARE(ItemTest320v1)
};
KX_DTI_DEFINE(ItemTest320v1, uItem, 0x07014001, 0)
class ItemTest320v0 : public uItem {
    KX_DTI_DECLARE(ItemTest320v0)
};
KX_DTI_DEFINE(ItemTest320v0, uItem, 0x07014000, 0)
class ItemTest321v2 : public uItem {
    KX_DTI_DECLARE(ItemTest321v2)
};
KX_DTI_DEFINE(ItemTest321v2, uItem, 0x07014102, 0)
class ItemTest503 : public uItem {
    KX_DTI_DECLARE(ItemTest503)
};
KX_DTI_DEFINE(ItemTest503, uItem, 0x0701F700, 0)
class ItemTest322v1 : public uItem {
    KX_DTI_DECLARE(ItemTest322v1)
};
KX_DTI_DEFINE(ItemTest322v1, uItem, 0x07014201, 0)

namespace {

constexpr uint32_t kKindNoItem = 7;

class ScenarioItemRemoval : public testing::Test {
protected:
    ScenarioItemRemoval()
    {
        mEntry = mWorld.mScenario.createEntry(sScenario::currentStageKey(), 4);
        mEntry->setKind(kKindNoItem);
        auto* box = new cAreaHitShapeData;
        box->mMin = KxVector3(0.0f, 0.0f, 0.0f);
        box->mMax = KxVector3(10.0f, 10.0f, 10.0f);
        mEntry->addShape(box);
    }

    template <class T>
    T* item(float x, uint8_t placement = 0)
    {
        auto unit = std::make_unique<T>();
        unit->mPos = KxVector3(x, 5.0f, 5.0f);
        unit->setPlacementFlag(placement);
        T* raw = unit.get();
        mItems.addUnit(raw);
        mOwned.push_back(std::move(unit));
        return raw;
    }

    static bool dying(const cUnit* unit) { return unit->getState() == cUnit::STATE_DYING; }

    ScenarioWorld mWorld;
    sItem mItems;
    cScenario* mEntry = nullptr;
    std::vector<std::unique_ptr<cUnit>> mOwned;
};

// Which items the task touches once the players have left: placed items
// inside start their timer at 0; of the others inside, classes 320 and 321
// with a non-zero variant and class 503 die; nothing outside changes.
TEST_F(ScenarioItemRemoval, LeavingTheAreaTimesPlacedItemsAndKillsTheListedClasses)
{
    const struct {
        uItem* item;
        bool killed;
        bool timed;
    } cases[] = {
        {item<ItemTest320v1>(5.0f), true, false},    {item<ItemTest321v2>(5.0f), true, false},
        {item<ItemTest503>(5.0f), true, false},      {item<ItemTest320v0>(5.0f), false, false},
        {item<ItemTest322v1>(5.0f), false, false},   {item<uItem>(5.0f), false, false},
        {item<ItemTest320v1>(5.0f, 1), false, true}, {item<ItemTest503>(5.0f, 0x80), false, true},
        {item<ItemTest320v1>(20.0f), false, false},  {item<ItemTest503>(-1.0f, 1), false, false},
    };
    // A unit of the list that is no item is passed over.
    uPlayer notAnItem;
    notAnItem.mPosition = KxVector3(5.0f, 5.0f, 5.0f);
    mItems.addUnit(&notAnItem);

    mEntry->runDetectTask(true);
    for (const auto& c : cases)
        EXPECT_FALSE(dying(c.item) || c.item->isTimerRunning()) << "nothing happens while players are inside";

    mEntry->runDetectTask(false);
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(dying(cases[i].item), cases[i].killed) << "case " << i;
        EXPECT_EQ(cases[i].item->isTimerRunning(), cases[i].timed) << "case " << i;
        if (cases[i].timed) {
            EXPECT_EQ(cases[i].item->getTimer(), 0.0f) << "case " << i;
        }
    }
    EXPECT_FALSE(dying(&notAnItem));
    mItems.removeUnit(&notAnItem);
}

// The task acts only on the first undetected call after a detected one.
TEST_F(ScenarioItemRemoval, ActsOnlyOnLeaving)
{
    uItem* a = item<ItemTest503>(5.0f);
    mEntry->runDetectTask(false);
    EXPECT_FALSE(dying(a)) << "no one was detected before";

    mEntry->runDetectTask(true);
    mEntry->runDetectTask(false);
    EXPECT_TRUE(dying(a));

    uItem* b = item<ItemTest503>(5.0f);
    mEntry->runDetectTask(false);
    EXPECT_FALSE(dying(b)) << "a second undetected call is not a leave";
}

// Without an item system, or for another kind, nothing is touched.
TEST(ScenarioItemRemovalKinds, OnlyKindSevenHasTheTask)
{
    for (uint32_t kind = 0; kind < cScenario::kKindCount + 2; ++kind)
        EXPECT_EQ(nScenarioTask::kindDetectTask(kind) != nullptr, kind == kKindNoItem) << kind;
}

} // namespace
