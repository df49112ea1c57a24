#include "game/achievement/enemy_sound.h"

#include "game/game_systems/system_factory.h"

KX_DTI_DEFINE(sEnemySound, cSystem, 0, 0)

sEnemySound* sEnemySound::mpInstance = nullptr;

sEnemySound::sEnemySound()
{
    mpInstance = this;
}

sEnemySound::~sEnemySound()
{
    if (mpInstance == this)
        mpInstance = nullptr;
}

sEnemySound* sEnemySound::createInstance()
{
    if (!mpInstance)
        nSystemFactory::create<sEnemySound>();
    return mpInstance;
}

void sEnemySound::releaseInstance()
{
    delete mpInstance;
}
