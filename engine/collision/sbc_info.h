#pragma once
#include <cstdint>

#include "engine/collision/collision_system.h"

// A hit record of the collision queries. So far what the contact
// preference reads: the attribute record of the hit (word 0 the attribute
// bits); the rest comes with the static-collision hit records.
class sCollision::SbcInfo : public KxObject {
    KX_DTI_DECLARE(SbcInfo)

public:
    // The attribute bits; a hit without attribute record has all of them.
    uint32_t getAttribute() const { return mpAttribute ? mpAttribute[0] : kAttributeBits; }

    const uint32_t* mpAttribute = nullptr;
};
