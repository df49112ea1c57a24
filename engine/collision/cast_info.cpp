#include "engine/collision/cast_info.h"

KX_DTI_DEFINE_RECORD(sCollision::ScrCollisionInfo, "sCollision::ScrCollisionInfo", KxObject, 0, 0,
                     KxDTIFor<sCollision::ScrCollisionInfo>)
KX_DTI_DEFINE_ABSTRACT(sCollision::ScrCollisionInfoFind, sCollision::ScrCollisionInfo, 0, 0)
KX_DTI_DEFINE_RECORD(sCollision::ScrCollisionInfoCastConvex, "sCollision::ScrCollisionInfoCastConvex",
                     sCollision::ScrCollisionInfo, 0, 0, KxDTIFor<sCollision::ScrCollisionInfoCastConvex>)
KX_DTI_DEFINE_ABSTRACT(sCollision::ScrCollisionInfoAdjustPosition, sCollision::ScrCollisionInfoCastConvex, 0, 0)

void sCollision::ScrCollisionInfoAdjustPosition::resolveHit(const KxVector3& worldNormal)
{
    if (!mbHit)
        return;
    const float length = mMotion.length();
    if (mbOverlap || mContactTime == 0.0f) {
        mHitDistance = 0.0f;
        mContactDistance = 0.0f;
        return;
    }
    mHitDistance = mContactTime * length;
    mContactDistance = mHitDistance;
    if (length > 0.0f)
        mApproach = worldNormal.dot(mMotion * (1.0f / length));
}
