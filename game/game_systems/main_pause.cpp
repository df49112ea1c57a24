#include "game/game_systems/main_pause.h"

#include <algorithm>

#include "engine/framework/pad.h"
#include "engine/framework/unit_system.h"
#include "engine/framework/vibration.h"
#include "game/achievement/account_manager.h"
#include "game/area/game_area.h"
#include "game/area/vyr_area.h"
#include "game/chara/pl/player_system.h"
#include "game/game_systems/game_man.h"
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

// Mix states of the sound system.
constexpr int32_t kMixEvent = 5;
constexpr float kMixEventFadeStep = 0.0625f;
constexpr int32_t kMixPause = 1;
constexpr int32_t kMixKept[] = {8, 11, 12};
// The pad button that closes a pause screen.
constexpr uint32_t kPadCloseButton = 8;
// Net stage kinds asked for after a pause screen's choice.
constexpr int32_t kNetStageTwoPlayer = 3;
constexpr int32_t kNetStageOne = 1;

int32_t memberNum()
{
    const sNetworkManage* network = sNetworkManage::get();
    return network ? network->getMemberNum() : 1;
}

bool isHost()
{
    const sNetworkManage* network = sNetworkManage::get();
    return !network || network->isHost();
}

} // namespace

bool cMainPause::canRequestPause() const
{
    if (mPauseDelay > 0.0f)
        return false;
    if (const aGame* game = sVyrArea::getGameArea(); game && game->mNoPause)
        return false;
    return !(sSessionManagerSub::mpInstance && sSessionManagerSub::mpInstance->mBusy != 0);
}

bool cMainPause::requestPause()
{
    if (!canRequestPause() || mPauseRequest)
        return false;
    mPauseRequest = true;
    return true;
}

bool cMainPause::cancelPauseRequest()
{
    mPauseRequest = false;
    mPauseDelay = kPauseDelay;
    return true;
}

bool cMainPause::isLoopRunning() const
{
    if (!mPauseRequest && !mPauseGameLoop)
        return true;
    return sGameMan::mpInstance && sGameMan::mpInstance->getLocalControllerCount() >= 2;
}

void cMainPause::setSystemPause(uint32_t bit, bool on)
{
    if (bit > 1)
        return;
    sNetworkManage* network = sNetworkManage::get();
    if (on) {
        sVyrGUI* gui = sVyrGUI::mpInstance;
        if ((gui && gui->isModalScreenOpen()) || mPauseGameLoop) {
            if (gui && gui->isModalScreenOpen())
                gui->closeModalScreen();
            mPauseRequest = false;
            mPauseDelay = kPauseDelay;
        }
        mSystemPauseFlag |= 1u << bit;
        const bool keepAlive = sSessionManagerSub::mpInstance && sSessionManagerSub::mpInstance->mKeepAlive;
        if (network)
            network->setLinkTimeOut(keepAlive ? kPauseLinkTimeOutMs : 0);
    } else {
        if (network)
            network->setLinkTimeOut(kPauseLinkTimeOutMs);
        mSystemPauseFlag &= ~(1u << bit);
    }
}

void cMainPause::applyPauseChange()
{
    const bool request = mPauseRequest;
    if (request == mPauseGameLoop && mSystemPauseFlag == mSystemPauseFlagWork)
        return;
    if (request || (mSystemPauseFlag != mSystemPauseFlagWork && mSystemPauseFlag != 0))
        startPause();
    else
        endPause();
}

void cMainPause::startPause()
{
    if (mPauseRequest) {
        mPauseGameLoop = true;
        mPausedTime = 0.0f;
    }
    mSystemPauseFlagWork = mSystemPauseFlag;
    if (const aGame* game = sVyrArea::getGameArea(); game && sVyrSound::mpInstance) {
        sVyrSound& sound = *sVyrSound::mpInstance;
        if (game->mEvent)
            sound.setMixState(kMixEvent, kMixEventFadeStep);
        else if (memberNum() != 2 &&
                 std::find(std::begin(kMixKept), std::end(kMixKept), sound.getMixState()) == std::end(kMixKept))
            sound.setMixState(kMixPause, 0.0f);
    }
    if (sVibration::mpInstance)
        sVibration::mpInstance->stopAll();
    if (sPlayer::mpInstance)
        sPlayer::mpInstance->onPause();
    sUnit* units = sUnit::mpInstance;
    if (!units)
        return;
    if (memberNum() == 2 && mSystemPauseFlag == 0) {
        if (sRaidManager::mpInstance)
            sRaidManager::mpInstance->setLocalFlag(true, 0);
        return;
    }
    for (uint32_t line = 0; line < sUnit::kMaxLines; ++line)
        units->getLine(line).setPause(true);
    if (mSystemPauseFlag == 0) {
        for (uint32_t line : kRunningLines)
            units->getLine(line).setPause(false);
    }
}

void cMainPause::endPause()
{
    if (mPauseGameLoop) {
        mPauseGameLoop = false;
        mPauseRequest = false;
    }
    const bool wasSystemPaused = mSystemPauseFlagWork != 0;
    mSystemPauseFlagWork = mSystemPauseFlag;
    if (sVyrSound::mpInstance)
        sVyrSound::mpInstance->resetMusicState();
    if (sInfoMan::mpInstance)
        sInfoMan::mpInstance->applyOptionsToGameMan();
    if (sUnit* units = sUnit::mpInstance) {
        if (memberNum() == 2 && (!wasSystemPaused || mSystemPauseFlag != 0)) {
            if (sRaidManager::mpInstance)
                sRaidManager::mpInstance->setLocalFlag(false, 0);
        } else {
            for (uint32_t line = 0; line < sUnit::kMaxLines; ++line)
                units->getLine(line).setPause(false);
        }
    }
    actOnGuiResult();
}

void cMainPause::actOnGuiResult()
{
    sVyrGUI* gui = sVyrGUI::mpInstance;
    if (!gui)
        return;
    const int32_t result = gui->getPendingResult();
    gui->acknowledgeResult();
    sGameMan* game = sGameMan::mpInstance;
    switch (result) {
        case sVyrGUI::RESULT_RESUME:
            if (aGame* area = sVyrArea::getGameArea())
                area->resume();
            break;
        case sVyrGUI::RESULT_SESSION_LOST:
            if (sGameMan::isGameStage() && isHost() && game && game->getLocalPlayerIndex() == 1 &&
                sRaidManager::mpInstance)
                sRaidManager::mpInstance->takePendingBlock();
            onSessionLost();
            break;
        case sVyrGUI::RESULT_NET_STAGE:
            if (aGame* area = sVyrArea::getGameArea()) {
                const bool twoPlayer = game && game->getTwoPlayer() != 0;
                area->requestNetStage(twoPlayer ? kNetStageTwoPlayer : kNetStageOne, sVyrArea::getRequestValue());
            }
            break;
        default:
            break;
    }
}

uint32_t cMainPause::pauseScreenPadTrigger()
{
    sPad* pads = sPad::mpInstance;
    if (!pads)
        return 0;
    const sVyrGUI* gui = sVyrGUI::mpInstance;
    if (!gui || gui->mPadOwner < 0)
        return pads->getPad(0).mTrg;
    const sGameMan* game = sGameMan::mpInstance;
    const int32_t pad = game ? game->getPlayerPadNo(uint32_t(game->getLocalPlayerIndex())) : -1;
    return pad < 0 ? 0 : pads->getPad(uint32_t(pad)).mTrg;
}

void cMainPause::checkResume(float deltaSec)
{
    if (!mPauseGameLoop)
        return;
    mPauseShownOnce = true;
    mPausedTime += deltaSec;
    if (mPausedTime < kMinPausedTime)
        return;
    if (sAccountManager::mpInstance && sAccountManager::mpInstance->mBusy != 0)
        return;
    sVyrGUI* gui = sVyrGUI::mpInstance;
    if ((pauseScreenPadTrigger() & kPadCloseButton) != 0 && gui && gui->mPauseScreen) {
        if (!gui->mBusy && gui->isModalScreenOpen())
            gui->closeModalScreen();
        return;
    }
    const aGame* game = sVyrArea::getGameArea();
    const bool held = (game && game->mEvent) ||
                      (gui && (gui->isModalScreenOpen() || gui->mPendingScreen || gui->mBusy || gui->mBusy2)) ||
                      (sSaveManager::mpInstance && sSaveManager::mpInstance->mGamePaused) ||
                      (sSessionManager::mpInstance && sSessionManager::mpInstance->mBusy) ||
                      (sGuideManagerGUI::mpInstance && !sGuideManagerGUI::mpInstance->mReady) || (game && game->mMenu);
    if (held)
        return;
    mPauseRequest = false;
    mPauseDelay = kPauseDelay;
}

void cMainPause::runPauseDelay(float deltaSec)
{
    mPauseDelay = std::max(mPauseDelay - deltaSec, 0.0f);
}

void cMainPause::onSessionLost()
{
    aGame* game = sVyrArea::getGameArea();
    const bool raid = sRaidManager::mpInstance && sRaidManager::mpInstance->isRaidMode();
    if (game) {
        if (sGameMan::isGameStage() && !raid)
            game->onSessionLost();
        else
            game->returnToTitle(1, 0);
    }
    sNetworkManage* network = sNetworkManage::get();
    if (!network)
        return;
    const sGameMan* manager = sGameMan::mpInstance;
    const bool localSecond = manager && manager->getLocalPlayerIndex() == 1;
    const bool raidPair = sRaidManager::mpInstance && sRaidManager::mpInstance->mMemberCount >= 2;
    if ((network->isSessionKindA() && network->getMemberNum() >= 2) || (network->isHost() && localSecond) ||
        (network->isHost() && raidPair))
        network->quitToOffline(1);
}
