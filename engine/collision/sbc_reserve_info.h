#pragma once
#include <cstdint>

#include "engine/collision/collision_system.h"
#include "engine/math/matrix44.h"

// The deferred requests on static bodies, queued per thread slot and applied
// in the collision system's step. Plain records: copies share nothing and
// destruction has no side effects. Each fill refuses (false) what the step
// could not apply.

// Part move: body, part, still hint, matrix.
class sCollision::cSbcMoveReserveInfo {
public:
    // False when the body has no resource, the body or the part is
    // disabled, or the part has no local box.
    bool fill(Sbc* body, uint32_t part, const KxMatrix44& matrix, bool stillHint);

    Sbc* mpSbc = nullptr;
    uint32_t mPart = 0;
    uint8_t mStill = 0;
    KxMatrix44 mMatrix;
};

// Body move: body, still hint, matrix.
class sCollision::cSbcMoveReserveInfoAll {
public:
    // False when the body has no resource or is disabled.
    bool fill(Sbc* body, const KxMatrix44& matrix, bool stillHint);

    Sbc* mpSbc = nullptr;
    uint8_t mStill = 0;
    KxMatrix44 mMatrix;
};

// Part move reset: body, part.
class sCollision::cSbcMoveResetReserveInfo {
public:
    // False when the part's move matrix holds no placement.
    bool fill(Sbc* body, uint32_t part);

    Sbc* mpSbc = nullptr;
    uint32_t mPart = 0;
};

// Body move reset: body.
class sCollision::cSbcMoveResetReserveInfoAll {
public:
    bool fill(Sbc* body)
    {
        mpSbc = body;
        return true;
    }

    Sbc* mpSbc = nullptr;
};

// Registration: resource (the request holds one reference, which the step
// hands on or a reset drops), where the slot is written, type, group.
class sCollision::cSbcRegistReserveInfo {
public:
    bool fill(rCollision* resource, uint32_t* outSlot, uint32_t type, uint8_t group);

    rCollision* mpResource = nullptr;
    uint32_t* mpOutSlot = nullptr;
    uint32_t mType = 0;
    uint8_t mGroup = 0;
};
