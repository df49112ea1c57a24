#pragma once

#include "engine/framework/system.h"

// The guide screens that lead the player into a session given at launch. So far a least form: the main system's
// resident holder creates and steps it.
class sGuideManagerGUI : public cSystem {
    KX_DTI_DECLARE(sGuideManagerGUI)

public:
    sGuideManagerGUI();
    ~sGuideManagerGUI() override;

    // Set while no guide screen holds the player; a pause ends only then.
    bool mReady = true;

    static sGuideManagerGUI* mpInstance;
};
