#include "game/game_systems/vyr_pad.h"

KX_DTI_DEFINE(sVyrPad, sPad, 0, 0)
