#pragma once
#include "engine/framework/system.h"

// The save manager. So far a least form: whether it has paused the game
// for one of its questions.
class sSaveManager : public cSystem {
    KX_DTI_DECLARE(sSaveManager)

public:
    sSaveManager();
    ~sSaveManager() override;

    bool mGamePaused = false;

    static sSaveManager* mpInstance;
};
