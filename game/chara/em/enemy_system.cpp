#include "game/chara/em/enemy_system.h"

KX_DTI_DEFINE(sEnemy, sVyrModel, 0, 0)

sEnemy* sEnemy::mpInstance = nullptr;

sEnemy::sEnemy()
{
    mpInstance = this;
}

sEnemy::~sEnemy()
{
    if (mpInstance == this)
        mpInstance = nullptr;
}

void sEnemy::clearGeneratedSlot(uint32_t n)
{
    if (n < kGeneratedSlotCount)
        mGenerated[n] = {};
}
