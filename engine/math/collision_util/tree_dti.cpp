#include "engine/math/collision_util/tree_dti.h"

KX_DTI_DEFINE(KxCollisionUtil::KxTreeDTI, KxTree, 0, 0)
