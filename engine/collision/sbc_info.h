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

    // True when the record holds a hit on a dynamic static-collision unit.
    // The unit's own state check comes with the units themselves.
    bool isSbcHit() const { return mbDynamic && mpDynamicSbc; }

    // The dynamic unit that was hit, and whether the record holds such a hit.
    const void* mpDynamicSbc = nullptr;
    bool mbDynamic = false;
};
