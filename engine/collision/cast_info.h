#pragma once
#include <cfloat>

#include "engine/collision/collision_system.h"
#include "engine/collision/sbc_info.h"
#include "engine/math/vector.h"

// The query object of the world queries. So far the parameter it carries;
// the rest comes with the world line and shape queries.
class sCollision::ScrCollisionInfo : public KxObject {
    KX_DTI_DECLARE(ScrCollisionInfo)

public:
    const Param* mpParam = nullptr;
};

// The query object of the convex casts. So far the fields the contact
// preference reads; the rest comes with the sweeps.
class sCollision::ScrCollisionInfoCastConvex : public ScrCollisionInfo {
    KX_DTI_DECLARE(ScrCollisionInfoCastConvex)

public:
    // The best contact so far: its hit record, fraction and surface normal.
    SbcInfo mHit;
    float mContactTime = FLT_MAX;
    KxVector3 mNormal{};
    // FLT_MAX until a reference contact is set.
    float mReferenceDistance = FLT_MAX;
    bool mbGround = false;
};
