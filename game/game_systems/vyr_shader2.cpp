#include "game/game_systems/vyr_shader2.h"

KX_DTI_DEFINE(sVyrShader2, sShader2, 0, 0)
