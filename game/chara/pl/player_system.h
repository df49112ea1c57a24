#pragma once
#include <cstdint>

#include "engine/framework/system.h"
#include "engine/math/hermite_curve.h"

class uPlayer;

// The player system. So far a least form: the hook the main system runs
// when a pause starts, the player units by slot and the sticks' response
// curves.
class sPlayer : public cSystem {
    KX_DTI_DECLARE(sPlayer)

public:
    static constexpr uint32_t kSlotCount = 8;

    sPlayer();
    ~sPlayer() override;

    virtual void onPause();
    // Run by the unit system before move lines 6 and 13.
    virtual void beforeLine6() {}
    virtual void beforeLine13() {}
    // The player of slot 0-7, or null. The slots do not own the units.
    static uPlayer* getPlayer(uint32_t slot);
    void setPlayer(uint32_t slot, uPlayer* player);
    // A stick's power (0-1) through its response curve: 0 left, 1 right.
    float applyStickCurve(uint32_t stick, float power) const;

    // Both start as the straight line.
    KxHermiteCurve mStickCurve[2];

    static sPlayer* mpInstance;

private:
    uPlayer* mpPlayer[kSlotCount] = {};
};
