#pragma once
#include "engine/collision/collision_system.h"

// The game's collision system, the one the game's main system creates: the
// engine's system with the game's attribute test and the system lock on.
class sVyrCollision : public sCollision {
    KX_DTI_DECLARE(sVyrCollision)

public:
    explicit sVyrCollision(const cSystemInitializeParam* param = nullptr);
    // Passes when mask and attribute share an attribute bit, or, with bit
    // 30 in the mask, when they share none; the attribute's bit 30 is not
    // read.
    bool testAttribute(uint32_t mask, const uint32_t* attribute) const override;
};
