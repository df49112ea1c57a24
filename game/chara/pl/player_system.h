#pragma once
#include "engine/framework/system.h"

// The player system. So far a least form: the hook the main system runs
// when a pause starts.
class sPlayer : public cSystem {
    KX_DTI_DECLARE(sPlayer)

public:
    sPlayer();
    ~sPlayer() override;

    virtual void onPause();

    static sPlayer* mpInstance;
};
