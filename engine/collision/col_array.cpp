#include "engine/collision/col_array.h"

KX_DTI_DEFINE_RECORD(sCollision::cColArray, "sCollision::cColArray", KxCollisionUtil::KxArrayEx, 0, 0,
                     KxDTIFor<sCollision::cColArray>)
