#pragma once
#include <cstdint>

#include "engine/core/base/array.h"
#include "engine/framework/system.h"

class cAreaHit;

// The system of named area triggers: it hands out area hits and takes them
// back, and each frame finds the players inside each active one. So far a
// least form.
class sAreaHit : public cSystem {
    KX_DTI_DECLARE(sAreaHit)

public:
    static constexpr uint32_t kReserve = 2048;

    sAreaHit();
    ~sAreaHit() override;

    // A new active area hit of the owner; null when it cannot be had.
    cAreaHit* createAreaHit(KxObject* owner, uint32_t attribute);
    // Deletes a hit this system handed out; false for any other.
    bool releaseAreaHit(cAreaHit* hit);
    // The players' contact bits of every active hit.
    void move() override;
    uint32_t getCount() const { return mHits.getLength(); }

    static sAreaHit* mpInstance;

private:
    KxArray mHits;
};
