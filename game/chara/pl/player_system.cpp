#include "game/chara/pl/player_system.h"

KX_DTI_DEFINE(sPlayer, cSystem, 0, 0)

sPlayer* sPlayer::mpInstance = nullptr;

sPlayer::sPlayer()
{
    for (KxHermiteCurve& curve : mStickCurve)
        curve = {{0.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f}, {0.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f}};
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

float sPlayer::applyStickCurve(uint32_t stick, float power) const
{
    return mStickCurve[stick & 1].evaluate(power);
}
