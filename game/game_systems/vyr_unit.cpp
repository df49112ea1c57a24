#include "game/game_systems/vyr_unit.h"

KX_DTI_DEFINE(sVyrUnit, sUnit, 0, 0)

sVyrUnit::sVyrUnit() : sVyrUnit(32) {}

sVyrUnit::sVyrUnit(uint32_t activeLines) : sUnit(activeLines, kGroupCount) {}
