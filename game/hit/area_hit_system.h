#pragma once
#include <cstdint>
#include <mutex>

#include "engine/core/base/array.h"
#include "engine/framework/system.h"

class cAreaHit;
class cAreaHitShapeData;

// The system of named area triggers: it hands out area hits and takes them
// back, and each frame finds the players inside each active one. Stage
// loaders make and shape hits on their own threads, so the list and the
// shapes of its hits change under a lock. So far a least form.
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
    // Gives a hit of this system one more shape (owned by the hit).
    void addShape(cAreaHit* hit, cAreaHitShapeData* shape);
    // The players' contact bits of every active hit.
    void move() override;
    uint32_t getCount() const;

    static sAreaHit* mpInstance;

private:
    mutable std::mutex mLock;
    KxArray mHits;
};
