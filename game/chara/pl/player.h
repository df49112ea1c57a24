#pragma once
#include <cstdint>

#include "engine/framework/unit.h"
#include "engine/math/vector.h"

// The player unit. So far a least form: what the scenario entries read of
// it (health, the character flag word, the control state and whether it is
// left out of scenario detection).
class uPlayer : public cUnit {
    KX_DTI_DECLARE(uPlayer)

public:
    enum ControlState : int32_t { CONTROL_NONE = 0, CONTROL_NOTE_END = 1, CONTROL_NETWORK = 2 };
    // Character flag value bit that holds checkpoints back.
    static constexpr uint32_t kCharaFlagNoCheckpoint = 0x4000;

    uPlayer() = default;
    ~uPlayer() override = default;

    // Players answer false: every player counts for scenario detection.
    virtual bool isScenarioExcluded() { return false; }
    int32_t getPlayerNo() const { return mPlayerNo; }
    // So far only kept.
    virtual void requestVibration(int32_t pattern) { mRequestedVibration = pattern; }

    float mHealth = 1.0f;
    uint32_t mCharaFlag = 0;
    int32_t mControlState = CONTROL_NONE;
    // Driven by the partner AI rather than a person.
    bool mbAIControlled = false;
    // The player's number: 0 and 1 the local players, negative the others.
    int32_t mPlayerNo = 0;
    // The last vibration pattern the player asked for; -1 none.
    int32_t mRequestedVibration = -1;
    KxVector3 mPosition;
    // The stage the player is in.
    int32_t mStageNo = -1;
};
