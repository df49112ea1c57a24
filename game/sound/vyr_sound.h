#pragma once
#include <cstdint>

#include "engine/framework/system.h"

// The game's sound system. So far a least form: the mix state the pause
// switches, the music state it resets and the sound requests it is given.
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
    // A sound of a bank at a position, or on a unit. So far only the last
    // request is kept.
    virtual void playSe(int32_t bankKind, int32_t number, KxObject* owner, const KxVector3* position, int32_t a,
                        int32_t b);
    virtual void playSeOnUnit(int32_t bankKind, int32_t number, KxObject* unit, int32_t a, int32_t b);
    struct SeRequest {
        int32_t bankKind = -1;
        int32_t number = -1;
        KxObject* owner = nullptr;
        KxVector3 position;
        bool onUnit = false;
        uint32_t count = 0;
    };
    const SeRequest& getLastSe() const { return mLastSe; }

    static sVyrSound* mpInstance;

private:
    int32_t mMixState = 0;
    float mMixFadeStep = 0.0f;
    SeRequest mLastSe;
};
