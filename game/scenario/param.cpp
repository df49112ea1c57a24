#include "game/scenario/param.h"

KX_DTI_DEFINE(cParam, KxObject, 0, 0)
