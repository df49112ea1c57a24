#include "engine/collision/sbc_info.h"

KX_DTI_DEFINE_RECORD(sCollision::SbcInfo, "sCollision::SbcInfo", KxObject, 0, 0, KxDTIFor<sCollision::SbcInfo>)
