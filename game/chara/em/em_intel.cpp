#include "game/chara/em/em_intel.h"

KX_DTI_DEFINE(uEmIntel, cUnit, 0, 0)
