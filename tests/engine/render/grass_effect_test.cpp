#include <gtest/gtest.h>

#include <memory>

#include "engine/core/property/property_list.h"
#include "engine/framework/main_system.h"
#include "engine/render/grass_effect.h"
#include "tests/engine/framework/manual_clock.h"

namespace {

rGrassWind* wind(uint32_t priority)
{
    auto* r = new rGrassWind;
    r->mPriority = priority;
    r->mParams = {{"Sway", 0.5f, 0.0f}, {"Gust", 2.0f, 0.0f}};
    return r;
}

TEST(GrassEffect, HoldsItsResourceAndTakesItsPriority)
{
    rGrassWind* a = wind(7);
    uGrassEffect effect(3);
    EXPECT_EQ(effect.getPriority(), 3u);
    effect.setResource(a);
    EXPECT_EQ(a->getRefCount(), 2);
    EXPECT_EQ(effect.getPriority(), 7u);
    EXPECT_EQ(effect.getParamSet()[1].mName, "Gust");
    EXPECT_TRUE(effect.getParamSet()[2].mName.empty());
    // The held resource again: still one reference of the unit's, bound
    // again.
    a->mParams[0].mValue = 9.0f;
    effect.setResource(a);
    EXPECT_EQ(a->getRefCount(), 2);
    EXPECT_EQ(effect.getParamSet()[0].mValue, 9.0f);
    // None: released, and update does nothing.
    effect.setResource(nullptr);
    EXPECT_EQ(a->getRefCount(), 1);
    EXPECT_EQ(effect.getResource(), nullptr);
    effect.update();
    EXPECT_EQ(effect.getParamSet()[0].mTime, 0.0f);
    a->release();
}

TEST(GrassEffect, UpdateAdvancesBySpeedTimesDelta)
{
    sMain main;
    ManualClock clock;
    main.setClock(clock);
    KxPropertyList properties;
    main.registerProperties(&properties);
    properties.find("mDeltaTime")->setF32(2.0f);
    rGrassWind* a = wind(1);
    {
        uGrassEffect effect;
        effect.setResource(a);
        effect.update();
        EXPECT_EQ(effect.getParamSet()[0].mTime, 2.0f) << "a 30-frames-per-second frame";
        effect.mSpeed = 0.5f;
        effect.update();
        EXPECT_EQ(effect.getParamSet()[1].mTime, 3.0f);
        effect.init();
        EXPECT_EQ(effect.getParamSet()[1].mTime, 0.0f) << "bound again";
    }
    EXPECT_EQ(a->getRefCount(), 1);
    a->release();
}

} // namespace
