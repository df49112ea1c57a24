#pragma once
#include <cstdint>

#include "engine/collision/collision_system.h"
#include "engine/collision/common_filter.h"
#include "engine/collision/sbc_move_matrix.h"

// One registered static collision body: the resource, its type and group
// filter, a reference count and the move matrix that places it. Parts and
// tree leaves come with the broad phase.
class sCollision::Sbc : public KxObject {
    KX_DTI_DECLARE(Sbc)

public:
    // One part record of the resource.
    class Parts : public KxObject {
        KX_DTI_DECLARE(Parts)

    public:
        uint32_t mIndex = 0;
        Sbc* mpSbc = nullptr;
        uint8_t mbEnable = 1;
        cSbcMoveMatrix mMoveMatrix;
    };

    Sbc() = default;
    // Unregisters.
    ~Sbc() override;

    // Releases the resource and clears the placement; the reference count
    // and the slot stay, and the slot is free for the next registration.
    void unregist();
    uint32_t getPartsNum() const { return mPartsNum; }
    Parts* getParts(uint32_t i) const { return i < mPartsNum ? &mpParts[i] : nullptr; }

    uint8_t mFlag0 = 1;
    uint8_t mbEnable = 1;
    uint32_t mIndex = 0;
    nCollision::cScrCommonFilter mFilter;
    int32_t mOwnerId = 0;
    uint32_t mRefCount = 0;
    cSbcMoveMatrix mMoveMatrix;
    rCollision* mpCollision = nullptr;
    Parts* mpParts = nullptr;
    uint32_t mPartsNum = 0;
};
