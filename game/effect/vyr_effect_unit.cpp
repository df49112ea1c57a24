#include "game/effect/vyr_effect_unit.h"

KX_DTI_DEFINE(uVyrEffect, cUnit, 0, 0)
