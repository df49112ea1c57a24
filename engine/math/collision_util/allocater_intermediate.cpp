#include "engine/math/collision_util/allocater_intermediate.h"

KX_DTI_DEFINE_RECORD(nCollision::cAllocaterIntermediate, "nCollision::cAllocaterIntermediate", KxObject, 0,
                     KxDTI::FLAG_ABSTRACT, KxDTI)
