#include "game/achievement/cutscene.h"

KX_DTI_DEFINE(sCutscene, cSystem, 0, 0)

sCutscene* sCutscene::mpInstance = nullptr;

sCutscene::sCutscene()
{
    mpInstance = this;
}

sCutscene::~sCutscene()
{
    if (mpInstance == this)
        mpInstance = nullptr;
}
