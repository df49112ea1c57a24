#include "game/utility/smooth_homing.h"

KX_DTI_DEFINE(cSmoothHoming, KxObject, 0, 0)
