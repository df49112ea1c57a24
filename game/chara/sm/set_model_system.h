#pragma once
#include "game/game_systems/vyr_model.h"

// The set-model system: the stage's placed objects. So far a least form.
class sSetModel : public sVyrModel {
    KX_DTI_DECLARE(sSetModel)

public:
    sSetModel();
    ~sSetModel() override;

    static sSetModel* mpInstance;
};
