#include <gtest/gtest.h>

#include "game/area/game_area.h"
#include "game/area/vyr_area.h"
#include "game/fsm/fsm_order.h"
#include "game/network/network_manage.h"
#include "game/scenario/scenario_arg.h"
#include "game/scenario/scenario_tasks.h"
#include "game/sound/vyr_sound.h"
#include "tests/game/scenario/scenario_world.h"

namespace {

class Guest : public sNetworkManage {
public:
    bool isHost() const override { return false; }
};

// A checkpoint entry of the current stage, player 0 inside its area.
class ScenarioArgs : public testing::Test {
protected:
    void SetUp() override
    {
        mAreas.changeArea(&aGame::DTI());
        mGame = sVyrArea::getGameArea();
        mGame->setReady(true);
        mWorld.player(0).mHealth = 10.0f;
    }

    cScenarioArg_CHP* checkpoint(uint32_t sceNo, bool setSceNo, bool setFlag)
    {
        mEntry = mWorld.entry(cScenario::BOOT_ALWAYS);
        mEntry->setKind(5);
        auto* chp = static_cast<cScenarioArg_CHP*>(mEntry->getArg());
        chp->mSceNo = sceNo;
        chp->mbSetSceNo = setSceNo;
        chp->mbSetRSF = setFlag;
        chp->mRSFNo = 99020;
        chp->mStartPosNo = 7;
        mWorld.contact(mEntry, 1);
        return chp;
    }

    void frames(int n)
    {
        for (int i = 0; i < n; ++i)
            mWorld.frame();
    }

    ScenarioWorld mWorld;
    sVyrArea mAreas;
    aGame* mGame = nullptr;
    cScenario* mEntry = nullptr;
};

TEST_F(ScenarioArgs, CheckpointOnTheHostRaisesTheScenarioNumber)
{
    checkpoint(30, true, false);
    mWorld.player(1).mHealth = 0.0f; // a player down holds it back
    frames(3);
    EXPECT_EQ(mWorld.base().mSceNo, 0u);
    mWorld.player(1).mHealth = 5.0f;
    mWorld.player(1).mCharaFlag = uPlayer::kCharaFlagNoCheckpoint;
    frames(2);
    EXPECT_EQ(mWorld.base().mSceNo, 0u);
    mWorld.player(1).mCharaFlag = 0;
    mGame->setReady(false);
    frames(2);
    EXPECT_EQ(mWorld.base().mSceNo, 0u) << "the game area is not ready";
    mGame->setReady(true);
    mWorld.frame(); // detected: passes, handed to the system's checkpoints
    EXPECT_EQ(mWorld.base().mSceNo, 30u);
    EXPECT_EQ(mWorld.base().mStartPosIdx, 7);
    EXPECT_EQ(mGame->getCheckpointCount(), 1u);
    mWorld.frame();
    EXPECT_TRUE(mEntry->hasStatus(cScenario::STATUS_FINISHED));
}

TEST_F(ScenarioArgs, ACheckpointAlreadyReachedIsDoneWithoutTouchingTheRecord)
{
    mWorld.base().mSceNo = 50;
    mWorld.base().mStartPosIdx = 2;
    checkpoint(30, true, false);
    mWorld.contact(mEntry, 0);
    mWorld.frame();
    EXPECT_TRUE(mEntry->hasStatus(cScenario::STATUS_FINISHED));
    EXPECT_EQ(mWorld.base().mStartPosIdx, 2);
    EXPECT_EQ(mGame->getCheckpointCount(), 0u);
}

TEST_F(ScenarioArgs, CheckpointFlagOnTheHostAndTheGuest)
{
    checkpoint(0, false, true);
    mWorld.frame();
    EXPECT_TRUE(mWorld.mFlags.isScenarioFlag(99020));
    EXPECT_EQ(mWorld.base().mStartPosIdx, 7);
    EXPECT_EQ(mGame->getCheckpointCount(), 1u);
    mWorld.mScenario.reset();
    mWorld.mFlags.clearScenarioFlag(99020);

    // A guest asks for the flag and asks again each second until it holds.
    Guest network;
    cScenarioArg_CHP* chp = checkpoint(0, false, true);
    mWorld.frame();
    EXPECT_EQ(chp->getTaskState(), 20u);
    EXPECT_EQ(mGame->getCheckpointCount(), 1u) << "only the host records";
    mWorld.mFlags.clearScenarioFlag(99020); // the request has not come through
    frames(58);
    EXPECT_FALSE(mWorld.mFlags.isScenarioFlag(99020));
    frames(4); // a second: back to passing, which asks again
    EXPECT_TRUE(mWorld.mFlags.isScenarioFlag(99020));
    mWorld.frame();
    EXPECT_TRUE(mEntry->hasStatus(cScenario::STATUS_FINISHED));
}

TEST_F(ScenarioArgs, CheckpointNumberOnAGuestWaitsForTheCampaign)
{
    Guest network;
    cScenarioArg_CHP* chp = checkpoint(30, true, false);
    mWorld.frame();
    EXPECT_EQ(chp->getTaskState(), 21u);
    EXPECT_EQ(mWorld.mScenario.getCheckpointCount(), 0u) << "a guest hands nothing to the system";
    EXPECT_EQ(mWorld.base().mSceNo, 30u) << "offline the game manager raises it at once";
    mWorld.frame();
    EXPECT_TRUE(mEntry->hasStatus(cScenario::STATUS_FINISHED));
    EXPECT_EQ(mGame->getCheckpointCount(), 0u);
}

TEST_F(ScenarioArgs, FlagWriterRepeatsUntilTheFlagHolds)
{
    const struct {
        uint8_t type;
        uint32_t no;
        bool value;
    } cases[] = {{cScenarioArg_Flag::FLAG_SCENARIO, 99030, true},
                 {cScenarioArg_Flag::FLAG_SCENARIO, 99031, false},
                 {cScenarioArg_Flag::FLAG_ORDER, 700, true}};
    for (const auto& c : cases) {
        mWorld.mScenario.reset();
        if (!c.value)
            mWorld.mFlags.setScenarioFlag(c.no);
        cScenario* e = mWorld.entry(cScenario::BOOT_ONCE);
        e->setKind(4);
        auto* arg = static_cast<cScenarioArg_Flag*>(e->getArg());
        arg->mFlagType = c.type;
        arg->mFlagNo = c.no;
        arg->mFlagValue = c.value;
        mWorld.contact(e, 1);
        // Fires and registers the writer for every stage, whose array comes
        // later in this frame's walk: it writes at once.
        mWorld.frame();
        const sScenario::Key all;
        sScenario::cStageTaskArray* writers = mWorld.mScenario.findTaskArray(all);
        ASSERT_NE(writers, nullptr);
        ASSERT_EQ(writers->mTaskArray[4].getLength(), 1u);
        auto* writer = static_cast<cScenario*>(writers->mTaskArray[4].get(0));
        if (c.type == cScenarioArg_Flag::FLAG_ORDER) {
            EXPECT_TRUE(cFSMOrder::checkFlag(c.no));
        } else {
            EXPECT_EQ(mWorld.mFlags.isScenarioFlag(c.no), c.value);
            // Undone before it was seen: the writer keeps waiting, then
            // writes again after its second.
            if (c.value) {
                mWorld.mFlags.clearScenarioFlag(c.no);
                frames(30);
                EXPECT_FALSE(writer->isFinished());
                frames(32);
                EXPECT_TRUE(mWorld.mFlags.isScenarioFlag(c.no));
                EXPECT_FALSE(writer->isFinished());
            }
        }
        mWorld.frame(); // the first frame after the write that sees it
        EXPECT_TRUE(writer->isFinished()) << c.no;
    }
}

TEST_F(ScenarioArgs, ScenarioNumberTasks)
{
    mWorld.base().mSceNo = 20;
    cScenario* lower = mWorld.mScenario.addSceNoTask(10);
    cScenario* higher = mWorld.mScenario.addSceNoTask(25);
    EXPECT_EQ(lower->getLastHitMask(), 0u);
    mWorld.mFlags.orStopMask(cScenario::kStopMixBit, cMainFlags::STP_L_SYS);
    mWorld.mFlags.updateStopMix();
    mWorld.frame(); // they step during stops
    EXPECT_TRUE(lower->isFinished());
    EXPECT_TRUE(higher->isFinished());
    EXPECT_EQ(mWorld.base().mSceNo, 25u) << "a lower number changes nothing";
    cScenario* advance = mWorld.mScenario.addSceNoAdvanceTask(27);
    mWorld.frame();
    EXPECT_EQ(mWorld.base().mSceNo, 27u);
    mWorld.frame();
    EXPECT_TRUE(advance->isFinished());
    cScenario* flag = mWorld.mScenario.addFlagTask(99040, true);
    mWorld.frame();
    EXPECT_TRUE(mWorld.mFlags.isScenarioFlag(99040));
    EXPECT_TRUE(flag->isFinished());
}

TEST_F(ScenarioArgs, NotesPlayTheirSoundAndWaitForThePlayer)
{
    sVyrSound sound;
    cScenario* note =
        mWorld.mScenario.addNoteMessage(0, 1, 2, 3, 4, 5.0f, -1, 2, 6, 77, {1.0f, 2.0f, 3.0f}, false, 1, 0);
    ASSERT_NE(note, nullptr);
    EXPECT_TRUE(note->hasStatus(cScenario::STATUS_NOTE));
    mWorld.frame();
    EXPECT_EQ(sound.getLastSe().count, 1u);
    EXPECT_EQ(sound.getLastSe().number, 77);
    EXPECT_EQ(sound.getLastSe().bankKind, 6);
    EXPECT_FLOAT_EQ(sound.getLastSe().position.z, 3.0f);
    EXPECT_FALSE(sound.getLastSe().onUnit);
    frames(3);
    EXPECT_FALSE(note->isFinished());
    EXPECT_EQ(sound.getLastSe().count, 1u) << "the sound plays once";
    mWorld.player(0).mControlState = uPlayer::CONTROL_NOTE_END;
    mWorld.frame();
    EXPECT_TRUE(note->isFinished());
    EXPECT_FALSE(note->hasStatus(cScenario::STATUS_NOTE)) << "the note's end takes it off";

    // On a unit; a note without its player is done at once; without the
    // wait flag it stays.
    mWorld.mScenario.addNoteMessage(0, 0, 0, 0, 0, 5.0f, -1, 1, 6, 78, {}, false, 0, 0);
    cScenario* nobody = mWorld.mScenario.addNoteMessage(5, 0, 0, 0, 0, 5.0f, -1, 0, 0, 0, {}, false, 1, 0);
    mWorld.frame();
    EXPECT_TRUE(sound.getLastSe().onUnit);
    EXPECT_EQ(sound.getLastSe().owner, &mWorld.player(0));
    EXPECT_TRUE(nobody->isFinished());
    // A message entry registers a note for every player.
    cScenario* message = mWorld.entry(cScenario::BOOT_ALWAYS);
    message->setKind(3);
    message->getParam()->mBootType = cScenario::BOOT_ALWAYS;
    mWorld.frame();
    bool forEveryone = false;
    for (KxObject* element : mWorld.mScenario.findTaskArray(sScenario::currentStageKey())->mTaskArray[4].elements()) {
        const cScenarioArg* arg = static_cast<cScenario*>(element)->getArg();
        if (arg->isKindOf(&cScenarioArg_Note::DTI()) &&
            static_cast<const cScenarioArg_Note*>(arg)->mPlayer == cScenarioArg_Note::kAllPlayers)
            forEveryone = true;
    }
    EXPECT_TRUE(forEveryone);
}

} // namespace
