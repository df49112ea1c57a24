#pragma once
#include "game/game_systems/vyr_model.h"

// The shell system: fired shells as models. So far a least form.
class sShell : public sVyrModel {
    KX_DTI_DECLARE(sShell)

public:
    sShell();
    ~sShell() override;

    static sShell* mpInstance;
};
