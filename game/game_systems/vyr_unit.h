#pragma once
#include <cstdint>

#include "engine/framework/unit_system.h"

// The game's unit system: the engine's 64 move lines and 64 unit groups, of
// which the frame's passes run the active lines only (the game has 49);
// higher lines move only when asked for by number. The player system's
// hooks run before lines 6 and 13, and one unit can be moved at once
// outside the frame order.
class sVyrUnit : public sUnit {
    KX_DTI_DECLARE(sVyrUnit)

public:
    static constexpr uint32_t kGroupCount = 64;
    // The line that moves a unit at once: above the active lines.
    static constexpr uint32_t kNowLine = 60;
    // The type record's form: 32 active lines.
    sVyrUnit();
    explicit sVyrUnit(uint32_t activeLines);

    void moveLine(uint32_t line) override;
    // Moves (and, in its first pass, initialises) a live unit that is on no
    // move line, through the move and the variant pass, and takes it off
    // again; the line keeps its flags. False for a unit on a line or dead.
    bool moveUnitNow(cUnit* unit);
};
