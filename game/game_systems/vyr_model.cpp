#include "game/game_systems/vyr_model.h"

KX_DTI_DEFINE(sVyrModel, cSystem, 0, 0)
