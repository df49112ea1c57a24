#pragma once
#include "game/game_systems/vyr_model.h"

// The item system: items placed in the stages. So far a least form.
class sItem : public sVyrModel {
    KX_DTI_DECLARE(sItem)

public:
    sItem();
    ~sItem() override;

    static sItem* mpInstance;
};
