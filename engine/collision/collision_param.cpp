#include "engine/collision/collision_param.h"

#include <new>

KX_DTI_DEFINE_RECORD(sCollision::Param, "sCollision::Param", KxObject, 0, 0, KxDTIFor<sCollision::Param>)

sCollision::Param::Param(uint32_t typeMask, uint32_t attributeMask, uint32_t, uint32_t, int32_t maxIterations, uint32_t,
                         uint32_t, uint32_t groupMask, uint32_t moveFlags, bool moveOption3)
    : mTypeMask(typeMask), mGroupMask(groupMask), mAttributeMask(attributeMask), mMoveFlags(moveFlags),
      mMaxIterations(maxIterations), mbMoveOption3(moveOption3)
{}

sCollision::Param& sCollision::Param::operator=(const Param& other)
{
    if (this == &other)
        return *this;
    const uint32_t ignoreOwner = mIgnoreOwner;
    const HitFuncEx hitFuncEx = mpHitFuncEx;
    const bool option6 = mbMoveOption6;
    // Copy construction in place copies every member; the three kept ones
    // are put back after it.
    new (this) Param(other);
    mIgnoreOwner = ignoreOwner;
    mpHitFuncEx = hitFuncEx;
    mbMoveOption6 = option6;
    return *this;
}

void sCollision::Param::setLineSegment(const KxLineSegment& segment, bool option0, bool option1)
{
    mShapeKind = SHAPE_LINE_SEGMENT;
    mSegmentStart = {segment.p0.x, segment.p0.y, segment.p0.z};
    mSegmentEnd = {segment.p1.x, segment.p1.y, segment.p1.z};
    mbMoveOption0 = option0;
    mbMoveOption1 = option1;
}

void sCollision::Param::setSweepMode(bool groundProbe, float margin)
{
    mMoveFlags |= MOVE_SWEEP;
    mStepHeight = 0.0f;
    if (groundProbe) {
        mMoveFlags |= MOVE_GROUND_PROBE;
        mbMoveOption4 = false;
        mbMoveOption5 = false;
    } else {
        mbMoveOption4 = true;
        mbMoveOption5 = false;
    }
    mSkinWidth = 0.1f;
    mSweepMargin = margin;
}

void sCollision::Param::notifyHit(ScrCollisionInfo* query, SbcInfo* hit) const
{
    if (!mpHitObject)
        return;
    if (mpHitFunc)
        (mpHitObject->*mpHitFunc)(hit, mHitUserValue);
    else if (mpHitFuncEx)
        (mpHitObject->*mpHitFuncEx)(query, hit, mHitUserValue);
}

bool sCollision::Param::filterHit(SbcInfo* hit) const
{
    if (!mpFilterObject)
        return true;
    return mpFilterFunc ? (mpFilterObject->*mpFilterFunc)(hit, mFilterUserValue) : true;
}
