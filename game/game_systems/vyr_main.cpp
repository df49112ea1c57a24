#include "game/game_systems/vyr_main.h"

KX_DTI_DEFINE(sVyrMain, sMain, 0, 0)

sVyrMain::sVyrMain()
{
    setMaxFps(getFps());
}

sVyrMain::~sVyrMain() = default;
