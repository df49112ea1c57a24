#pragma once
#include <cfloat>

#include "engine/collision/collision_system.h"
#include "engine/collision/sbc_info.h"
#include "engine/math/vector.h"

class KxGeometry;

// The query object of the world queries, on the caller's stack for one
// query: where the query starts and how far it moves, two copies of its
// shape (one kept in the world, one rewritten in a moved body's frame), the
// copy the current candidate is tested against, and the record of the hit
// kept so far. It owns neither shape.
class sCollision::ScrCollisionInfo : public KxObject {
    KX_DTI_DECLARE(ScrCollisionInfo)

public:
    ScrCollisionInfo() = default;
    ScrCollisionInfo(const KxVector3& start, const KxVector3& motion, KxGeometry* worldShape, KxGeometry* localShape)
        : mStart(start), mMotion(motion), mpShape(worldShape), mpWorkShape(localShape), mpCurrentShape(worldShape)
    {}
    ScrCollisionInfo(const ScrCollisionInfo&) = delete;
    ScrCollisionInfo& operator=(const ScrCollisionInfo&) = delete;

    const Param* mpParam = nullptr;
    KxVector3 mStart{};
    KxVector3 mMotion{};
    // The accepted candidate; empty until a hit.
    SbcInfo mInfo;
    bool mbHit = false;
    bool mbObjectHit = false;
    KxGeometry* mpShape = nullptr;
    KxGeometry* mpWorkShape = nullptr;
    KxGeometry* mpCurrentShape = nullptr;
};

// The query object of the finding queries: the nearest accepted contact.
// A candidate counts only when its parameter along the query is not beyond
// the best so far, so of two at the same parameter the later one wins.
class sCollision::ScrCollisionInfoFind : public ScrCollisionInfo {
    KX_DTI_DECLARE(ScrCollisionInfoFind)

public:
    ScrCollisionInfoFind(KxGeometry* worldShape, KxGeometry* localShape, TriangleInfo* result)
        : ScrCollisionInfo({}, {}, worldShape, localShape), mpResult(result)
    {}

    TriangleInfo* mpResult;
    float mBest = FLT_MAX;
    float mBestTime = FLT_MAX;
    // The contact of the best candidate, in the frame of the body it lies
    // in: plane, point and the reversed direction of the query.
    KxVector4 mPlane{};
    KxVector3 mPos{};
    KxVector3 mDir{};
    // The query's direction in the current frame: vector, unit and length.
    KxVector3 mSegmentDir{};
    KxVector3 mSegmentUnit{};
    float mSegmentLength = 0.0f;
};

// The query object of the convex casts. So far the fields the contact
// preference reads (its best hit is the base's record); the rest comes with
// the sweeps.
class sCollision::ScrCollisionInfoCastConvex : public ScrCollisionInfo {
    KX_DTI_DECLARE(ScrCollisionInfoCastConvex)

public:
    float mContactTime = FLT_MAX;
    KxVector3 mNormal{};
    // FLT_MAX until a reference contact is set.
    float mReferenceDistance = FLT_MAX;
    bool mbGround = false;
};
