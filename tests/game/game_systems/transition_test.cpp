#include "game/game_systems/transition.h"

#include <gtest/gtest.h>

#include "engine/framework/main_system.h"
#include "game/game_systems/vyr_unit.h"
#include "game/gui/gui_fade.h"

namespace {

class TransitionTest : public ::testing::Test {
protected:
    // Runs the fade unit's line for frames frames, then the system's step.
    void frames(int count)
    {
        for (int f = 0; f < count; ++f)
            units.moveLine(sTransition::kFadeLine);
        fades.move();
    }
    float alpha() const { return fades.getFadeUnit()->getColor().w; }

    sMain main;
    sVyrUnit units{49};
    sTransition fades;
};

// A fade-out keeps its priority: lower fade-ins are ignored until one of
// at least that priority shows the picture and leaves 0 in force.
TEST_F(TransitionTest, FadeOutPriorityHoldsUntilAnEqualFadeIn)
{
    fades.fadeOut(30, -1, 1);
    EXPECT_EQ(fades.getPriority(), 1);
    EXPECT_TRUE(fades.isFading());
    EXPECT_TRUE(fades.isFadedOut());
    frames(30);
    EXPECT_FALSE(fades.isFading());
    EXPECT_TRUE(fades.isFadedOut());
    EXPECT_EQ(alpha(), 1.0f);

    fades.fadeIn(30, -1, 0);
    fades.fadeOut(10, -1, 0);
    EXPECT_EQ(fades.getPriority(), 1);
    EXPECT_FALSE(fades.isFading()) << "both ignored";
    EXPECT_TRUE(fades.isFadedOut());

    fades.fadeIn(30, -1, 1);
    EXPECT_EQ(fades.getPriority(), 0);
    EXPECT_TRUE(fades.isFading());
    EXPECT_FALSE(fades.isFadedOut());
    frames(15);
    EXPECT_NEAR(alpha(), 0.5f, 1e-3f);
    frames(15);
    EXPECT_FALSE(fades.isFading());
    EXPECT_EQ(alpha(), 0.0f);

    fades.fadeOut(10, -1, 0);
    EXPECT_TRUE(fades.isFadedOut()) << "priority 0 is at least 0";
}

// No frames: a fade-in drops the fade unit, a fade-out is black at once.
TEST_F(TransitionTest, ZeroFramesActAtOnce)
{
    fades.fadeOut(0, -1, 2);
    ASSERT_NE(fades.getFadeUnit(), nullptr);
    EXPECT_FALSE(fades.isFading());
    EXPECT_TRUE(fades.isFadedOut());
    EXPECT_EQ(alpha(), 1.0f);
    uGUIFade* unit = fades.getFadeUnit();
    fades.fadeIn(0, -1, 2);
    EXPECT_EQ(fades.getFadeUnit(), nullptr);
    EXPECT_EQ(unit->getState(), uint32_t(cUnit::STATE_DYING)) << "killed, no longer kept";
    EXPECT_FALSE(unit->getFix());
    EXPECT_FALSE(fades.isFading());
    EXPECT_FALSE(fades.isFadedOut());
    EXPECT_EQ(fades.getPriority(), 0);
}

// Seconds become whole frames of the main system's rate, cut toward zero.
TEST_F(TransitionTest, SecondsFormsCountFramesOfTheMainRate)
{
    const struct {
        float fps;
        float seconds;
        int frames;
    } cases[] = {{60.0f, 0.5f, 30}, {60.0f, 0.51f, 30}, {30.0f, 0.5f, 15}, {60.0f, 0.01f, 0}};
    for (const auto& c : cases) {
        main.setFps(c.fps);
        fades.fadeInSec(0.0f, -1, 0);
        fades.fadeOutSec(c.seconds, -1, 0);
        if (c.frames > 0)
            frames(c.frames - 1);
        EXPECT_EQ(fades.isFading(), c.frames > 0) << c.fps << " " << c.seconds;
        frames(1);
        EXPECT_FALSE(fades.isFading()) << c.fps << " " << c.seconds;
        EXPECT_TRUE(fades.isFadedOut());
    }
}

TEST_F(TransitionTest, ViewMaskAndResetAndDeadUnit)
{
    fades.fadeOut(10, -1, 0);
    EXPECT_EQ(fades.getFadeUnit()->getDrawView(), sTransition::kDefaultViews);
    EXPECT_EQ(fades.getFadeUnit()->mOption, 0);
    EXPECT_TRUE(fades.getFadeUnit()->getFix());
    EXPECT_EQ(fades.getFadeUnit()->getMoveLine(), sTransition::kFadeLine);
    fades.fadeOut(10, 0x5, 0);
    EXPECT_EQ(fades.getFadeUnit()->getDrawView(), 0x5u);

    fades.fadeOut(10, -1, 3);
    fades.reset();
    EXPECT_EQ(fades.getFadeUnit(), nullptr);
    EXPECT_EQ(fades.getPriority(), 0);
    EXPECT_FALSE(fades.isFadedOut());

    // A unit someone else killed is forgotten at the next step.
    fades.fadeOut(10, -1, 0);
    uGUIFade* unit = fades.getFadeUnit();
    unit->setFix(false);
    unit->kill();
    fades.move();
    EXPECT_EQ(fades.getFadeUnit(), nullptr);
}

} // namespace
