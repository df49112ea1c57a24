#pragma once
#include "game/game_systems/vyr_model.h"

// The cartridge system: spent cartridges as models. So far a least form.
class sCartridge : public sVyrModel {
    KX_DTI_DECLARE(sCartridge)

public:
    sCartridge();
    ~sCartridge() override;

    static sCartridge* mpInstance;
};
