#pragma once
#include <cstdint>

#include "engine/framework/system.h"

class sVyrPad;

// The guide screens that lead the player into a session given at launch. So far a least form: the main system's
// resident holder creates and steps it, and it holds the pad a guide screen chose.
class sGuideManagerGUI : public cSystem {
    KX_DTI_DECLARE(sGuideManagerGUI)

public:
    sGuideManagerGUI();
    ~sGuideManagerGUI() override;

    // Makes the chosen slot the main pad (no second pad) and takes the
    // choice; false when none is pending.
    bool choosePad(sVyrPad& pads);

    // Set while no guide screen holds the player; a pause ends only then.
    bool mReady = true;
    // A guide screen chose mChosenPad and the pad system has not taken it.
    bool mbPadChoicePending = false;
    int32_t mChosenPad = 0;

    static sGuideManagerGUI* mpInstance;
};
