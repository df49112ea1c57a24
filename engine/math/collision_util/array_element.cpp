#include "engine/math/collision_util/array_element.h"

KX_DTI_DEFINE_ABSTRACT(KxCollisionUtil::KxArrayElement, KxObject, 0, KxDTI::FLAG_ABSTRACT)
