#pragma once
#include <cstdint>

#include "engine/framework/unit_system.h"

// The game's unit system: the engine's 64 move lines and 64 unit groups, of
// which the frame's passes run the active lines only (the game has 49);
// higher lines move only when asked for by number. So far the engine's
// passes.
class sVyrUnit : public sUnit {
    KX_DTI_DECLARE(sVyrUnit)

public:
    static constexpr uint32_t kGroupCount = 64;
    // The type record's form: 32 active lines.
    sVyrUnit();
    explicit sVyrUnit(uint32_t activeLines);
};
