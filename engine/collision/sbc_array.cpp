#include "engine/collision/sbc_array.h"

#include "engine/collision/collision_resource.h"
#include "engine/collision/sbc.h"
#include "engine/collision/sbc_reserve_info.h"
#include "engine/collision/system_initialize_param.h"
#include "engine/core/object/fatal_error.h"

KX_DTI_DEFINE_RECORD(sCollision::cSbcArrayBP, "sCollision::cSbcArrayBP", sCollision::cColArray, 0, 0,
                     KxDTIFor<sCollision::cSbcArrayBP>)

sCollision::Sbc* sCollision::cSbcArrayBP::getSbc(uint32_t slot) const
{
    return static_cast<Sbc*>(get(slot));
}

uint32_t sCollision::cSbcArrayBP::registerSbc(rCollision* resource, uint32_t type, uint32_t group)
{
    uint32_t slot = 0;
    const uint32_t count = getLength();
    while (slot < count && getSbc(slot) && getSbc(slot)->mpCollision)
        ++slot;
    Sbc* body = slot < count ? getSbc(slot) : nullptr;
    if (!body) {
        body = new Sbc;
        if (!body)
            fatalError("sCollision: no memory for a static collision body");
        if (slot < count)
            set(slot, body);
        else if (!push(body))
            fatalError("sCollision: no memory for the static collision body array");
    }
    body->mFilter.mScrType = type;
    body->mFilter.setScrGroupIndex(static_cast<uint8_t>(group));
    body->mIndex = slot;
    body->mRefCount += 1;
    body->mbEnable = 1;
    if (body->mpCollision)
        body->mpCollision->release();
    body->mpCollision = resource;
    if (resource)
        resource->addRef();
    else
        body->mMoveMatrix.clear();
    return slot;
}

void sCollision::cSbcArrayBP::applyRegist(cSbcRegistReserveInfo& request)
{
    const uint32_t slot = registerSbc(request.mpResource, request.mType, request.mGroup);
    if (request.mpResource)
        request.mpResource->release();
    request.mpResource = nullptr;
    if (request.mpOutSlot)
        *request.mpOutSlot = slot;
}

void sCollision::cSbcArrayBP::applyMove(const cSbcMoveReserveInfoAll& request)
{
    Sbc* body = request.mpSbc;
    if (body->mbEnable)
        body->mMoveMatrix.setMatrix(&request.mMatrix, request.mStill != 0, true);
}

void sCollision::cSbcArrayBP::applyMoveReset(const cSbcMoveResetReserveInfoAll& request)
{
    Sbc* body = request.mpSbc;
    if (body->mMoveMatrix.mFlgValid)
        body->mMoveMatrix.setMatrix(nullptr, false, true);
}

void sCollision::cSbcArrayBP::applyPartsMove(const cSbcMoveReserveInfo& request)
{
    Sbc* body = request.mpSbc;
    Sbc::Parts* part = body->getParts(request.mPart);
    if (!body->mpCollision || !body->mbEnable || !part || !part->mbEnable)
        return;
    part->mMoveMatrix.setMatrix(&request.mMatrix, request.mStill != 0, true);
}

void sCollision::cSbcArrayBP::applyPartsMoveReset(const cSbcMoveResetReserveInfo& request)
{
    Sbc::Parts* part = request.mpSbc->getParts(request.mPart);
    if (part)
        part->mMoveMatrix.setMatrix(nullptr, false, true);
}

void sCollision::cSbcArrayBP::reserveNodes(const cSystemInitializeParam& param)
{
    for (uint32_t g = 0; g < kGroupNum; ++g) {
        mStaticTree[g].reserveNodes(param.getStaticTreeNodes(g));
        mMovingTree[g].reserveNodes(param.getMovingTreeNodes(g));
        mStillTree[g].reserveNodes(param.getStillTreeNodes(g));
        mStillPartsTree[g].reserveNodes(param.getStillPartTreeNodes(g));
        mMovingPartsTree[g].reserveNodes(param.getMovingPartTreeNodes(g));
    }
}

void sCollision::cSbcArrayBP::clearTrees()
{
    for (uint32_t g = 0; g < kGroupNum; ++g) {
        mStaticTree[g].clear();
        mStillPartsTree[g].clear();
        mMovingPartsTree[g].clear();
    }
}
