#include <gtest/gtest.h>

#include <string>

#include "game/scenario/scenario_arg.h"
#include "tests/game/scenario/scenario_world.h"

namespace {

// Counts of the test task and end function, by argument.
int32_t countTask(cScenarioArg* arg)
{
    ++arg->mSFree2;
    return arg->mSFree3;
}

void countEnd(cScenarioArg* arg)
{
    ++arg->mSFree1;
}

class ScenarioEntry : public testing::Test {
protected:
    cScenario* counting(uint32_t bootType)
    {
        cScenario* e = mWorld.entry(bootType);
        e->setTask(countTask);
        e->setEnd(countEnd);
        return e;
    }

    ScenarioWorld mWorld;
};

// Each frame's contact mask (player 0 inside or not) against the frames on
// which the task and the end function ran.
TEST_F(ScenarioEntry, BootTypesFireOnTheirContacts)
{
    mWorld.player(0);
    const struct {
        uint32_t boot;
        const char* inside;
        const char* tasks;
        const char* ends;
    } cases[] = {
        {cScenario::BOOT_ALWAYS, "0110010", "1111111", "0000000"},
        {cScenario::BOOT_AREA_THEN_ALWAYS, "0010000", "0011111", "0000000"},
        {cScenario::BOOT_WHILE_INSIDE, "0110110", "0110110", "0001001"},
        {cScenario::BOOT_ONCE, "0110110", "0100000", "0100000"},
        {cScenario::BOOT_ON_ENTER, "0110110", "0100100", "0100100"},
        {7, "0110110", "0000000", "0000000"},
    };
    for (const auto& c : cases) {
        mWorld.mScenario.reset();
        cScenario* e = counting(c.boot);
        std::string tasks;
        std::string ends;
        for (const char* in = c.inside; *in; ++in) {
            mWorld.contact(e, *in == '1' ? 1u : 0u);
            const int32_t taskRuns = e->getArg()->mSFree2;
            const int32_t endRuns = e->getArg()->mSFree1;
            mWorld.frame();
            tasks += e->getArg()->mSFree2 > taskRuns ? '1' : '0';
            ends += e->getArg()->mSFree1 > endRuns ? '1' : '0';
        }
        EXPECT_EQ(tasks, c.tasks) << "boot " << c.boot;
        EXPECT_EQ(ends, c.ends) << "boot " << c.boot;
    }
}

TEST_F(ScenarioEntry, DetectionByCheckTypeAndPlayers)
{
    enum : uint32_t { NET = 0x100, OUT = 0x200 };
    // Players: bit N exists; NET << N driven by the network; OUT << N left
    // out of detection.
    const struct {
        const char* what;
        uint32_t players;
        uint32_t network;
        uint32_t excluded;
        uint32_t checkType;
        uint32_t attr;
        uint32_t contact;
        bool detected;
    } cases[] = {
        {"any player of all", 0x3, 0, 0, 0, 0x100, 0x2, true},
        {"nobody inside", 0x3, 0, 0, 0, 0x100, 0x0, false},
        {"a bit without a player", 0x1, 0, 0, 0, 0x100, 0x4, false},
        {"a network player inside does not count", 0x3, 0x2, 0, 0, 0x100, 0x2, false},
        {"a network player missing from the list", 0x3, 0x2, 0, 0, 0x101, 0x1, false},
        {"a network player in the list", 0x3, 0x2, 0, 0, 0x103, 0x1, true},
        {"an excluded player", 0x3, 0, 0x1, 0, 0x100, 0x1, false},
        {"every of 0 and 1: only 0", 0x3, 0, 0, 1, 0x103, 0x1, false},
        {"every of 0 and 1: both", 0x3, 0, 0, 1, 0x103, 0x3, true},
        {"no area test", 0x3, 0, 0, 2, 0x100, 0x3, false},
    };
    struct Excluded : uPlayer {
        bool isScenarioExcluded() override { return true; }
    };
    for (const auto& c : cases) {
        ScenarioWorld world;
        Excluded excluded[sPlayer::kSlotCount];
        for (uint32_t p = 0; p < sPlayer::kSlotCount; ++p) {
            if (!(c.players & (1u << p)))
                continue;
            uPlayer& pl = (c.excluded & (1u << p)) ? excluded[p] : world.player(p);
            if (c.excluded & (1u << p))
                world.mPlayers.setPlayer(p, &pl);
            pl.mControlState = (c.network & (1u << p)) ? uPlayer::CONTROL_NETWORK : uPlayer::CONTROL_NONE;
        }
        cScenario* e = world.entry(cScenario::BOOT_ONCE);
        e->getParam()->mCheckType = c.checkType;
        e->setDetectAttr(c.attr);
        world.contact(e, c.contact);
        EXPECT_EQ(e->isDetected(), c.detected) << c.what;
        if (c.checkType != 2 && !c.network && !c.excluded && !(c.contact & ~c.players)) {
            EXPECT_EQ(e->isHitByMask(), c.detected) << c.what;
        }
        world.mPlayers.setPlayer(0, nullptr);
        for (uint32_t p = 0; p < sPlayer::kSlotCount; ++p)
            world.mPlayers.setPlayer(p, nullptr);
    }
}

TEST_F(ScenarioEntry, GatesStopTheStep)
{
    mWorld.player(0);
    cScenario* e = counting(cScenario::BOOT_ALWAYS);
    e->getParam()->mSceNo = 30;
    mWorld.frame();
    EXPECT_EQ(e->getArg()->mSFree2, 1);
    // The campaign reaching 30 stops it for good.
    mWorld.base().mSceNo = 30;
    mWorld.frame();
    EXPECT_EQ(e->getArg()->mSFree2, 1);
    mWorld.base().mSceNo = 29;
    // The status flag blocks entries that obey it.
    mWorld.mFlags.setStatusFlagWord(cScenario::kStatusFlagBlock);
    mWorld.frame();
    EXPECT_EQ(e->getArg()->mSFree2, 2) << "not obeying the status flag";
    e->setStatusBits(cScenario::STATUS_OBEY_STATUS_FLAG, true);
    mWorld.frame();
    EXPECT_EQ(e->getArg()->mSFree2, 2);
    mWorld.mFlags.setStatusFlagWord(0);
    // The stop level, unless the entry steps during stops.
    mWorld.mFlags.orStopMask(cScenario::kStopMixBit, cMainFlags::STP_L_EVENT);
    mWorld.mFlags.updateStopMix();
    mWorld.frame();
    EXPECT_EQ(e->getArg()->mSFree2, 2);
    e->setStepDuringStop(true);
    mWorld.frame();
    EXPECT_EQ(e->getArg()->mSFree2, 3);
}

TEST_F(ScenarioEntry, TaskResultsAndRememberedFiring)
{
    mWorld.player(0);
    cScenario* done = counting(cScenario::BOOT_ALWAYS);
    done->getArg()->mSFree3 = cScenario::TASK_DONE;
    mWorld.frame();
    mWorld.frame();
    EXPECT_EQ(done->getArg()->mSFree2, 1) << "done: idle";
    EXPECT_TRUE(done->hasStatus(cScenario::STATUS_DONE));

    // A set flag counts as a firing remembered from before; firing sets it.
    cScenario* remembered = counting(cScenario::BOOT_ONCE);
    remembered->getParam()->mHitMemType = cScenarioParam::HITMEM_READ_A;
    remembered->getParam()->mHitMemIndex = 99010;
    cScenario* setter = counting(cScenario::BOOT_ONCE);
    setter->getParam()->mHitMemType = cScenarioParam::HITMEM_SET;
    setter->getParam()->mHitMemIndex = 99010;
    mWorld.contact(setter, 1);
    mWorld.frame();
    EXPECT_TRUE(mWorld.mFlags.isScenarioFlag(99010));
    EXPECT_TRUE(setter->hasStatus(cScenario::STATUS_FIRED | cScenario::STATUS_FIRED_NOW));
    mWorld.frame();
    EXPECT_EQ(remembered->getArg()->mSFree2, 1) << "fired without a player inside";
    EXPECT_FALSE(remembered->hasStatus(cScenario::STATUS_REMEMBERED)) << "firing clears the mark";
}

TEST_F(ScenarioEntry, ButtonPromptsFireAndRestAfterAPress)
{
    mWorld.player(0);
    mWorld.player(1);
    cScenario* repeat = mWorld.entry(cScenario::BOOT_BUTTON);
    repeat->setKind(4); // flag prompts
    repeat->getParam()->mBootType = cScenario::BOOT_BUTTON;
    repeat->getParam()->mActBtnTimer = 0.05f;
    cScenario* once = mWorld.entry(cScenario::BOOT_BUTTON_ONCE);
    once->setKind(3); // message prompts
    once->getParam()->mBootType = cScenario::BOOT_BUTTON_ONCE;
    mWorld.frame(); // the prompts are made
    ASSERT_NE(repeat->getButton(1), nullptr);
    ASSERT_NE(once->getButton(0), nullptr);
    EXPECT_EQ(repeat->getButton(1)->mPromptClass, 36);
    EXPECT_EQ(once->getButton(0)->mPromptClass, 0);
    EXPECT_EQ(repeat->getButton(1)->mKind, (1u << 8) | 1u);

    mWorld.mButtons.press(repeat->getButton(1));
    mWorld.mButtons.press(once->getButton(0));
    mWorld.frame();
    mWorld.mButtons.move();
    EXPECT_TRUE(repeat->hasStatus(cScenario::STATUS_FIRED_NOW));
    EXPECT_EQ(repeat->getButton(1)->mEnable, 0) << "resting after the press";
    EXPECT_EQ(repeat->getButton(0)->mEnable, 1);
    EXPECT_TRUE(once->hasStatus(cScenario::STATUS_FIRED));
    EXPECT_EQ(once->getButton(0), nullptr) << "a one-time prompt goes";
    for (int i = 0; i < 4; ++i)
        mWorld.frame();
    EXPECT_EQ(repeat->getButton(1)->mEnable, 1) << "back after its seconds";
    // The message prompt registered a note for the pressing player; the
    // flag prompt a writer under the every-stage key.
    EXPECT_NE(mWorld.mScenario.findTaskArray(sScenario::Key()), nullptr);
}

// The scenario orders' own detection: the end runs once, on the first
// detection; the done mark follows the result.
TEST_F(ScenarioEntry, DetectionFromTheOrdersEndsOnce)
{
    cScenario* e = counting(cScenario::BOOT_ALWAYS);
    e->runDetectTask(false);
    EXPECT_EQ(e->getArg()->mSFree1, 0);
    e->runDetectTask(true);
    EXPECT_EQ(e->getArg()->mSFree1, 1);
    EXPECT_TRUE(e->hasStatus(cScenario::STATUS_DONE));
    e->runDetectTask(false);
    EXPECT_FALSE(e->hasStatus(cScenario::STATUS_DONE));
    e->runDetectTask(true);
    EXPECT_EQ(e->getArg()->mSFree1, 1) << "the end ran already";
    // Ending an entry again runs nothing more.
    e->end();
    EXPECT_EQ(e->getArg()->mSFree1, 1);
}

} // namespace
