#include "game/achievement/detect_enemy_sound.h"

#include "game/game_systems/system_factory.h"

KX_DTI_DEFINE(sDetectEnemySound, cSystem, 0, 0)

sDetectEnemySound* sDetectEnemySound::mpInstance = nullptr;

sDetectEnemySound::sDetectEnemySound()
{
    mpInstance = this;
}

sDetectEnemySound::~sDetectEnemySound()
{
    if (mpInstance == this)
        mpInstance = nullptr;
}

sDetectEnemySound* sDetectEnemySound::createInstance()
{
    if (!mpInstance)
        nSystemFactory::create<sDetectEnemySound>();
    return mpInstance;
}

void sDetectEnemySound::releaseInstance()
{
    delete mpInstance;
}
