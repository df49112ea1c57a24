#include "game/ai/ai_zone.h"

KX_DTI_DEFINE(sAIZone, cSystem, 0, 0)

sAIZone* sAIZone::mpInstance = nullptr;

sAIZone::sAIZone()
{
    mpInstance = this;
}

sAIZone::~sAIZone()
{
    if (mpInstance == this)
        mpInstance = nullptr;
}
