#include "game/game_systems/game_man.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "game/area/game_area.h"
#include "game/area/vyr_area.h"
#include "game/chara/pl/player.h"
#include "game/chara/pl/player_system.h"
#include "game/game_systems/vyr_main.h"
#include "game/info/info_man.h"
#include "game/network/network_manage.h"
#include "platform/online/online.h"

KX_DTI_DEFINE(sGameMan, cSystem, 0, 0)

sGameMan* sGameMan::mpInstance = nullptr;

namespace {

constexpr int32_t kGameWordDefaults[sGameMan::kGameWordCount] = {1, 1, 0, 1, 1, 0, 1};
constexpr float kTimerADefault = -1.0f;
constexpr float kTimerBDefault = 5.0f;
// Slots 0 and 1 are joined from the start.
constexpr uint32_t kDefaultJoinMask = 3;
// The longest platform name a slot takes.
constexpr uint32_t kPlatformNameMax = 17;
// The stage class limits.
constexpr int32_t kGameStageFirst = 1000;
constexpr int32_t kStage9000 = 9000;
constexpr int32_t kGameModeStage500s = 6;
// Status bit values of the main system.
constexpr uint32_t kStatusPauseMenu = 0x1000000 | 0x800000 | 0x400000;
constexpr uint32_t kStatusSuspended = 0x200000 | 0x100000;

struct SpecialRow {
    uint16_t key;
    uint8_t sub, a, b;
};
constexpr SpecialRow kSpecialRows[] = {{21, 0, 0, 15}, {22, 0, 0, 15}, {23, 0, 0, 15}, {24, 0, 0, 15}};

int32_t currentStage(int32_t stage)
{
    if (stage >= 0)
        return stage;
    return sInfoMan::mpInstance ? sInfoMan::mpInstance->getCurrentStageNo() : 0;
}

cMainFlags* mainFlags()
{
    return cMainFlags::mpInstance;
}

} // namespace

sGameMan::sGameMan()
{
    mpInstance = this;
    reset();
}

sGameMan::~sGameMan()
{
    if (mpInstance == this)
        mpInstance = nullptr;
}

void sGameMan::reset()
{
    mJoinMask = kDefaultJoinMask;
    mJoinMask2 = kDefaultJoinMask;
    mLocalPlayer = 0;
    mTwoPlayer = 0;
    mGameMode = 0;
    for (uint32_t p = 0; p < kPlayerMax; ++p) {
        mControlKind[p] = CONTROL_PARTNER_AI;
        mPadNo[p] = -1;
        mPlayerName[p].release();
        mOptions[p] = Options();
    }
    mGameValue = 0;
    mPlayerValue2[0] = mPlayerValue2[1] = -1;
    mPlayerFlag = 0;
    mGameFlag = 0;
    mTimer[0] = {false, kTimerADefault};
    mTimer[1] = {false, kTimerBDefault};
    std::copy(std::begin(kGameWordDefaults), std::end(kGameWordDefaults), mGameWord);
    clearEvents();
}

void sGameMan::move()
{
    const KxObject* main = sMain::mpInstance ? sMain::mpInstance->castTo(&sVyrMain::DTI()) : nullptr;
    stepTimers(main ? static_cast<const sVyrMain*>(main)->getDeltaSec() : 0.0f);
}

void sGameMan::stepTimers(float seconds)
{
    for (Timer& timer : mTimer) {
        if (!timer.active || timer.seconds <= 0.0f)
            continue;
        timer.seconds -= seconds;
        if (timer.seconds <= 0.0f)
            timer.active = false;
    }
}

void sGameMan::startTimer(uint32_t index, float seconds)
{
    if (index < 2)
        mTimer[index] = {true, seconds};
}

// ---- Options ----

bool sGameMan::isPresent(uint32_t player, bool check, bool always) const
{
    if (!check || (!always && !sVyrArea::getGameArea()))
        return true;
    return isJoined(player) && mControlKind[player] == CONTROL_LOCAL;
}

int32_t sGameMan::getOption(int32_t Options::*field, int32_t fallback, uint32_t player, bool check) const
{
    if (player >= kPlayerMax || !isPresent(player, check, false))
        return fallback;
    return mOptions[mTwoPlayer == 1 ? player : 0].*field;
}

void sGameMan::setOption(int32_t Options::*field, uint32_t player, int32_t value, bool force)
{
    if (player < kPlayerMax)
        mOptions[force || mTwoPlayer == 1 ? player : 0].*field = value;
}

#define KX_GAME_MAN_OPTION(Name, Field, Default)                                                                       \
    int32_t sGameMan::get##Name(uint32_t player, bool check) const                                                     \
    {                                                                                                                  \
        return getOption(&Options::Field, Default, player, check);                                                     \
    }                                                                                                                  \
    void sGameMan::set##Name(uint32_t player, int32_t value, bool force)                                               \
    {                                                                                                                  \
        setOption(&Options::Field, player, value, force);                                                              \
    }

KX_GAME_MAN_OPTION(AtkButton, mAtkButton, 0)
KX_GAME_MAN_OPTION(ReadyButtonReverse, mReadyButtonReverse, 1)
KX_GAME_MAN_OPTION(CamSpeed, mCamSpeed, 5)
KX_GAME_MAN_OPTION(AimSpeed, mAimSpeed, 5)
KX_GAME_MAN_OPTION(CamReverse, mCamReverse, 0)
KX_GAME_MAN_OPTION(AimReverse, mAimReverse, 0)
KX_GAME_MAN_OPTION(CamSpeedUp, mCamSpeedUp, 0)
KX_GAME_MAN_OPTION(AimSpeedUp, mAimSpeedUp, 1)
KX_GAME_MAN_OPTION(CamVibration, mCamVibration, 0)
KX_GAME_MAN_OPTION(AutoReload, mAutoReload, 0)
KX_GAME_MAN_OPTION(AimAssist, mAimAssist, 0)
#undef KX_GAME_MAN_OPTION

int32_t sGameMan::getVibration(uint32_t player, bool check, int32_t) const
{
    return getOption(&Options::mVibration, 0, player, check);
}

void sGameMan::setVibration(uint32_t player, int32_t value, bool force)
{
    setOption(&Options::mVibration, player, value, force);
}

int32_t sGameMan::getAtkButtonOwn(uint32_t player, bool check) const
{
    if (player >= kPlayerMax || !isPresent(player, check, true))
        return 0;
    return mOptions[player].mAtkButton;
}

int32_t sGameMan::getReadyButtonReverseOwn(uint32_t player, bool check) const
{
    if (player >= kPlayerMax || !isPresent(player, check, false))
        return 1;
    return mOptions[player].mReadyButtonReverse;
}

int16_t sGameMan::getOffset(int16_t CamOffset::*field, uint32_t player, uint32_t kind) const
{
    if (player >= kPlayerMax || kind >= kCamOffsetKindCount || !isPresent(player, true, false))
        return 0;
    return mOptions[player].mCamOffset[kind].*field;
}

void sGameMan::setOffset(int16_t CamOffset::*field, uint32_t player, uint32_t kind, int16_t value, bool force)
{
    if (player < kPlayerMax && kind < kCamOffsetKindCount)
        mOptions[force || mTwoPlayer == 1 ? player : 0].mCamOffset[kind].*field = value;
}

int16_t sGameMan::getCamOffsetX(uint32_t player, uint32_t kind) const
{
    return getOffset(&CamOffset::x, player, kind);
}

int16_t sGameMan::getCamOffsetY(uint32_t player, uint32_t kind) const
{
    return getOffset(&CamOffset::y, player, kind);
}

int16_t sGameMan::getCamOffsetZ(uint32_t player, uint32_t kind) const
{
    return getOffset(&CamOffset::z, player, kind);
}

int16_t sGameMan::getCamOffsetFov(uint32_t player, uint32_t kind) const
{
    return getOffset(&CamOffset::fov, player, kind);
}

void sGameMan::setCamOffsetX(uint32_t player, uint32_t kind, int16_t value, bool force)
{
    setOffset(&CamOffset::x, player, kind, value, force);
}

void sGameMan::setCamOffsetY(uint32_t player, uint32_t kind, int16_t value, bool force)
{
    setOffset(&CamOffset::y, player, kind, value, force);
}

void sGameMan::setCamOffsetZ(uint32_t player, uint32_t kind, int16_t value, bool force)
{
    setOffset(&CamOffset::z, player, kind, value, force);
}

void sGameMan::setCamOffsetFov(uint32_t player, uint32_t kind, int16_t value, bool force)
{
    setOffset(&CamOffset::fov, player, kind, value, force);
}

// ---- Stage classes ----

bool sGameMan::isGameStage(int32_t stage)
{
    stage = currentStage(stage);
    return stage >= kGameStageFirst && stage != kStage9000;
}

bool sGameMan::isStage9000(int32_t stage)
{
    return currentStage(stage) == kStage9000;
}

bool sGameMan::isStage600s(int32_t stage)
{
    stage = currentStage(stage);
    return stage >= 600 && stage <= 699;
}

bool sGameMan::isStage700s(int32_t stage)
{
    stage = currentStage(stage);
    return stage >= 700 && stage <= 799;
}

bool sGameMan::isStage500s(int32_t stage) const
{
    stage = currentStage(stage);
    return mGameMode == kGameModeStage500s || (stage >= 500 && stage <= 599);
}

// ---- Players ----

void sGameMan::joinPlayer(uint32_t player, int32_t pad, const char* name, bool local)
{
    if (player >= kPlayerMax)
        return;
    if (local)
        mLocalPlayer = int32_t(player);
    else if (sInfoMan::mpInstance)
        sInfoMan::mpInstance->noteJoin(int32_t(player));
    mJoinMask |= 1u << player;
    mJoinMask2 |= 1u << player;
    mControlKind[player] = CONTROL_LOCAL;
    mPadNo[player] = pad;
    setPlayerName(player, name);
}

bool sGameMan::isJoined(uint32_t player) const
{
    return player < kPlayerMax && (mJoinMask & 1u << player) != 0;
}

int32_t sGameMan::findPlayerByPad(int32_t pad) const
{
    for (uint32_t p = 0; p < kPlayerMax; ++p) {
        if (isJoined(p) && mPadNo[p] == pad)
            return int32_t(p);
    }
    return -1;
}

int32_t sGameMan::findFirstPadZeroPlayer() const
{
    const int32_t player = findPlayerByPad(0);
    return player < 0 ? 0 : player;
}

int32_t sGameMan::getPartnerIndex(int32_t player)
{
    return player == 0 ? 1 : player == 1 ? 0 : -1;
}

int32_t sGameMan::getPlayerPadNo(uint32_t player) const
{
    return player < kPlayerMax ? mPadNo[player] : -1;
}

sPad::Pad* sGameMan::getPlayerPad(uint32_t player) const
{
    const int32_t pad = getPlayerPadNo(player);
    sPad* pads = sPad::mpInstance;
    if (!pads || pad < 0 || uint32_t(pad) >= sPad::kPadNum)
        return nullptr;
    return &pads->getPad(uint32_t(pad));
}

void sGameMan::setPlayerPadNo(uint32_t player, int32_t pad)
{
    if (player < kPlayerMax)
        mPadNo[player] = pad;
}

int32_t sGameMan::getPlayerControlKind(uint32_t player) const
{
    return player < kPlayerMax ? mControlKind[player] : 0;
}

void sGameMan::setPlayerControlKind(uint32_t player, int32_t kind)
{
    if (player < kPlayerMax)
        mControlKind[player] = kind;
}

bool sGameMan::isPartnerAI(uint32_t player) const
{
    return isJoined(player) && mControlKind[player] == CONTROL_PARTNER_AI;
}

bool sGameMan::isNetworkPeer(uint32_t player) const
{
    return isJoined(player) && mControlKind[player] == CONTROL_NETWORK;
}

int32_t sGameMan::getLocalControllerCount() const
{
    const int32_t partner = getPartnerIndex(mLocalPlayer);
    return partner >= 0 && getPlayerPadNo(uint32_t(partner)) >= 0 ? 2 : 1;
}

uint32_t sGameMan::getJoinedCount() const
{
    uint32_t count = 0;
    for (uint32_t p = 0; p < kPlayerMax; ++p)
        count += (mJoinMask & mJoinMask2 & 1u << p) != 0;
    return count;
}

const KxString& sGameMan::getPlayerName(uint32_t player) const
{
    static const KxString kNone;
    return player < kPlayerMax ? mPlayerName[player] : kNone;
}

void sGameMan::setPlayerName(uint32_t player, const char* name)
{
    if (player >= kPlayerMax)
        return;
    ScopedLock hold(*this);
    mPlayerName[player] = name;
    if (!mPlayerName[player].isEmpty() || player != 0)
        return;
    platform::online::Friends* friends = platform::online::client().friends();
    if (!friends)
        return;
    // Cut on a character boundary: the platform name is UTF-8.
    std::string own = friends->getPersonaName();
    size_t end = 0, count = 0;
    while (end < own.size() && count < kPlatformNameMax) {
        ++end;
        while (end < own.size() && (uint8_t(own[end]) & 0xC0) == 0x80)
            ++end;
        ++count;
    }
    own.resize(end);
    mPlayerName[player] = own.c_str();
}

// ---- Game state ----

void sGameMan::setGameValue(int32_t value, bool)
{
    mGameValue = value;
}

int32_t sGameMan::getPlayerValue2(uint32_t index) const
{
    return index < 2 ? mPlayerValue2[index] : 0;
}

void sGameMan::setPlayerValue2(uint32_t index, int32_t value)
{
    if (index < 2)
        mPlayerValue2[index] = value;
}

bool sGameMan::isPlayerFlagBit(uint32_t bit) const
{
    return bit < 16 && (mPlayerFlag & 1u << bit) != 0;
}

void sGameMan::setPlayerFlagBit(bool on, uint32_t bit)
{
    if (bit >= 16)
        return;
    if (on)
        mPlayerFlag = uint16_t(mPlayerFlag | 1u << bit);
    else
        mPlayerFlag = uint16_t(mPlayerFlag & ~(1u << bit));
}

void sGameMan::setGameFlag(uint32_t mask, bool on)
{
    mGameFlag = on ? mGameFlag | mask : mGameFlag & ~mask;
}

int32_t sGameMan::getGameWord(uint32_t index) const
{
    return index < kGameWordCount ? mGameWord[index] : 0;
}

void sGameMan::setGameWord(uint32_t index, int32_t value)
{
    if (index < kGameWordCount)
        mGameWord[index] = value;
}

bool sGameMan::isPauseMenuMode()
{
    const cMainFlags* flags = mainFlags();
    return flags && flags->isStatusFlag(kStatusPauseMenu);
}

bool sGameMan::isSuspended()
{
    const cMainFlags* flags = mainFlags();
    if (flags && flags->isStatusFlag(kStatusSuspended))
        return true;
    if (isGameStage())
        return false;
    // The unit flag a player sets while it holds the game.
    constexpr uint32_t kPlayerHoldsGame = 0x4000;
    for (uint32_t slot = 0; slot < sPlayer::kSlotCount; ++slot) {
        const uPlayer* player = sPlayer::getPlayer(slot);
        if (player && player->hasFlag(kPlayerHoldsGame))
            return true;
    }
    return false;
}

// ---- Session-aware forwards ----

bool sGameMan::isOnline()
{
    const sNetworkManage* network = sNetworkManage::get();
    return network && network->isOnline();
}

bool sGameMan::isHost()
{
    const sNetworkManage* network = sNetworkManage::get();
    return !network || network->isHost();
}

void sGameMan::setScenarioFlagShared(uint32_t n, bool on)
{
    cMainFlags* flags = mainFlags();
    if (!flags || flags->isScenarioFlag(n) == on)
        return;
    if (on)
        flags->setScenarioFlag(n);
    else
        flags->clearScenarioFlag(n);
}

void sGameMan::advanceScenario(uint32_t n)
{
    if (sInfoMan::mpInstance && n > sInfoMan::mpInstance->getSceNo())
        sInfoMan::mpInstance->raiseSceNo(n);
}

bool sGameMan::isGameAreaReady()
{
    const aGame* game = sVyrArea::getGameArea();
    return game && game->isReady();
}

// ---- Events ----

void sGameMan::addEvent(int32_t a, int32_t b, const char* text)
{
    ScopedLock hold(*this);
    if (mEventCount == kEventMax) {
        std::copy(mEvent + 1, mEvent + kEventMax, mEvent);
        --mEventCount;
    }
    Event& event = mEvent[mEventCount++];
    event = Event();
    event.a = a;
    event.b = b;
    if (text)
        std::strncpy(event.text, text, kEventTextSize - 1);
}

void sGameMan::popEvent()
{
    ScopedLock hold(*this);
    if (mEventCount == 0)
        return;
    std::copy(mEvent + 1, mEvent + kEventMax, mEvent);
    mEvent[kEventMax - 1] = Event();
    --mEventCount;
}

void sGameMan::clearEvents()
{
    mEventCount = 0;
    for (Event& event : mEvent)
        event = Event();
}

// ---- Voice states ----

void sGameMan::setVoiceState(int32_t id, int32_t value)
{
    ScopedLock hold(*this);
    VoiceState* free = nullptr;
    for (VoiceState& state : mVoiceStates) {
        if (state.id == id) {
            state.value = value;
            return;
        }
        if (state.id == -1 && !free)
            free = &state;
    }
    if (free)
        *free = {id, value};
    else
        mVoiceStates.push_back({id, value});
}

bool sGameMan::isAnyVoiceAbove(int32_t value)
{
    ScopedLock hold(*this);
    return std::any_of(mVoiceStates.begin(), mVoiceStates.end(),
                       [value](const VoiceState& s) { return s.id != -1 && s.value > value; });
}

void sGameMan::releaseVoiceStates()
{
    ScopedLock hold(*this);
    for (VoiceState& state : mVoiceStates)
        state.id = -1;
}

int32_t sGameMan::lookupSpecialRow(uint16_t key, uint8_t sub, uint8_t* outA, uint8_t* outB)
{
    for (const SpecialRow& row : kSpecialRows) {
        if (row.key == key && row.sub == sub) {
            if (outA)
                *outA = row.a;
            if (outB)
                *outB = row.b;
            return 0;
        }
    }
    return -1;
}
