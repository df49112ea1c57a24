#include "game/light/occluder_ex.h"

KX_DTI_DEFINE(sOccluderEx, sOccluder, 0, 0)
