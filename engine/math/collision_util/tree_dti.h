#pragma once
#include "engine/core/base/tree.h"

namespace KxCollisionUtil {

// A KxTree under a record of its own, so that data files of the collision
// side can name it; it adds nothing to the tree.
class KxTreeDTI : public KxTree {
    KX_DTI_DECLARE(KxTreeDTI)
};

} // namespace KxCollisionUtil
