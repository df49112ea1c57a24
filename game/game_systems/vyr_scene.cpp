#include "game/game_systems/vyr_scene.h"

KX_DTI_DEFINE(sVyrScene, sScene, 0, 0)
