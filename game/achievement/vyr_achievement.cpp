#include "game/achievement/vyr_achievement.h"

KX_DTI_DEFINE(sVyrAchievement, cSystem, 0, 0)

sVyrAchievement* sVyrAchievement::mpInstance = nullptr;

sVyrAchievement::sVyrAchievement()
{
    mpInstance = this;
}

sVyrAchievement::~sVyrAchievement()
{
    if (mpInstance == this)
        mpInstance = nullptr;
}
