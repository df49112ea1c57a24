#include "game/chara/pl/player_system.h"

KX_DTI_DEFINE(sPlayer, cSystem, 0, 0)

sPlayer* sPlayer::mpInstance = nullptr;

sPlayer::sPlayer()
{
    mpInstance = this;
}

sPlayer::~sPlayer()
{
    if (mpInstance == this)
        mpInstance = nullptr;
}

void sPlayer::onPause() {}

uPlayer* sPlayer::getPlayer(uint32_t slot)
{
    return mpInstance && slot < kSlotCount ? mpInstance->mpPlayer[slot] : nullptr;
}

void sPlayer::setPlayer(uint32_t slot, uPlayer* player)
{
    if (slot < kSlotCount)
        mpPlayer[slot] = player;
}
