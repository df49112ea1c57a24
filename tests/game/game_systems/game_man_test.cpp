#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "game/area/game_area.h"
#include "game/area/vyr_area.h"
#include "game/chara/pl/player.h"
#include "game/chara/pl/player_system.h"
#include "game/game_systems/game_man.h"
#include "game/info/info_man.h"
#include "platform/online/online_fake.h"

namespace {

class GameMan : public testing::Test {
protected:
    sGameMan mGame;
};

TEST_F(GameMan, OptionsOfOthersGoToRecordZeroUnlessForcedOrTwoPlayer)
{
    // Without force, player 1's camera speed is record 0's.
    mGame.setCamSpeed(1, 7, false);
    EXPECT_EQ(mGame.getCamSpeed(0, false), 7);
    EXPECT_EQ(mGame.getCamSpeed(1, false), 7) << "read through record 0 too";
    // With force, record 1 only; still read through record 0.
    mGame.setCamSpeed(1, 9, true);
    EXPECT_EQ(mGame.getCamSpeed(1, false), 7);
    mGame.setTwoPlayer(1);
    EXPECT_EQ(mGame.getCamSpeed(1, false), 9);
    EXPECT_EQ(mGame.getCamSpeed(0, false), 7);
    mGame.setAimAssist(1, 3, false);
    EXPECT_EQ(mGame.getAimAssist(1, false), 3);
    EXPECT_EQ(mGame.getAimAssist(0, false), 0);
    // The own readers ignore the two-player word.
    mGame.setTwoPlayer(0);
    mGame.setAtkButton(1, 4, true);
    EXPECT_EQ(mGame.getAtkButtonOwn(1, false), 4);
    EXPECT_EQ(mGame.getAtkButton(1, false), 0);
    // Camera offsets: the setter rule, read from the own record.
    mGame.setCamOffsetY(1, sGameMan::CAM_INDOOR, -12, false);
    EXPECT_EQ(mGame.getCamOffsetY(0, sGameMan::CAM_INDOOR), -12);
    EXPECT_EQ(mGame.getCamOffsetY(1, sGameMan::CAM_INDOOR), 0);
    mGame.setCamOffsetFov(1, sGameMan::CAM_INDOOR_AIM, 30, true);
    EXPECT_EQ(mGame.getCamOffsetFov(1, sGameMan::CAM_INDOOR_AIM), 30);
    mGame.setCamOffsetX(1, 4, 99, true);
    EXPECT_EQ(mGame.getCamOffsetX(1, 4), 0);
}

// Every getter of a player past the slots gives its default; setters of
// such a player change nothing.
TEST_F(GameMan, PlayersPastTheSlotsReadTheDefaults)
{
    using Getter = int32_t (sGameMan::*)(uint32_t, bool) const;
    using Setter = void (sGameMan::*)(uint32_t, int32_t, bool);
    const struct {
        const char* name;
        Getter get;
        Setter set;
        int32_t fallback;
    } cases[] = {
        {"AtkButton", &sGameMan::getAtkButton, &sGameMan::setAtkButton, 0},
        {"ReadyButtonReverse", &sGameMan::getReadyButtonReverse, &sGameMan::setReadyButtonReverse, 1},
        {"CamSpeed", &sGameMan::getCamSpeed, &sGameMan::setCamSpeed, 5},
        {"AimSpeed", &sGameMan::getAimSpeed, &sGameMan::setAimSpeed, 5},
        {"CamReverse", &sGameMan::getCamReverse, &sGameMan::setCamReverse, 0},
        {"AimReverse", &sGameMan::getAimReverse, &sGameMan::setAimReverse, 0},
        {"CamSpeedUp", &sGameMan::getCamSpeedUp, &sGameMan::setCamSpeedUp, 0},
        {"AimSpeedUp", &sGameMan::getAimSpeedUp, &sGameMan::setAimSpeedUp, 1},
        {"CamVibration", &sGameMan::getCamVibration, &sGameMan::setCamVibration, 0},
        {"AutoReload", &sGameMan::getAutoReload, &sGameMan::setAutoReload, 0},
        {"AimAssist", &sGameMan::getAimAssist, &sGameMan::setAimAssist, 0},
        {"AtkButtonOwn", &sGameMan::getAtkButtonOwn, &sGameMan::setAtkButton, 0},
        {"ReadyButtonReverseOwn", &sGameMan::getReadyButtonReverseOwn, &sGameMan::setReadyButtonReverse, 1},
    };
    for (const auto& c : cases) {
        (mGame.*c.set)(0, 42, true);
        (mGame.*c.set)(8, 77, true);
        (mGame.*c.set)(uint32_t(-1), 77, false);
        EXPECT_EQ((mGame.*c.get)(8, false), c.fallback) << c.name;
        EXPECT_EQ((mGame.*c.get)(uint32_t(-1), true), c.fallback) << c.name;
        EXPECT_EQ((mGame.*c.get)(0, false), 42) << c.name;
    }
    EXPECT_EQ(mGame.getVibration(8, false), 0);
    EXPECT_EQ(mGame.getCamOffsetZ(8, 0), 0);
}

// While a game area runs, a checked read of a slot that no local human
// plays gives the defaults; the attack button's own reader checks always.
TEST_F(GameMan, PresenceCheckDuringAGameArea)
{
    mGame.setTwoPlayer(1);
    mGame.setCamSpeed(1, 8, false);
    mGame.setAtkButton(1, 2, false);
    EXPECT_EQ(mGame.getCamSpeed(1, true), 8) << "no game area: no check";
    EXPECT_EQ(mGame.getAtkButtonOwn(1, true), 0) << "checked without an area";

    sVyrArea areas;
    areas.changeArea(&aGame::DTI());
    ASSERT_NE(sVyrArea::getGameArea(), nullptr);
    EXPECT_TRUE(mGame.isPartnerAI(1));
    EXPECT_EQ(mGame.getCamSpeed(1, true), 5);
    EXPECT_EQ(mGame.getCamSpeed(1, false), 8);
    mGame.setCamOffsetZ(1, 0, 6, true);
    EXPECT_EQ(mGame.getCamOffsetZ(1, 0), 0) << "offsets check whenever an area runs";

    mGame.joinPlayer(1, 0, "Second", false);
    EXPECT_EQ(mGame.getCamSpeed(1, true), 8);
    EXPECT_EQ(mGame.getAtkButtonOwn(1, true), 2);
    EXPECT_EQ(mGame.getCamOffsetZ(1, 0), 6);
    mGame.setPlayerControlKind(1, sGameMan::CONTROL_NETWORK);
    EXPECT_TRUE(mGame.isNetworkPeer(1));
    EXPECT_EQ(mGame.getCamSpeed(1, true), 5);
    areas.reset();
    EXPECT_EQ(sVyrArea::getGameArea(), nullptr);
}

TEST_F(GameMan, StageClasses)
{
    sInfoMan info;
    const struct {
        int32_t stage;
        bool game, s9000, s600, s700, s500;
    } cases[] = {
        {999, false, false, false, false, false}, {1000, true, false, false, false, false},
        {9000, false, true, false, false, false}, {9001, true, false, false, false, false},
        {599, false, false, false, false, true},  {500, false, false, false, false, true},
        {600, false, false, true, false, false},  {699, false, false, true, false, false},
        {700, false, false, false, true, false},  {799, false, false, false, true, false},
        {800, false, false, false, false, false},
    };
    for (const auto& c : cases) {
        info.getGameInfo().mTempData.mBase.mStageNo = c.stage;
        for (int32_t stage : {c.stage, -1}) {
            EXPECT_EQ(sGameMan::isGameStage(stage), c.game) << stage << " " << c.stage;
            EXPECT_EQ(sGameMan::isStage9000(stage), c.s9000) << c.stage;
            EXPECT_EQ(sGameMan::isStage600s(stage), c.s600) << c.stage;
            EXPECT_EQ(sGameMan::isStage700s(stage), c.s700) << c.stage;
            EXPECT_EQ(mGame.isStage500s(stage), c.s500) << c.stage;
        }
    }
    mGame.setGameMode(6);
    EXPECT_TRUE(mGame.isStage500s(1000));
}

TEST_F(GameMan, JoiningAndFindingPlayers)
{
    sInfoMan info;
    EXPECT_EQ(mGame.getJoinMask(), 3u);
    EXPECT_EQ(mGame.getJoinedCount(), 2u);
    EXPECT_EQ(mGame.findPlayerByPad(0), -1);
    EXPECT_EQ(mGame.findFirstPadZeroPlayer(), 0);
    EXPECT_EQ(mGame.getLocalControllerCount(), 1);

    mGame.joinPlayer(1, 0, "Left", true);
    mGame.joinPlayer(4, 2, "Far", false);
    EXPECT_EQ(mGame.getLocalPlayerIndex(), 1);
    EXPECT_EQ(info.getJoinNotice(), 4);
    EXPECT_EQ(mGame.getJoinMask(), 0x13u);
    EXPECT_EQ(mGame.getJoinedCount(), 3u);
    EXPECT_EQ(mGame.findPlayerByPad(2), 4);
    EXPECT_EQ(mGame.findFirstPadZeroPlayer(), 1);
    EXPECT_EQ(mGame.getPlayerControlKind(4), sGameMan::CONTROL_LOCAL);
    EXPECT_TRUE(mGame.isPartnerAI(0));
    EXPECT_FALSE(mGame.isPartnerAI(5)) << "not joined";
    EXPECT_EQ(mGame.getPlayerControlKind(9), 0);
    EXPECT_EQ(mGame.getPlayerPadNo(9), -1);
    EXPECT_STREQ(mGame.getPlayerName(4).getText(), "Far");
    mGame.joinPlayer(8, 3, "None", true);
    EXPECT_EQ(mGame.getLocalPlayerIndex(), 1);
    EXPECT_EQ(mGame.getPartnerIndex(0), 1);
    EXPECT_EQ(mGame.getPartnerIndex(1), 0);
    EXPECT_EQ(mGame.getPartnerIndex(2), -1);
    // A pad on the partner's slot: two controllers on this machine.
    mGame.setPlayerPadNo(0, 1);
    EXPECT_EQ(mGame.getLocalControllerCount(), 2);
    mGame.reset();
    EXPECT_EQ(mGame.getJoinMask(), 3u);
    EXPECT_EQ(mGame.getPlayerPadNo(0), -1);
    EXPECT_TRUE(mGame.getPlayerName(4).isEmpty());
}

TEST_F(GameMan, EmptyNameOfSlotZeroTakesThePlatformNameCutTo17Characters)
{
    platform::online::FakeClient client("english");
    platform::online::setClient(0, &client);
    platform::online::FakeClient::setPersonaNameOf(platform::online::FakeClient::userIdFor(0),
                                                   "Ångström-Ährenfeld-Ölmühle");
    mGame.setPlayerName(0, "");
    mGame.setPlayerName(1, "");
    platform::online::setClient(0, nullptr);
    EXPECT_EQ(std::string(mGame.getPlayerName(0).getText()), "Ångström-Ährenfel");
    EXPECT_TRUE(mGame.getPlayerName(1).isEmpty());
}

TEST_F(GameMan, EventQueueKeepsTheLatestEight)
{
    for (int32_t i = 0; i < 9; ++i)
        mGame.addEvent(i, -i, i == 8 ? "a text of more than thirty-one characters" : nullptr);
    ASSERT_EQ(mGame.getEventCount(), 8u);
    EXPECT_EQ(mGame.getEvent(0).a, 1) << "the first was dropped";
    EXPECT_EQ(mGame.getEvent(7).b, -8);
    EXPECT_STREQ(mGame.getEvent(7).text, "a text of more than thirty-one ");
    EXPECT_STREQ(mGame.getEvent(6).text, "");
    mGame.popEvent();
    EXPECT_EQ(mGame.getEventCount(), 7u);
    EXPECT_EQ(mGame.getEvent(0).a, 2);
    EXPECT_EQ(mGame.getEvent(7).a, 0) << "the freed entry is cleared";
    mGame.clearEvents();
    mGame.popEvent();
    EXPECT_EQ(mGame.getEventCount(), 0u);
}

TEST_F(GameMan, TimersRunDownAndStop)
{
    EXPECT_FALSE(mGame.getTimer(0).active);
    EXPECT_EQ(mGame.getTimer(0).seconds, -1.0f);
    EXPECT_EQ(mGame.getTimer(1).seconds, 5.0f);
    mGame.startTimer(0, 0.05f);
    mGame.startTimer(1, -1.0f);
    mGame.stepTimers(1.0f / 60);
    mGame.stepTimers(1.0f / 60);
    EXPECT_TRUE(mGame.getTimer(0).active);
    mGame.stepTimers(1.0f / 60);
    EXPECT_FALSE(mGame.getTimer(0).active);
    EXPECT_TRUE(mGame.getTimer(1).active) << "-1 never runs down";
    EXPECT_EQ(mGame.getTimer(1).seconds, -1.0f);
}

TEST_F(GameMan, VoiceStatesReuseFreeRecords)
{
    mGame.setVoiceState(1, 10);
    mGame.setVoiceState(2, 20);
    EXPECT_TRUE(mGame.isAnyVoiceAbove(15));
    mGame.setVoiceState(2, 5);
    EXPECT_FALSE(mGame.isAnyVoiceAbove(15));
    mGame.releaseVoiceStates();
    EXPECT_FALSE(mGame.isAnyVoiceAbove(-100));
    mGame.setVoiceState(7, 30);
    EXPECT_TRUE(mGame.isAnyVoiceAbove(15));
}

TEST_F(GameMan, SmallWordsAndTables)
{
    const int32_t defaults[] = {1, 1, 0, 1, 1, 0, 1};
    for (uint32_t i = 0; i < 7; ++i)
        EXPECT_EQ(mGame.getGameWord(i), defaults[i]) << i;
    mGame.setGameWord(7, 5);
    EXPECT_EQ(mGame.getGameWord(7), 0);
    EXPECT_EQ(mGame.getPlayerValue2(0), -1);
    EXPECT_EQ(mGame.getPlayerValue2(2), 0);
    mGame.setPlayerFlagBit(true, 3);
    mGame.setPlayerFlagBit(true, 16);
    EXPECT_TRUE(mGame.isPlayerFlagBit(3));
    EXPECT_TRUE(mGame.isAnyPlayerFlag());
    mGame.setPlayerFlagBit(false, 3);
    EXPECT_FALSE(mGame.isAnyPlayerFlag());

    const struct {
        uint16_t key;
        uint8_t sub;
        int32_t result;
    } rows[] = {{21, 0, 0}, {24, 0, 0}, {25, 0, -1}, {21, 1, -1}, {20, 0, -1}};
    for (const auto& r : rows) {
        uint8_t a = 99, b = 99;
        EXPECT_EQ(sGameMan::lookupSpecialRow(r.key, r.sub, &a, &b), r.result) << r.key;
        EXPECT_EQ(a, r.result == 0 ? 0 : 99);
        EXPECT_EQ(b, r.result == 0 ? 15 : 99);
    }
}

// Off the game stages (and on stage 9000) a player unit holding the game
// suspends it; on a game stage only the status word does.
TEST_F(GameMan, PlayerHoldingTheGameSuspendsItOffTheGameStages)
{
    sInfoMan info;
    sPlayer players;
    uPlayer holder;
    players.setPlayer(5, &holder);
    const struct {
        int32_t stage;
        bool holds;
        bool suspended;
    } cases[] = {{500, true, true},   {500, false, false}, {999, true, true},
                 {1000, true, false}, {1101, true, false}, {9000, true, true}};
    for (const auto& c : cases) {
        info.getGameInfo().mTempData.mBase.mStageNo = c.stage;
        holder.setFlag(0x4000, c.holds);
        EXPECT_EQ(sGameMan::isSuspended(), c.suspended) << c.stage << " " << c.holds;
    }
    players.setPlayer(5, nullptr);
}

// A slot's pad record is the pad system's record of its pad number; a slot
// without a pad, a number past the pads or no pad system gives none.
TEST_F(GameMan, PlayerPadIsThePadSystemsRecordOfTheSlotsPad)
{
    mGame.joinPlayer(1, 2, "Second", false);
    mGame.joinPlayer(2, 4, "Third", false);
    EXPECT_EQ(mGame.getPlayerPad(1), nullptr) << "no pad system";
    sPad pads;
    EXPECT_EQ(mGame.getPlayerPad(1), &pads.getPad(2));
    EXPECT_EQ(mGame.getPlayerPad(2), nullptr);
    mGame.setPlayerPadNo(1, -1);
    EXPECT_EQ(mGame.getPlayerPad(1), nullptr);
    EXPECT_EQ(mGame.getPlayerPad(8), nullptr);
}

} // namespace
