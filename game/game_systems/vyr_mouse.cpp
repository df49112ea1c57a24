#include "game/game_systems/vyr_mouse.h"

KX_DTI_DEFINE(sVyrMouse, sMouse, 0, 0)
