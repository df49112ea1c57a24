#include "game/scenario/em_param.h"

KX_DTI_DEFINE(cEmParam, KxObject, 0, 0)
