#include "game/achievement/game_presence.h"

KX_DTI_DEFINE(sGamePresence, cSystem, 0, 0)
