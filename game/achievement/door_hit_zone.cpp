#include "game/achievement/door_hit_zone.h"

KX_DTI_DEFINE(sDoorHitZone, cSystem, 0, 0)
