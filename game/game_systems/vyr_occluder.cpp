#include "game/game_systems/vyr_occluder.h"

KX_DTI_DEFINE(sVyrOccluder, sOccluder, 0, 0)
