#pragma once
#include <cstdint>

#include "engine/collision/collision_system.h"

// The world's height fields. So far an empty set; the fields come with the
// static collision meshes.
class sCollision::cSbcHeightField {
public:
    void clear() {}
    uint32_t getCount() const { return 0; }
};
