#pragma once
#include <cstdint>

#include "game/chara/vyr_model.h"

// The base of players, partners and enemies. So far a least form: the
// character flag word and the switch of the movement-driven effect.
class uCharacter : public uVyrModel {
    KX_DTI_DECLARE(uCharacter)

public:
    uCharacter() = default;
    ~uCharacter() override = default;

    uint32_t mCharaFlag = 0;
    // Lets the movement-driven effect run; a player's or enemy's action
    // request sets it.
    uint8_t mMoveEffect = 0;
};
