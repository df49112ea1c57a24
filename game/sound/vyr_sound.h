#pragma once
#include <cstdint>

#include "engine/framework/system.h"

// The game's sound system. So far a least form: the mix state the pause
// switches and the music state it resets.
class sVyrSound : public cSystem {
    KX_DTI_DECLARE(sVyrSound)

public:
    sVyrSound();
    ~sVyrSound() override;

    // The mix state and the fade step it was set with.
    virtual void setMixState(int32_t state, float fadeStep);
    int32_t getMixState() const { return mMixState; }
    float getMixFadeStep() const { return mMixFadeStep; }
    virtual void resetMusicState();

    static sVyrSound* mpInstance;

private:
    int32_t mMixState = 0;
    float mMixFadeStep = 0.0f;
};
