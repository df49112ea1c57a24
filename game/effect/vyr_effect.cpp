#include "game/effect/vyr_effect.h"

KX_DTI_DEFINE(sVyrEffect, sEffect, 0, 0)
