#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/framework/unit_system.h"
#include "game/achievement/account_manager.h"
#include "game/area/game_area.h"
#include "game/area/vyr_area.h"
#include "game/game_systems/game_man.h"
#include "game/game_systems/main_pause.h"
#include "game/game_systems/save_manager.h"
#include "game/gui/guide_manager_gui.h"
#include "game/gui/vyr_gui.h"
#include "game/info/info_man.h"
#include "game/network/network_manage.h"
#include "game/network/session_manager.h"
#include "game/network/session_manager_sub.h"
#include "game/raid/raid_manager.h"
#include "game/sound/vyr_sound.h"

namespace {

std::vector<std::string> gAreaLog;

// The game area with its steps written down.
class RecordingGame : public aGame {
    KX_DTI_DECLARE(RecordingGame)

public:
    void resume() override { gAreaLog.push_back("resume"); }
    void onSessionLost() override { gAreaLog.push_back("session lost"); }
    void requestNetStage(int32_t kind, int32_t value) override
    {
        gAreaLog.push_back("net stage " + std::to_string(kind) + " " + std::to_string(value));
    }
    void returnToTitle(int32_t reason, int32_t value) override
    {
        gAreaLog.push_back("title " + std::to_string(reason) + " " + std::to_string(value));
    }
};
KX_DTI_DEFINE(RecordingGame, aGame, 0, 0)

class MusicSound : public sVyrSound {
public:
    void resetMusicState() override { ++mResets; }
    int mResets = 0;
};

// A session of two members, this machine hosting.
class TwoMembers : public sNetworkManage {
public:
    int32_t getMemberNum() const override { return 2; }
    bool isSessionKindA() const override { return true; }
    void quitToOffline(int32_t reason) override { mQuit = reason; }
    int32_t mQuit = 0;
};

class MainPause : public testing::Test {
protected:
    void SetUp() override
    {
        gAreaLog.clear();
        mpUnits = new sUnit(49, 64);
        mGame.joinPlayer(0, 0, "One", true);
    }
    void TearDown() override { delete mpUnits; }

    // One frame's pause steps at a tenth of a second.
    void frame(float seconds = 0.1f)
    {
        mPause.applyPauseChange();
        mPause.checkResume(seconds);
        mPause.runPauseDelay(seconds);
    }
    std::vector<uint32_t> pausedLines() const
    {
        std::vector<uint32_t> lines;
        for (uint32_t line = 0; line < sUnit::kMaxLines; ++line) {
            if (mpUnits->getLine(line).getPause())
                lines.push_back(line);
        }
        return lines;
    }
    std::vector<uint32_t> allBut(std::vector<uint32_t> left) const
    {
        std::vector<uint32_t> lines;
        for (uint32_t line = 0; line < sUnit::kMaxLines; ++line) {
            if (std::find(left.begin(), left.end(), line) == left.end())
                lines.push_back(line);
        }
        return lines;
    }
    aGame* startGameArea()
    {
        mAreas.changeArea(&RecordingGame::DTI());
        return sVyrArea::getGameArea();
    }

    sUnit* mpUnits = nullptr;
    sVyrArea mAreas;
    MusicSound mSound;
    sGameMan mGame;
    sInfoMan mInfo;
    sVyrGUI mGui;
    sRaidManager mRaid;
    cMainPause mPause;
};

TEST_F(MainPause, RequestsWaitForTheDelayThatEveryEndRestarts)
{
    EXPECT_TRUE(mPause.canRequestPause());
    EXPECT_TRUE(mPause.requestPause());
    EXPECT_FALSE(mPause.requestPause()) << "one is pending";
    EXPECT_TRUE(mPause.canRequestPause());
    EXPECT_TRUE(mPause.cancelPauseRequest());
    EXPECT_FALSE(mPause.isPauseRequested());
    EXPECT_FLOAT_EQ(mPause.getPauseDelay(), 0.2f);
    EXPECT_FALSE(mPause.requestPause());
    EXPECT_FALSE(mPause.canRequestPause());
    frame();
    EXPECT_FALSE(mPause.requestPause());
    frame();
    EXPECT_EQ(mPause.getPauseDelay(), 0.0f);
    EXPECT_TRUE(mPause.requestPause());

    // The game area and a busy session sub-manager forbid it too.
    mPause.cancelPauseRequest();
    frame();
    frame();
    aGame* game = startGameArea();
    ASSERT_NE(game, nullptr);
    game->mNoPause = true;
    EXPECT_FALSE(mPause.canRequestPause());
    game->mNoPause = false;
    sSessionManagerSub sub;
    sub.mBusy = 1;
    EXPECT_FALSE(mPause.requestPause());
    sub.mBusy = 0;
    EXPECT_TRUE(mPause.requestPause());
}

// A game-loop pause: every line but 45, 46 and 48 stops, the sound mixes
// down, and it cannot end before 0.2 seconds of pause.
TEST_F(MainPause, GameLoopPauseHoldsTheLinesAndEndsAfterItsMinimum)
{
    startGameArea();
    mInfo.getSystemInfo().mOptions[1].mCamSpeed = 9;
    ASSERT_TRUE(mPause.requestPause());
    EXPECT_FALSE(mPause.isLoopRunning());
    frame(0.1f);
    EXPECT_TRUE(mPause.isPauseGameLoop());
    EXPECT_TRUE(mPause.wasPauseShown());
    EXPECT_EQ(pausedLines(), allBut({45, 46, 48}));
    EXPECT_EQ(mSound.getMixState(), 1);
    EXPECT_TRUE(mPause.isPauseRequested()) << "0.1 s of pause is too short";
    frame(0.1f);
    EXPECT_FALSE(mPause.isPauseRequested());
    EXPECT_TRUE(mPause.isPauseGameLoop()) << "ended by the next frame's switch";
    EXPECT_FALSE(mPause.requestPause()) << "the delay runs";
    frame(0.1f);
    EXPECT_FALSE(mPause.isPauseGameLoop());
    EXPECT_TRUE(pausedLines().empty());
    EXPECT_EQ(mSound.mResets, 1);
    mGame.setTwoPlayer(1);
    EXPECT_EQ(mGame.getCamSpeed(1, false), 9) << "saved options pushed at the end";
    EXPECT_TRUE(mPause.isLoopRunning());
}

TEST_F(MainPause, MixStateAtPauseStart)
{
    const struct {
        bool event;
        int32_t before;
        int32_t after;
    } cases[] = {{false, 0, 1}, {true, 0, 5}, {false, 8, 8}, {false, 11, 11}, {false, 12, 12}, {true, 12, 5}};
    aGame* game = startGameArea();
    for (const auto& c : cases) {
        game->mEvent = c.event;
        mSound.setMixState(c.before, 0.0f);
        mPause.setSystemPause(0, true);
        frame();
        EXPECT_EQ(mSound.getMixState(), c.after) << c.event << " " << c.before;
        mPause.setSystemPause(0, false);
        frame();
    }
}

TEST_F(MainPause, SystemPauseStopsEveryLineAndOnlyBitsZeroAndOne)
{
    mPause.setSystemPause(2, true);
    mPause.setSystemPause(31, true);
    EXPECT_FALSE(mPause.isSystemPaused());
    mPause.setSystemPause0(true);
    mPause.setSystemPause(1, true);
    EXPECT_EQ(mPause.getSystemPauseFlag(), 3u);
    frame();
    EXPECT_EQ(pausedLines().size(), 64u);
    EXPECT_EQ(mPause.getSystemPauseFlagWork(), 3u);
    mPause.setSystemPause(1, false);
    frame();
    EXPECT_EQ(pausedLines().size(), 64u) << "bit 0 still holds";
    mPause.setSystemPause(0, false);
    frame();
    EXPECT_TRUE(pausedLines().empty());
}

// Switching a system pause on closes an open modal screen, drops a game
// loop pause's request and sets the links' time-out by the keep-alive.
TEST_F(MainPause, SystemPauseClosesTheModalScreenAndSetsTheLinkTimeOut)
{
    sNetworkManage network;
    sSessionManagerSub sub;
    mGui.mModalOpen = true;
    ASSERT_TRUE(mPause.requestPause());
    mPause.setSystemPause(0, true);
    EXPECT_FALSE(mGui.isModalScreenOpen());
    EXPECT_FALSE(mPause.isPauseRequested());
    EXPECT_FLOAT_EQ(mPause.getPauseDelay(), 0.2f);
    EXPECT_EQ(network.getLinkTimeOut(), 0u);
    sub.mKeepAlive = true;
    mPause.setSystemPause(1, true);
    EXPECT_EQ(network.getLinkTimeOut(), 20000u);
    sub.mKeepAlive = false;
    mPause.setSystemPause(1, false);
    EXPECT_EQ(network.getLinkTimeOut(), 20000u);
}

// Each of these holds a game-loop pause past its minimum; once it lets go
// the pause ends.
TEST_F(MainPause, EveryResumeConditionHoldsThePause)
{
    sAccountManager accounts;
    sSaveManager saves;
    sSessionManager sessions;
    sGuideManagerGUI guide;
    aGame* game = startGameArea();
    const struct {
        const char* what;
        std::function<void(bool)> hold;
    } cases[] = {
        {"game area event", [&](bool on) { game->mEvent = on; }},
        {"modal screen", [&](bool on) { mGui.mModalOpen = on; }},
        {"pending screen", [&](bool on) { mGui.mPendingScreen = on; }},
        {"GUI busy", [&](bool on) { mGui.mBusy = on; }},
        {"GUI busy 2", [&](bool on) { mGui.mBusy2 = on; }},
        {"save manager", [&](bool on) { saves.mGamePaused = on; }},
        {"session manager", [&](bool on) { sessions.mBusy = on; }},
        {"guide not ready", [&](bool on) { guide.mReady = !on; }},
        {"game area menu", [&](bool on) { game->mMenu = on; }},
        {"account busy", [&](bool on) { accounts.mBusy = on ? 1 : 0; }},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(mPause.requestPause()) << c.what;
        c.hold(true);
        for (int i = 0; i < 5; ++i)
            frame();
        EXPECT_TRUE(mPause.isPauseGameLoop()) << c.what;
        EXPECT_TRUE(mPause.isPauseRequested()) << c.what;
        c.hold(false);
        frame();
        frame();
        EXPECT_FALSE(mPause.isPauseGameLoop()) << c.what;
        frame();
        frame();
    }
}

// In a session of two, a game-loop pause stops no line: the local player's
// raid flag stands for it. A system pause still stops every line.
TEST_F(MainPause, TwoMemberSessionPausesThroughTheRaidFlag)
{
    TwoMembers network;
    ASSERT_TRUE(mPause.requestPause());
    frame();
    EXPECT_TRUE(mPause.isPauseGameLoop());
    EXPECT_TRUE(pausedLines().empty());
    EXPECT_TRUE(mRaid.getLocalFlag());
    frame();
    frame();
    EXPECT_FALSE(mPause.isPauseGameLoop());
    EXPECT_FALSE(mRaid.getLocalFlag());

    mPause.setSystemPause(0, true);
    frame();
    EXPECT_EQ(pausedLines().size(), 64u);
    mPause.setSystemPause(0, false);
    frame();
    EXPECT_TRUE(pausedLines().empty()) << "the lines a system pause stopped run again";
}

TEST_F(MainPause, PauseScreenResultsActWhenThePauseEnds)
{
    startGameArea();
    mAreas.mRequestValue = 7;
    const struct {
        int32_t result;
        int32_t twoPlayer;
        int32_t stage;
        const char* log;
    } cases[] = {
        {sVyrGUI::RESULT_RESUME, 0, 1000, "resume"},           {sVyrGUI::RESULT_NET_STAGE, 0, 1000, "net stage 1 7"},
        {sVyrGUI::RESULT_NET_STAGE, 1, 1000, "net stage 3 7"}, {sVyrGUI::RESULT_SESSION_LOST, 0, 1000, "session lost"},
        {sVyrGUI::RESULT_SESSION_LOST, 0, 900, "title 1 0"},   {9, 0, 1000, nullptr},
    };
    for (const auto& c : cases) {
        gAreaLog.clear();
        mGame.setTwoPlayer(c.twoPlayer);
        mInfo.getGameInfo().mTempData.mBase.mStageNo = c.stage;
        ASSERT_TRUE(mPause.requestPause());
        frame();
        mGui.mPendingResult = c.result;
        frame();
        frame();
        EXPECT_EQ(mGui.getPendingResult(), 0) << c.result << " acknowledged";
        EXPECT_EQ(gAreaLog, c.log ? std::vector<std::string>{c.log} : std::vector<std::string>{}) << c.result;
        frame();
        frame();
    }
}

// A lost session as the local second player of a hosted session of two:
// the session ends for this machine too.
TEST_F(MainPause, SessionLostTakesTheHostOffline)
{
    TwoMembers network;
    startGameArea();
    mInfo.getGameInfo().mTempData.mBase.mStageNo = 1000;
    mPause.onSessionLost();
    EXPECT_EQ(gAreaLog, std::vector<std::string>{"session lost"});
    EXPECT_EQ(network.mQuit, 1);
}

TEST_F(MainPause, TwoControllersKeepTheLoopRunningThroughAPause)
{
    ASSERT_TRUE(mPause.requestPause());
    EXPECT_FALSE(mPause.isLoopRunning());
    mGame.setPlayerPadNo(1, 1);
    EXPECT_TRUE(mPause.isLoopRunning());
}

} // namespace
