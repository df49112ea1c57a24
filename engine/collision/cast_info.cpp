#include "engine/collision/cast_info.h"

KX_DTI_DEFINE_RECORD(sCollision::ScrCollisionInfo, "sCollision::ScrCollisionInfo", KxObject, 0, 0,
                     KxDTIFor<sCollision::ScrCollisionInfo>)
KX_DTI_DEFINE_ABSTRACT(sCollision::ScrCollisionInfoFind, sCollision::ScrCollisionInfo, 0, 0)
KX_DTI_DEFINE_RECORD(sCollision::ScrCollisionInfoCastConvex, "sCollision::ScrCollisionInfoCastConvex",
                     sCollision::ScrCollisionInfo, 0, 0, KxDTIFor<sCollision::ScrCollisionInfoCastConvex>)
