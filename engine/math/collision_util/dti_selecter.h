#pragma once
#include "engine/core/property/dti_selecter.h"

namespace KxCollisionUtil {

// Class pickers of the collision side: the engine's selector under records
// of their own; they add nothing to it.
class KxDtiSelecterIntermediate : public ::KxDtiSelecter {
    KX_DTI_DECLARE(KxDtiSelecterIntermediate)
};

class KxDtiSelecter : public KxDtiSelecterIntermediate {
    KX_DTI_DECLARE(KxDtiSelecter)
};

} // namespace KxCollisionUtil
