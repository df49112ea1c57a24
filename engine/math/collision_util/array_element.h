#pragma once
#include "engine/core/object/object.h"

namespace KxCollisionUtil {

// Registered abstract base that data files name as an element class; it
// cannot be created and has no code of its own.
class KxArrayElement : public KxObject {
    KX_DTI_DECLARE(KxArrayElement)
};

} // namespace KxCollisionUtil
