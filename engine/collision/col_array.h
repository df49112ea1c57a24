#pragma once
#include "engine/collision/collision_system.h"
#include "engine/math/collision_util/array_ex.h"

// An array that owns its elements, which it can create through its element
// type record.
class sCollision::cColArray : public KxCollisionUtil::KxArrayEx {
    KX_DTI_DECLARE(cColArray)

public:
    cColArray() { setAutoDelete(true); }
};
