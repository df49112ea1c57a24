#include "game/game_systems/vyr_vibration.h"

KX_DTI_DEFINE(sVyrVibration, sVibration, 0, 0)
