#include "game/area/game_area.h"

KX_DTI_DEFINE(aGame, cArea, 0, 0)
