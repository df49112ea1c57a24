#pragma once
#include "game/game_systems/vyr_model.h"

// The enemy system: the game's enemies as placed models. So far a least form.
class sEnemy : public sVyrModel {
    KX_DTI_DECLARE(sEnemy)

public:
    sEnemy();
    ~sEnemy() override;

    static sEnemy* mpInstance;
};
