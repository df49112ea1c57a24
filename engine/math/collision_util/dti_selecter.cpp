#include "engine/math/collision_util/dti_selecter.h"

KX_DTI_DEFINE(KxCollisionUtil::KxDtiSelecterIntermediate, ::KxDtiSelecter, 0, 0)
KX_DTI_DEFINE(KxCollisionUtil::KxDtiSelecter, KxCollisionUtil::KxDtiSelecterIntermediate, 0, 0)
