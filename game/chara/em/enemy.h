#pragma once
#include <cstdint>

#include "game/chara/character.h"

class uEmIntel;

// The enemy unit base. So far a least form: its intelligence object.
class uEnemy : public uCharacter {
    KX_DTI_DECLARE(uEnemy)

public:
    // Character flag value bit: the first action comes from the
    // intelligence object.
    static constexpr uint32_t kCharaFlagIntelFirstAction = 0x8000000;

    uEnemy() = default;
    ~uEnemy() override = default;

    uEmIntel* mpIntel = nullptr;
};
