#pragma once
#include <cstdint>

#include "engine/framework/coord.h"

// An item unit placed in a stage. So far a least form: the placement flag
// and the timer the scenario entries set.
class uItem : public uCoord {
    KX_DTI_DECLARE(uItem)

public:
    uItem() = default;
    ~uItem() override = default;

    // The flag byte of the placement record; 0 without one.
    uint8_t getPlacementFlag() const { return mPlacementFlag; }
    void setPlacementFlag(uint8_t flag) { mPlacementFlag = flag; }
    // 1.0 is the authored shorthand for 90 seconds; -1 or less stops it.
    void startTimer(float t);
    bool isTimerRunning() const { return mbTimerRunning; }
    float getTimer() const { return mTimer; }

private:
    float mTimer = 0.0f;
    bool mbTimerRunning = false;
    uint8_t mPlacementFlag = 0;
};
