#include "engine/collision/sbc_array.h"

#include "engine/collision/collision_resource.h"
#include "engine/collision/sbc.h"
#include "engine/collision/sbc_reserve_info.h"
#include "engine/collision/system_initialize_param.h"
#include "engine/core/object/fatal_error.h"

KX_DTI_DEFINE_RECORD(sCollision::cSbcArrayBP, "sCollision::cSbcArrayBP", sCollision::cColArray, 0, 0,
                     KxDTIFor<sCollision::cSbcArrayBP>)
KX_DTI_DEFINE_RECORD(sCollision::cSbcArrayBP::cDBVTMaster, "sCollision::cSbcArrayBP::cDBVTMaster", KxObject, 0, 0,
                     KxDTIFor<sCollision::cSbcArrayBP::cDBVTMaster>)

sCollision::Sbc* sCollision::cSbcArrayBP::getSbc(uint32_t slot) const
{
    return static_cast<Sbc*>(get(slot));
}

cDynamicBVHCollision& sCollision::cSbcArrayBP::bodyTree(uint32_t group, int32_t kind)
{
    if (kind == Sbc::kLeafStill)
        return mStillTree[group];
    return kind == Sbc::kLeafMoving ? mMovingTree[group] : mStaticTree[group];
}

cDynamicBVHCollision& sCollision::cSbcArrayBP::partsTree(uint32_t group, int32_t kind)
{
    return kind == Sbc::kLeafStill ? mStillPartsTree[group] : mMovingPartsTree[group];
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
        // A full array grows by 16.
        if (slot >= count && !push(body))
            fatalError("sCollision: no memory for the static collision body array");
    }
    setAt(body, slot);
    body->mpArray = this;
    body->mFilter.mScrType = type;
    const uint32_t oldGroup = body->getTreeGroup();
    body->mFilter.setScrGroupIndex(static_cast<uint8_t>(group));
    changeGroup(body, oldGroup, body->getTreeGroup());
    body->mRefCount += 1;
    body->mbEnable = 1;
    if (body->mpCollision)
        body->mpCollision->release();
    body->mpCollision = resource;
    if (resource) {
        resource->addRef();
        body->setPartsNum(resource->getPartsNum());
    } else {
        body->setPartsNum(0);
        removeLeaf(body);
        body->mMoveMatrix.clear();
    }
    if (resource && !body->mpLeaf) {
        body->mpLeaf = mStaticTree[body->getTreeGroup()].insertLeaf(resource->mAABBMin, resource->mAABBMax, body);
        body->mLeafKind = Sbc::kLeafStatic;
    }
    return slot;
}

void sCollision::cSbcArrayBP::setAt(Sbc* body, uint32_t slot)
{
    body->mIndex = slot;
    if (slot < getLength())
        set(slot, body);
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
    for (uint32_t i = 0; i < body->getPartsNum(); ++i) {
        cSbcMoveResetReserveInfo reset;
        reset.mpSbc = body;
        reset.mPart = i;
        applyPartsMoveReset(reset);
    }
    KxVector3 min, max;
    body->calcWorldAABB(min, max);
    const uint32_t group = body->getTreeGroup();
    const int32_t kind = body->mMoveMatrix.mFlgStill ? Sbc::kLeafStill : Sbc::kLeafMoving;
    if (body->mpLeaf && body->mLeafKind == kind) {
        bodyTree(group, kind).updateLeaf(body->mpLeaf, min, max, 1);
        return;
    }
    removeLeaf(body);
    body->mpLeaf = bodyTree(group, kind).insertLeaf(min, max, body);
    body->mLeafKind = kind;
}

void sCollision::cSbcArrayBP::applyMoveReset(const cSbcMoveResetReserveInfoAll& request)
{
    Sbc* body = request.mpSbc;
    for (uint32_t i = 0; i < body->getPartsNum(); ++i) {
        cSbcMoveResetReserveInfo reset;
        reset.mpSbc = body;
        reset.mPart = i;
        applyPartsMoveReset(reset);
    }
    if (!body->mMoveMatrix.mFlgValid)
        return;
    body->mMoveMatrix.setMatrix(nullptr, false, true);
    if (body->mpLeaf && body->mLeafKind != Sbc::kLeafStatic && body->mpCollision) {
        removeLeaf(body);
        body->mpLeaf = mStaticTree[body->getTreeGroup()].insertLeaf(body->mpCollision->mAABBMin,
                                                                    body->mpCollision->mAABBMax, body);
        body->mLeafKind = Sbc::kLeafStatic;
    }
}

void sCollision::cSbcArrayBP::applyPartsMove(const cSbcMoveReserveInfo& request)
{
    Sbc* body = request.mpSbc;
    Sbc::Parts* part = body->getParts(request.mPart);
    if (!body->mpCollision || !body->mbEnable || !part)
        return;
    const int32_t oldKind = part->mLeafKind;
    if (part->setMoveMatrix(&request.mMatrix, request.mStill != 0) == Sbc::Parts::kStatusDisabled)
        return;
    KxVector3 min, max;
    part->calcLeafAABB(min, max);
    const uint32_t group = body->getTreeGroup();
    const int32_t kind = part->mMoveMatrix.mFlgStill ? Sbc::kLeafStill : Sbc::kLeafMoving;
    if (part->mpLeaf && oldKind == kind) {
        partsTree(group, kind).updateLeaf(part->mpLeaf, min, max, 1);
    } else {
        if (part->mpLeaf)
            partsTree(group, oldKind).removeLeaf(part->mpLeaf, true);
        part->mpLeaf = partsTree(group, kind).insertLeaf(min, max, part);
        part->mLeafKind = kind;
    }
    updateOwnLeafCount(body, kind, oldKind);
}

void sCollision::cSbcArrayBP::applyPartsMoveReset(const cSbcMoveResetReserveInfo& request)
{
    Sbc* body = request.mpSbc;
    Sbc::Parts* part = body->getParts(request.mPart);
    if (!part || !part->mMoveMatrix.mFlgValid)
        return;
    const int32_t oldKind = part->mLeafKind;
    const bool wasStill = part->mMoveMatrix.mFlgStill != 0;
    if (!body->mpCollision || body->mbEnable)
        part->mMoveMatrix.setMatrix(nullptr, false, true);
    if (part->mpLeaf) {
        partsTree(body->getTreeGroup(), wasStill ? Sbc::kLeafStill : Sbc::kLeafMoving).removeLeaf(part->mpLeaf, true);
        part->mpLeaf = nullptr;
        part->mLeafKind = Sbc::kLeafStatic;
    }
    updateOwnLeafCount(body, Sbc::kLeafStatic, oldKind);
}

void sCollision::cSbcArrayBP::changeGroup(Sbc* body, uint32_t oldGroup, uint32_t newGroup)
{
    if (oldGroup == newGroup || !body->mpCollision)
        return;
    if (body->mpLeaf) {
        const KxAABB box = body->mpLeaf->mAABB;
        bodyTree(oldGroup, body->mLeafKind).removeLeaf(body->mpLeaf, true);
        body->mpLeaf = bodyTree(newGroup, body->mLeafKind).insertLeaf(box.minpos, box.maxpos, body);
    }
    for (uint32_t i = 0; i < body->getPartsNum(); ++i) {
        Sbc::Parts* part = body->getParts(i);
        if (!part->mpLeaf)
            continue;
        const KxAABB box = part->mpLeaf->mAABB;
        partsTree(oldGroup, part->mLeafKind).removeLeaf(part->mpLeaf, true);
        part->mpLeaf = partsTree(newGroup, part->mLeafKind).insertLeaf(box.minpos, box.maxpos, part);
    }
}

void sCollision::cSbcArrayBP::removeLeaf(Sbc* body)
{
    if (!body->mpLeaf)
        return;
    bodyTree(body->getTreeGroup(), body->mLeafKind).removeLeaf(body->mpLeaf, true);
    body->mpLeaf = nullptr;
    body->mLeafKind = Sbc::kLeafStatic;
}

void sCollision::cSbcArrayBP::updateOwnLeafCount(Sbc* body, int32_t newKind, int32_t oldKind)
{
    const bool hadLeaf = oldKind != Sbc::kLeafStatic;
    const bool hasLeaf = newKind != Sbc::kLeafStatic;
    if (hadLeaf == hasLeaf)
        return;
    if (hasLeaf) {
        if (++body->mOwnLeafPartsNum >= body->getPartsNum())
            removeLeaf(body);
        return;
    }
    body->mOwnLeafPartsNum -= 1;
    if (body->mOwnLeafPartsNum >= body->getPartsNum() || body->mpLeaf || !body->mpCollision)
        return;
    KxVector3 min, max;
    const uint32_t group = body->getTreeGroup();
    if (!body->mMoveMatrix.mFlgValid) {
        body->mpLeaf = mStaticTree[group].insertLeaf(body->mpCollision->mAABBMin, body->mpCollision->mAABBMax, body);
        body->mLeafKind = Sbc::kLeafStatic;
        return;
    }
    body->calcWorldAABB(min, max);
    body->mLeafKind = body->mMoveMatrix.mFlgStill ? Sbc::kLeafStill : Sbc::kLeafMoving;
    body->mpLeaf = bodyTree(group, body->mLeafKind).insertLeaf(min, max, body);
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
