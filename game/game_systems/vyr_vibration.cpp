#include "game/game_systems/vyr_vibration.h"

#include "engine/core/property/property.h"
#include "engine/core/property/property_list.h"
#include "game/area/game_area.h"
#include "game/area/vyr_area.h"
#include "game/chara/pl/player.h"
#include "game/chara/pl/player_system.h"
#include "game/game_systems/game_man.h"
#include "game/game_systems/vyr_pad.h"
#include "game/info/info_man.h"

KX_DTI_DEFINE(sVyrVibration, sVibration, 0, 0)

sVyrVibration* sVyrVibration::mpVyrInstance = nullptr;

namespace {

// The last input came from the keyboard.
bool keyboardInput()
{
    return sInfoMan::mpInstance && sInfoMan::mpInstance->getInputKind() == sInfoMan::INPUT_KEYBOARD;
}

// A pad user 0-3 as its bit; 0 for none.
uint32_t padBit(int32_t user)
{
    return user >= 0 && user < 4 ? 1u << user : 0u;
}

bool vibrationOff(uint32_t player, bool check)
{
    const sGameMan* game = sGameMan::mpInstance;
    return game && game->getVibration(player, check) != 0;
}

} // namespace

sVyrVibration::sVyrVibration()
{
    mpVyrInstance = this;
}

sVyrVibration::~sVyrVibration()
{
    if (mpVyrInstance == this)
        mpVyrInstance = nullptr;
}

void sVyrVibration::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    sVibration::registerProperties(list);
    list->addProperty(P::member<P::TYPE_U32>(this, "mVibTarget", mMain.mTarget));
    list->addProperty(P::member<P::TYPE_S32>(this, "mReqNo", mMain.mReqNo));
    list->addProperty(P::member<P::TYPE_U32>(this, "mVibTargetSub", mSub.mTarget));
    list->addProperty(P::member<P::TYPE_S32>(this, "mReqNoSub", mSub.mReqNo));
}

uint32_t sVyrVibration::slotBit(int32_t index)
{
    return index >= 0 && index <= 9 ? 1u << index : 1u;
}

uint32_t sVyrVibration::targetsToPads(uint32_t targetMask, bool countPlayers)
{
    const sVyrPad* pads = sVyrPad::mpInstance;
    uint32_t mask = 0;
    if ((targetMask & kAllTargets) == kAllTargets) {
        for (int32_t local = 0; local < 2; ++local) {
            const int32_t user = pads ? pads->getPadNoOfPlayer(local) : -1;
            if (padBit(user) != 0 && !vibrationOff(uint32_t(local), false))
                mask |= padBit(user);
        }
        return mask;
    }
    uint32_t humans = 0;
    for (uint32_t slot = 0; slot < kSlotCount; ++slot) {
        const uPlayer* player = sPlayer::getPlayer(slot);
        if (player && player->isActive() && !player->mbAIControlled)
            ++humans;
    }
    const bool check = countPlayers && humans == 1;
    for (uint32_t slot = 0; slot < kSlotCount; ++slot) {
        const uPlayer* player = sPlayer::getPlayer(slot);
        if (!player || !player->isActive() || player->mbAIControlled)
            continue;
        const int32_t number = player->getPlayerNo();
        const bool named = (targetMask & slotBit(int32_t(slot))) != 0 ||
                           (number >= -8 && number <= 1 && (targetMask & slotBit(number + 8)) != 0);
        if (!named || vibrationOff(slot, check))
            continue;
        mask |= padBit(pads ? pads->getPadNoOfPlayer(number) : -1);
    }
    return mask;
}

int32_t sVyrVibration::request(int32_t pattern, uint32_t targetMask)
{
    if (keyboardInput() || mPause != 0)
        return kRefused;
    if (const sGameMan* game = sGameMan::mpInstance; game && game->getGameMode() == kQuietGameMode)
        return kRefused;
    const uint32_t pads = targetsToPads(targetMask, true);
    if (pads == 0)
        return kRefused;
    return requestVibration(uint32_t(pattern), 0, pads);
}

void sVyrVibration::vibrateUnit(cUnit* unit, cUnit*, int32_t pattern)
{
    if (!unit || pattern < 0 || keyboardInput())
        return;
    if (KxObject* player = unit->castTo(&uPlayer::DTI()))
        static_cast<uPlayer*>(player)->requestVibration(pattern);
}

void sVyrVibration::stepChannel(Channel& channel)
{
    if (channel.mReqNo != channel.mPlayNo) {
        if (channel.mReqNo < 0)
            stopVibration(channel.mHandle);
        else
            channel.mHandle = request(channel.mReqNo, channel.mTarget);
    }
    channel.mPlayNo = channel.mReqNo;
}

void sVyrVibration::stepChannels(bool playing)
{
    if (playing) {
        stepChannel(mMain);
        stepChannel(mSub);
    } else {
        mMain.mReqNo = mMain.mPlayNo = -1;
        mSub.mReqNo = mSub.mPlayNo = -1;
    }
}

void sVyrVibration::move()
{
    const aGame* game = sVyrArea::getGameArea();
    stepChannels(mEnabled == 1 && game && game->isPlaying());
    sVibration::move();
}
