#pragma once
#include "game/chara/vyr_model.h"

// A spent cartridge: one unit of the cartridge system's pool. So far a
// least form.
class uCartridge : public uVyrModel {
    KX_DTI_DECLARE(uCartridge)

public:
    uCartridge() = default;
    ~uCartridge() override = default;
};
