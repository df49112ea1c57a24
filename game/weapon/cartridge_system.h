#pragma once
#include <cstdint>

#include "game/game_systems/vyr_model.h"

class uCartridge;

// The cartridge system: spent cartridges as models, from a pool of units
// it fills at every reset and stage start.
class sCartridge : public sVyrModel {
    KX_DTI_DECLARE(sCartridge)

public:
    sCartridge();
    ~sCartridge() override;

    static constexpr uint32_t kPoolSize = 100;
    static constexpr uint32_t kPoolLine = 14;

    // The base reset, then the pool fill.
    void resetState() override;
    // Makes a kept, still and hidden cartridge unit on line 14 for every
    // pool slot; a slot whose unit cannot be made stays null.
    void createPool();
    uCartridge* getPoolUnit(uint32_t slot) const { return mpPool && slot < kPoolSize ? mpPool[slot] : nullptr; }

    static sCartridge* mpInstance;

private:
    // The slots; the units belong to the unit system.
    uCartridge** mpPool = nullptr;
};
