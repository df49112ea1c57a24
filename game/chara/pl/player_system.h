#pragma once
#include <cstdint>

#include "engine/framework/system.h"

class uPlayer;

// The player system. So far a least form: the hook the main system runs
// when a pause starts and the player units by slot.
class sPlayer : public cSystem {
    KX_DTI_DECLARE(sPlayer)

public:
    static constexpr uint32_t kSlotCount = 8;

    sPlayer();
    ~sPlayer() override;

    virtual void onPause();
    // The player of slot 0-7, or null. The slots do not own the units.
    static uPlayer* getPlayer(uint32_t slot);
    void setPlayer(uint32_t slot, uPlayer* player);

    static sPlayer* mpInstance;

private:
    uPlayer* mpPlayer[kSlotCount] = {};
};
