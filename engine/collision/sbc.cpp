#include "engine/collision/sbc.h"

#include <algorithm>
#include <cfloat>

#include "engine/collision/collision_resource.h"
#include "engine/collision/sbc_array.h"
#include "engine/collision/sbc_reserve_info.h"

KX_DTI_DEFINE_RECORD(sCollision::Sbc, "sCollision::Sbc", KxObject, 0, 0, KxDTIFor<sCollision::Sbc>)
KX_DTI_DEFINE_RECORD(sCollision::Sbc::Parts, "sCollision::Sbc::Parts", KxObject, 0, 0, KxDTIFor<sCollision::Sbc::Parts>)

namespace {

// The axis-aligned box around the eight corners of [min, max] placed by m.
void placeBox(const KxVector3& min, const KxVector3& max, const KxMatrix44& m, KxVector3& outMin, KxVector3& outMax)
{
    outMin = {FLT_MAX, FLT_MAX, FLT_MAX};
    outMax = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
    for (int corner = 0; corner < 8; ++corner) {
        const KxVector3 p = m.transformPoint(
            {(corner & 1) ? max.x : min.x, (corner & 2) ? max.y : min.y, (corner & 4) ? max.z : min.z});
        outMin = {std::min(outMin.x, p.x), std::min(outMin.y, p.y), std::min(outMin.z, p.z)};
        outMax = {std::max(outMax.x, p.x), std::max(outMax.y, p.y), std::max(outMax.z, p.z)};
    }
}

// The box placed by the current matrix, swept over the previous one unless
// the placement is still.
void placeSwept(const KxVector3& min, const KxVector3& max, const nCollision::cScrCollisionMoveMatrix& move,
                KxVector3& outMin, KxVector3& outMax)
{
    const KxMatrix44* current = move.getMatrix(0);
    placeBox(min, max, current ? *current : nCollision::cScrCollisionMoveMatrix::identity(), outMin, outMax);
    const KxMatrix44* previous = move.getMatrix(2);
    if (move.mFlgStill || !previous)
        return;
    KxVector3 lo, hi;
    placeBox(min, max, *previous, lo, hi);
    outMin = {std::min(outMin.x, lo.x), std::min(outMin.y, lo.y), std::min(outMin.z, lo.z)};
    outMax = {std::max(outMax.x, hi.x), std::max(outMax.y, hi.y), std::max(outMax.z, hi.z)};
}

} // namespace

bool sCollision::Sbc::Parts::getLocalAABB(KxVector3& min, KxVector3& max) const
{
    const rCollision* resource = mpSbc ? mpSbc->mpCollision : nullptr;
    const rCollision::Part* part = resource ? resource->getPart(mIndex) : nullptr;
    if (!part)
        return false;
    min = {part->mMin[0], part->mMin[1], part->mMin[2]};
    max = {part->mMax[0], part->mMax[1], part->mMax[2]};
    return true;
}

bool sCollision::Sbc::Parts::calcLeafAABB(KxVector3& min, KxVector3& max) const
{
    KxVector3 lo, hi;
    if (!getLocalAABB(lo, hi))
        return false;
    if (!mMoveMatrix.mFlgValid) {
        min = lo;
        max = hi;
        return true;
    }
    placeSwept(lo, hi, mMoveMatrix, min, max);
    min = {min.x - 1.0f, min.y - 1.0f, min.z - 1.0f};
    max = {max.x + 1.0f, max.y + 1.0f, max.z + 1.0f};
    return true;
}

bool sCollision::Sbc::Parts::getWorldAABB(KxVector3& min, KxVector3& max) const
{
    if (mpLeaf) {
        if (!mpSbc || !mpSbc->mpCollision)
            return false;
        min = mpLeaf->mAABB.minpos;
        max = mpLeaf->mAABB.maxpos;
        return true;
    }
    KxVector3 lo, hi;
    if (!getLocalAABB(lo, hi)) {
        min = {FLT_MAX, FLT_MAX, FLT_MAX};
        max = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
        return false;
    }
    if (!mMoveMatrix.mFlgValid) {
        min = lo;
        max = hi;
        return true;
    }
    placeSwept(lo, hi, mMoveMatrix, min, max);
    return true;
}

uint32_t sCollision::Sbc::Parts::setMoveMatrix(const KxMatrix44* matrix, bool stillHint)
{
    if (!mbEnable && matrix)
        return kStatusDisabled;
    return mMoveMatrix.setMatrix(matrix, stillHint, true);
}

sCollision::Sbc::~Sbc()
{
    unregist();
    delete[] mpParts;
}

void sCollision::Sbc::unregist()
{
    if (mpCollision)
        mpCollision->release();
    mpCollision = nullptr;
    setPartsNum(0);
    if (mpArray)
        mpArray->removeLeaf(this);
    mMoveMatrix.clear();
}

void sCollision::Sbc::setPartsNum(uint32_t count)
{
    if (count == mPartsNum)
        return;
    for (uint32_t i = 0; i < mPartsNum; ++i) {
        cSbcMoveResetReserveInfo request;
        if (mpArray && request.fill(this, i))
            mpArray->applyPartsMoveReset(request);
    }
    delete[] mpParts;
    mpParts = count ? new Parts[count] : nullptr;
    for (uint32_t i = 0; i < count; ++i) {
        mpParts[i].mIndex = i;
        mpParts[i].mpSbc = this;
    }
    mPartsNum = count;
    mOwnLeafPartsNum = 0;
}

void sCollision::Sbc::setGroupMask(uint32_t mask)
{
    const uint32_t old = mFilter.getTreeGroup();
    mFilter.setScrGroup(mask);
    if (mpArray)
        mpArray->changeGroup(this, old, mFilter.getTreeGroup());
}

bool sCollision::Sbc::calcWorldAABB(KxVector3& min, KxVector3& max) const
{
    if (!mpCollision)
        return false;
    if (!mMoveMatrix.mFlgValid) {
        min = mpCollision->mAABBMin;
        max = mpCollision->mAABBMax;
        return false;
    }
    placeSwept(mpCollision->mAABBMin, mpCollision->mAABBMax, mMoveMatrix, min, max);
    return true;
}
