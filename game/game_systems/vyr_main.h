#pragma once
#include "engine/framework/main_system.h"

class sUnit;

// The game's main system: the object the application's main thread builds
// from its type record, which owns and steps every game system. So far it
// holds the unit system, so a frame is the engine main system's frame timer
// and the units' three passes, capped at the nominal 60 frames a second
// until the game's frame-rate setting exists.
class sVyrMain : public sMain {
    KX_DTI_DECLARE(sVyrMain)

public:
    // The game's move lines and unit groups.
    static constexpr uint32_t kUnitLineCount = 49;
    static constexpr uint32_t kUnitGroupCount = 64;

    sVyrMain();
    ~sVyrMain() override;

    // The frame timer, then the unit system's move, second and third passes.
    void move() override;

    sUnit* getUnitSystem() const { return mpUnit; }

private:
    sUnit* mpUnit = nullptr;
};
