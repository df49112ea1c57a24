#include "game/chara/pl/player.h"

KX_DTI_DEFINE(uPlayer, cUnit, 0, 0)
