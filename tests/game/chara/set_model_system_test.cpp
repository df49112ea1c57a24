#include <gtest/gtest.h>

#include <cstdint>

#include "game/area/vyr_layout.h"
#include "game/chara/sm/set_model_system.h"
#include "game/game_systems/vyr_model_gather.h"

namespace {

TEST(SetModelSystem, ConstructionSettings)
{
    sSetModel system;
    EXPECT_EQ(sSetModel::mpInstance, &system);
    EXPECT_EQ(system.mSystemConstant, 13);
    EXPECT_EQ(system.instanceCapacity(), 400u);
    EXPECT_FLOAT_EQ(system.mNearDistance, 1000.0f);

    // Layout groups up to 254 register.
    auto* layout = new rVyrLayout;
    layout->setPath("st1200\\lot254");
    system.registerLayout(layout, 1200);
    EXPECT_EQ(system.findLayout(1200, 254), layout);
    layout->release();

    const struct {
        const sVyrModel::GatherModelData* request;
        uint32_t index;
        uint16_t family;
    } targets[] = {{&system.mGatherA, 0, 0x0090}, {&system.mGatherA, 1, 0x0051}, {&system.mGatherB, 0, 0x9006}};
    for (const auto& t : targets) {
        const auto* target = static_cast<const sVyrModel::GatherModelTarget*>(t.request->mTargets.get(t.index));
        ASSERT_NE(target, nullptr);
        EXPECT_EQ(target->mFamily, t.family);
        EXPECT_EQ(target->mClass, 0xFF);
    }
    EXPECT_EQ(system.mGatherA.mTargets.getLength(), 2u);
    EXPECT_EQ(system.mGatheredA.getCapacity(), 128u);
}

} // namespace
