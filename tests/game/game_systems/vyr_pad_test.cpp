#include "game/game_systems/vyr_pad.h"

#include <gtest/gtest.h>

#include <memory>

#include "game/achievement/vyr_keyboard.h"
#include "game/game_systems/main_flags.h"
#include "game/gui/guide_manager_gui.h"
#include "tests/engine/framework/input_fixture.h"

namespace {

class TestVyrPad : public sVyrPad {
public:
    uint64_t getTime() override { return mNow; }
    uint64_t mNow = 10000;
};

class VyrPadTest : public InputFixture {
protected:
    void SetUp() override
    {
        InputFixture::SetUp();
        pads = std::make_unique<TestVyrPad>();
    }
    void TearDown() override
    {
        pads.reset();
        InputFixture::TearDown();
    }
    // Distinct words on every slot: slot n reads n + 1 everywhere.
    void fillSlots()
    {
        for (uint32_t n = 0; n < sPad::kPadNum; ++n) {
            sPad::Pad& pad = pads->getPad(n);
            pad.mOn = pad.mTrg = pad.mRep = n + 1;
            pad.mLx = pad.mLy = pad.mRx = pad.mRy = int32_t(n + 1);
            pad.mRz = pad.mLz = uint8_t(n + 1);
        }
    }
    // Every per-player read of player at level agrees; answers that value.
    uint32_t readAll(int32_t player, int32_t level)
    {
        const uint32_t on = pads->getOn(player, level);
        EXPECT_EQ(pads->getTrg(player, level), on);
        EXPECT_EQ(pads->getRep(player, level), on);
        EXPECT_EQ(uint32_t(pads->getLx(player, level)), on);
        EXPECT_EQ(uint32_t(pads->getLy(player, level)), on);
        EXPECT_EQ(uint32_t(pads->getRx(player, level)), on);
        EXPECT_EQ(uint32_t(pads->getRy(player, level)), on);
        EXPECT_EQ(pads->getRT(player, level), on);
        EXPECT_EQ(pads->getLT(player, level), on);
        return on;
    }

    cSystem mLock;
    std::unique_ptr<TestVyrPad> pads;
};

// Reads follow the player's slot and answer nothing for a player without a
// usable slot, below the slot's input level or while pads are ignored.
TEST_F(VyrPadTest, PerPlayerReadsFollowTheSlotAndItsGates)
{
    fillSlots();
    pads->setPadNoOfPlayer(0, 2);
    pads->setPadNoOfPlayer(2, 3);
    pads->setPadNoOfPlayer(3, 7);
    pads->setInputLevel(3, 5);
    EXPECT_EQ(pads->hasSubPad(), -1);
    const struct {
        int32_t player;
        int32_t level;
        uint32_t expected;
    } cases[] = {
        {0, 0, 3},  // main player on slot 2
        {1, 0, 0},  // no second pad
        {2, 4, 0},  // slot 3 below its level
        {2, 5, 4},  // at its level
        {3, 9, 0},  // slot 7 does not exist
        {4, 9, 0},  // no such player
        {-1, 9, 0}, // no such player
    };
    for (const auto& c : cases)
        EXPECT_EQ(readAll(c.player, c.level), c.expected) << c.player << " at " << c.level;
    EXPECT_EQ(pads->getTrgOfPad(1, 0), 2u);
    EXPECT_EQ(pads->getTrgOfPad(3, 4), 0u);
    EXPECT_EQ(pads->getTrgOfPad(-1, 0), 0u);
    EXPECT_EQ(pads->getTrgOfPad(4, 0), 0u);

    pads->setPadNoOfPlayer(1, 0);
    EXPECT_EQ(pads->hasSubPad(), 1);
    EXPECT_EQ(readAll(1, 0), 1u);
    pads->resetPadAssignment();
    EXPECT_EQ(pads->getPadNoOfPlayer(0), 0);
    EXPECT_EQ(pads->getPadNoOfPlayer(1), -1);
    EXPECT_EQ(pads->getPadNoOfPlayer(2), 0);
    EXPECT_EQ(readAll(1, 0), 0u);
}

// While the guide is open pads answer nothing, and they stay quiet until
// 0.1 s of frame time has passed after it closed.
TEST_F(VyrPadTest, GuideHidesPadsUntilTheHoldOffRunsOut)
{
    cMainFlags flags(mLock);
    fillSlots();
    const struct {
        bool guide;
        float seconds;
        uint32_t read;
    } frames[] = {
        {false, 0.05f, 1}, {true, 0.05f, 0},  {true, 0.05f, 0},  {false, 0.05f, 0}, // closes: 0.1 s to go
        {false, 0.05f, 0}, {false, 0.05f, 0}, {false, 0.05f, 1},
    };
    int frame = 0;
    for (const auto& f : frames) {
        flags.setSystemFlagWord(f.guide ? sVyrPad::kGuideFlag : 0);
        pads->step(f.seconds);
        fillSlots(); // the engine's update cleared the words of absent pads
        EXPECT_EQ(pads->getOn(0, 0), f.read) << "frame " << frame++;
    }
}

// A present pad repeats after 180; a missing one is looked for again.
TEST_F(VyrPadTest, PresentPadsGetTheRepeatStartAndMissingOnesAreDetected)
{
    pads->step(0.0f);
    EXPECT_EQ(pads->getPad(0).mKind, sPad::KIND_NONE);
    devices.connectPad(0, gamepad());
    pads->mNow += 1000;
    pads->step(0.0f);
    EXPECT_EQ(pads->getPad(0).mKind, sPad::KIND_GAMEPAD);
    EXPECT_EQ(pads->getPad(0).getRepeatStartTime(), sVyrPad::kRepeatStart);
    EXPECT_NE(pads->getPad(1).getRepeatStartTime(), sVyrPad::kRepeatStart);
}

TEST_F(VyrPadTest, TriggerCancelRequestLastsTwoFrames)
{
    pads->requestNextTrgCancel();
    pads->step(0.0f);
    EXPECT_TRUE(pads->isNextTrgEnable());
    pads->step(0.0f);
    EXPECT_FALSE(pads->isNextTrgEnable());
    pads->step(0.0f);
    EXPECT_FALSE(pads->isNextTrgEnable());
}

// The title's main-pad choice: the guide's pending choice first, then the
// first slot with a select button, or the slot reached when the keyboard or
// mouse spoke.
TEST_F(VyrPadTest, SelectMainPadTakesGuideChoicePadOrKeyboard)
{
    sVyrKeyboard keys;
    sGuideManagerGUI guide;
    const struct {
        const char* name;
        bool guidePending;
        uint32_t trg[4];
        uint32_t keyState;
        uint8_t keyStatus;
        bool chosen;
        int32_t main;
    } cases[] = {
        {"nothing", false, {0, 0, 0, 0}, 0, 0, false, 9},
        {"other buttons", false, {0x1, 0x0FF0, 0x10000, 0}, 0, 0, false, 9},
        {"start on slot 2", false, {0, 0, 0x8, 0x1000}, 0, 0, true, 2},
        {"face button on slot 3", false, {0, 0, 0, 0x8000}, 0, 0, true, 3},
        {"keyboard state bit", false, {0, 0, 0x8, 0}, 0x2000, 0, true, 0},
        {"mouse state bit", false, {0, 0, 0, 0}, 0x2, 0, true, 0},
        {"keyboard status bit", false, {0, 0, 0, 0}, 0, 0x40, true, 0},
        {"other keyboard bits", false, {0, 0, 0, 0}, 0x1, 0x80, false, 9},
        {"guide choice", true, {0, 0, 0x8, 0}, 0, 0, true, 1},
    };
    for (const auto& c : cases) {
        pads->setPadNoOfPlayer(0, 9);
        pads->setPadNoOfPlayer(1, 3);
        guide.mbPadChoicePending = c.guidePending;
        guide.mChosenPad = 1;
        keys.mStateFlag = c.keyState;
        keys.mStatus = c.keyStatus;
        for (uint32_t n = 0; n < 4; ++n)
            pads->getPad(n).mTrg = c.trg[n];
        EXPECT_EQ(pads->selectMainPad(), c.chosen) << c.name;
        EXPECT_EQ(pads->getPadNoOfPlayer(0), c.main) << c.name;
        EXPECT_EQ(pads->getPadNoOfPlayer(1), c.chosen ? -1 : 3) << c.name;
        EXPECT_FALSE(guide.mbPadChoicePending) << c.name;
    }
}

TEST_F(VyrPadTest, VibrationReachesOnlyTheSlotOfTheNamedPlayer)
{
    pads->setPadNoOfPlayer(0, 2);
    pads->vibrateLow(0, 100, 200, 30);
    pads->vibrateHigh(0, 100, 200, 30);
    pads->vibrateLow(1, 100, 200, 30); // no second pad
    pads->vibrateHigh(5, 100, 200, 30);
    for (uint32_t n = 0; n < sPad::kPadNum; ++n) {
        EXPECT_EQ(pads->getPad(n).mRightRamps[0].mActive != 0, n == 2) << n;
        EXPECT_EQ(pads->getPad(n).mLeftRamps[0].mActive != 0, n == 2) << n;
    }
}

} // namespace
