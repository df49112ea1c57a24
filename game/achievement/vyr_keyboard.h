#pragma once
#include <cstdint>

#include "engine/framework/keyboard.h"

// The game's key-binding system. So far the engine's keyboard and the
// words that tell whether the last input came from the keyboard or mouse.
class sVyrKeyboard : public sKeyboard {
    KX_DTI_DECLARE(sVyrKeyboard)

public:
    // Bits of the state word and of the status byte that report keyboard
    // or mouse input.
    static constexpr uint32_t kStateInputBits = 0x2000 | 0x2;
    static constexpr uint8_t kStatusInputBit = 0x40;

    bool hasKeyboardOrMouseInput() const
    {
        return (mStateFlag & kStateInputBits) != 0 || (mStatus & kStatusInputBit) != 0;
    }
    // The running key-binding system, when the keyboard system is one.
    static sVyrKeyboard* getInstance();

    uint32_t mStateFlag = 0;
    uint8_t mStatus = 0;
};
