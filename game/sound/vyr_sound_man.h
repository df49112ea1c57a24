#pragma once
#include "engine/framework/system.h"

// The structured stream player. So far a least form.
class sVyrSoundMan : public cSystem {
    KX_DTI_DECLARE(sVyrSoundMan)

public:
    sVyrSoundMan();
    ~sVyrSoundMan() override;

    // Gives back what the frame's drawing held; the main system's release.
    virtual void releaseFrameResources() {}

    static sVyrSoundMan* mpInstance;
};
