#include "engine/collision/sbc_reserve_info.h"

#include "engine/collision/collision_resource.h"
#include "engine/collision/sbc.h"

bool sCollision::cSbcMoveReserveInfo::fill(Sbc* body, uint32_t part, const KxMatrix44& matrix, bool stillHint)
{
    if (!body || !body->mpCollision || !body->mbEnable)
        return false;
    const Sbc::Parts* parts = body->getParts(part);
    // A part's local box is the resource's part record; without the record
    // there is nothing to place.
    if (!parts || !parts->mbEnable || part >= body->mpCollision->getPartsNum())
        return false;
    mpSbc = body;
    mPart = part;
    mStill = stillHint ? 1 : 0;
    mMatrix = matrix;
    return true;
}

bool sCollision::cSbcMoveReserveInfoAll::fill(Sbc* body, const KxMatrix44& matrix, bool stillHint)
{
    if (!body || !body->mpCollision || !body->mbEnable)
        return false;
    mpSbc = body;
    mStill = stillHint ? 1 : 0;
    mMatrix = matrix;
    return true;
}

bool sCollision::cSbcMoveResetReserveInfo::fill(Sbc* body, uint32_t part)
{
    const Sbc::Parts* parts = body ? body->getParts(part) : nullptr;
    if (!parts || !parts->mMoveMatrix.mFlgValid)
        return false;
    mpSbc = body;
    mPart = part;
    return true;
}

bool sCollision::cSbcRegistReserveInfo::fill(rCollision* resource, uint32_t* outSlot, uint32_t type, uint8_t group)
{
    if (resource)
        resource->addRef();
    mpResource = resource;
    mpOutSlot = outSlot;
    mType = type;
    mGroup = group;
    return true;
}
