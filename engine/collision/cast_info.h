#pragma once
#include <cfloat>

#include "engine/collision/collision_system.h"
#include "engine/collision/sbc_info.h"
#include "engine/math/vector.h"

class KxGeometry;

// The part every query object shares, on the caller's stack for one query:
// where the query starts and how far it moves, the parameter and the record
// of the hit kept so far.
class sCollision::ScrCollisionInfoBase : public KxObject {
    KX_DTI_DECLARE(ScrCollisionInfoBase)

public:
    ScrCollisionInfoBase() = default;
    ScrCollisionInfoBase(const KxVector3& start, const KxVector3& motion) : mStart(start), mMotion(motion) {}
    ScrCollisionInfoBase(const ScrCollisionInfoBase&) = delete;
    ScrCollisionInfoBase& operator=(const ScrCollisionInfoBase&) = delete;

    const Param* mpParam = nullptr;
    KxVector3 mStart{};
    KxVector3 mMotion{};
    // The accepted candidate; empty until a hit.
    SbcInfo mInfo;
    bool mbHit = false;
    // The hit came from a geometry rather than a triangle.
    bool mbObjectHit = false;

protected:
    // A hit normal stored in the frame of what was hit, in the world: turned
    // by the body's rotation rows and made unit (kept as is when shorter
    // than the float epsilon) for a hit on a moved body.
    static KxVector3 getWorldHitNormal(const SbcInfo& hit, const KxVector3& stored);
};

// The query object of the shape queries: two copies of its shape (one kept
// in the world, one rewritten in a moved body's frame) and the copy the
// current candidate is tested against. It owns neither shape.
class sCollision::ScrCollisionInfo : public ScrCollisionInfoBase {
    KX_DTI_DECLARE(ScrCollisionInfo)

public:
    ScrCollisionInfo() = default;
    ScrCollisionInfo(const KxVector3& start, const KxVector3& motion, KxGeometry* worldShape, KxGeometry* localShape)
        : ScrCollisionInfoBase(start, motion), mpShape(worldShape), mpWorkShape(localShape), mpCurrentShape(worldShape)
    {}

    // Both shapes replaced; the world one is current.
    void setGeometry(KxGeometry* worldShape, KxGeometry* localShape)
    {
        mpShape = mpCurrentShape = worldShape;
        mpWorkShape = localShape;
    }

    KxGeometry* mpShape = nullptr;
    KxGeometry* mpWorkShape = nullptr;
    KxGeometry* mpCurrentShape = nullptr;
};

// The query object that hands every primitive passing its overlap test to
// the caller's function, whose answer becomes the callback's.
class sCollision::ScrCollisionInfoOriginal : public ScrCollisionInfo {
    KX_DTI_DECLARE(ScrCollisionInfoOriginal)

public:
    using HitFunction = int32_t (*)(void* user, SbcInfo* hit, uintptr_t second, int32_t argument);

    ScrCollisionInfoOriginal() = default;
    ScrCollisionInfoOriginal(void* user, HitFunction function, uintptr_t first, uintptr_t second)
        : mpUser(user), mpHitFunction(function), mFirst(first), mSecond(second)
    {}

    // 0 without a function.
    int32_t callHit(SbcInfo* hit, int32_t argument) const
    {
        return mpHitFunction ? mpHitFunction(mpUser, hit, mSecond, argument) : 0;
    }

    void* mpUser = nullptr;
    HitFunction mpHitFunction = nullptr;
    uintptr_t mFirst = 0;
    uintptr_t mSecond = 0;
};

// The query object that tells the caller of each body before its triangles
// are visited; the world fills its words.
class sCollision::ScrCollisionInfoPreTraverse : public ScrCollisionInfo {
    KX_DTI_DECLARE(ScrCollisionInfoPreTraverse)

public:
    using BodyFunction = void (*)(void* user, void* sameUser, void* body, uintptr_t second);

    // Nothing unless both the user object and the function are set.
    void callPreTraverse(void* body) const
    {
        if (mpUser && mpBodyFunction)
            mpBodyFunction(mpUser, mpUser, body, mSecond);
    }

    void* mpUser = nullptr;
    BodyFunction mpBodyFunction = nullptr;
    uintptr_t mFirst = 0;
    uintptr_t mSecond = 0;
};

// A find over four segments at once: only its type record makes one, and
// nothing reads it.
class sCollision::ScrCollisionInfoFind4 : public ScrCollisionInfoBase {
    KX_DTI_DECLARE(ScrCollisionInfoFind4)

public:
    ScrCollisionInfoFind4() = default;
};

// The query object of the finding queries: the nearest accepted contact.
// A candidate counts only when its parameter along the query is not beyond
// the best so far, so of two at the same parameter the later one wins.
class sCollision::ScrCollisionInfoFind : public ScrCollisionInfo {
    KX_DTI_DECLARE(ScrCollisionInfoFind)

public:
    ScrCollisionInfoFind() = default;
    ScrCollisionInfoFind(KxGeometry* worldShape, KxGeometry* localShape, TriangleInfo* result)
        : ScrCollisionInfo({}, {}, worldShape, localShape), mpResult(result)
    {}

    // The hit normal (the reversed direction of the query) in the world.
    KxVector3 getHitNormal(const SbcInfo& hit) const { return getWorldHitNormal(hit, mDir); }

    TriangleInfo* mpResult = nullptr;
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

// The query object of the convex casts: the shape at its start moving by
// the motion; after the walk the first contact: its fraction of the motion
// (0 when touching at the start), signed separation, point, normal (away
// from the surface) and plane, in the frame of what was hit.
class sCollision::ScrCollisionInfoCastConvex : public ScrCollisionInfo {
    KX_DTI_DECLARE(ScrCollisionInfoCastConvex)

public:
    ScrCollisionInfoCastConvex() = default;
    ScrCollisionInfoCastConvex(const KxVector3& start, const KxVector3& motion, KxGeometry* worldShape,
                               KxGeometry* localShape, TriangleInfo* result, float tolerance)
        : ScrCollisionInfo(start, motion, worldShape, localShape), mLocalMotion(motion), mpResult(result),
          mTolerance(tolerance)
    {}

    // Before every pass: no hit, every distance at the largest float.
    void resetHit()
    {
        mbHit = false;
        mbObjectHit = false;
        mContactTime = FLT_MAX;
        mBestTime = FLT_MAX;
        mSeparation = FLT_MAX;
        mReferenceDistance = FLT_MAX;
        mbOverlap = false;
        mbGround = false;
        mbBackSide = false;
    }
    // The motion in the frame of the current body.
    const KxVector3& activeMotion() const { return mpCurrentShape == mpWorkShape ? mLocalMotion : mMotion; }
    // The contact normal (away from the surface) in the world.
    KxVector3 getHitNormal(const SbcInfo& hit) const { return getWorldHitNormal(hit, mNormal); }
    // The box the body-frame copy of a sphere (grown by its radius and
    // 0.01) or capsule (its radius and 0.001) sweeps over the body-frame
    // motion; other shapes leave box as it was.
    void getSweepBox(KxAABB* box) const;
    // The box a shape sweeps over motion: spheres and capsules grown as
    // getSweepBox grows them, boxes as they are.
    static KxAABB sweptBox(const KxGeometry& shape, const KxVector3& motion);

    static constexpr float kSphereBoxGrowth = 0.01f;
    static constexpr float kCapsuleBoxGrowth = 0.001f;

    float mContactTime = FLT_MAX;
    // A touching contact's depth less 0.001; later touching contacts must
    // lie deeper.
    float mBestTime = FLT_MAX;
    float mSeparation = FLT_MAX;
    KxVector3 mNormal{};
    KxVector3 mContactPos{};
    KxVector4 mPlane{};
    KxVector3 mLocalMotion{};
    TriangleInfo* mpResult = nullptr;
    float mTolerance = 0.0f;
    // A prepared sphere's box at the start and its extent (zero until
    // prepared).
    KxAABB mBounds{};
    KxVector3 mExtent{};
    // FLT_MAX until a reference contact is set.
    float mReferenceDistance = FLT_MAX;
    bool mbOverlap = false;
    bool mbGround = false;
    // The held touching contact has the sphere's centre on or behind its
    // surface.
    bool mbBackSide = false;
};

// The query object of the position adjustment: a cast whose hit also
// tells how far the shape went before it (the hit distance), how far the
// contact lay along the motion and how head-on it was met, plus the
// contact-state words, the stored plane and the stop flag the responses
// and the position-adjust hooks share across iterations.
class sCollision::ScrCollisionInfoAdjustPosition : public ScrCollisionInfoCastConvex {
    KX_DTI_DECLARE(ScrCollisionInfoAdjustPosition)

public:
    ScrCollisionInfoAdjustPosition() : mPushDistance(kDefaultSkin), mbVerticalCorrection(false)
    {
        mTolerance = kTolerance;
    }
    ScrCollisionInfoAdjustPosition(const KxVector3& start, const KxVector3& motion, KxGeometry* worldShape,
                                   KxGeometry* localShape, float pushDistance, bool verticalCorrection)
        : ScrCollisionInfoCastConvex(start, motion, worldShape, localShape, nullptr, kTolerance),
          mPushDistance(pushDistance), mbVerticalCorrection(verticalCorrection)
    {}

    // Before every pass, on top of the cast's reset.
    void resetAdjustIteration()
    {
        resetHit();
        mHitDistance = FLT_MAX;
        mContactDistance = FLT_MAX;
        mApproach = FLT_MAX;
    }
    // Distances and approach of the hit held, from the motion walked and
    // the hit normal in the world.
    void resolveHit(const KxVector3& worldNormal);

    // ---- The carried volume (the parameter's segment or swept sphere) ----

    // The nearest surface the carried volume meets (limit 0) and the nearest
    // one its extension meets (limit 1): surface class, plane, fraction
    // along the volume and record. Plane and class are in the frame of
    // what was hit until refreshLimitHits runs. They
    // live for the whole adjustment; a later pass replaces them only with
    // a nearer hit.
    struct LimitHit {
        uint32_t mClass = 0;
        KxVector4 mPlane{};
        float mDistance = FLT_MAX;
        bool mbValid = false;
        SbcInfo mRecord;
    };

    // Body entry: the volume in the body's frame (local) or the world's,
    // grown into box when one is given.
    void setLimitSegmentLocal(KxAABB* box, const SbcInfo& body);
    void setLimitSegmentWorld(KxAABB* box);
    void setLimitSphereLocal(KxAABB* box, const SbcInfo& body);
    void setLimitSphereWorld(KxAABB* box);
    // The volume stretched along the motion: false without an active one.
    bool getExtendedLimit(KxLineSegment* out) const;
    // One triangle against the carried segment, the swept sphere or the
    // extension; the class of a new limit hit (0 when nothing new).
    uint32_t checkLimitTriangle(const SbcInfo& hit);
    uint32_t checkLimitSphereTriangle(const SbcInfo& hit);
    uint32_t checkExtendedLimitTriangle(const SbcInfo& hit);
    // A geometry of a geometry unit (the query's hit record names it when
    // the cast took it): the carried segment cast through it, or the swept
    // sphere cast along its sweep and the extension through it.
    uint32_t checkLimitGeometry(const KxGeometry& geometry);
    // After each walk: limit hits recorded on a moved body or unit since the
    // last refresh have their plane normal and class carried into the world
    // by its current placement (the offset scaled by how far the normal
    // turned); then the contact-state words, ground flags and contact plane
    // follow the limit hits.
    void refreshLimitHits();
    // One-sided: a segment running along the normal or in the plane never
    // meets it; points up to 0.01 outside an edge count as inside.
    static bool intersectSegmentTriangle(const KxLineSegment& segment, const KxTriangle& triangle, const KxPlane& plane,
                                         KxContactInfo* out);

    static constexpr float kTolerance = 0.01f;
    // The parameter block's skin unless it says otherwise.
    static constexpr float kDefaultSkin = 0.1f;

    float mHitDistance = FLT_MAX;
    float mContactDistance = FLT_MAX;
    // Cosine between the motion and the hit normal; FLT_MAX for an overlap.
    float mApproach = FLT_MAX;
    float mPushDistance;
    bool mbVerticalCorrection;
    bool mbTriangleFlag = true;
    // The classes of the two limit hits.
    uint32_t mContactState[2] = {0, 0};
    // Whether each limit hit lies on a floor.
    bool mbGroundNear = false;
    // The plane of the extension's hit.
    KxVector4 mContactPlane{};
    bool mbStop = false;
    bool mbPlaneStored = false;
    KxVector4 mStoredPlane{};
    // The whole phase: its first motion and target, and the moving shape
    // relative to the body position.
    KxVector3 mFirstMotion{};
    KxVector3 mTarget{};
    const KxGeometry* mpBodyShape = nullptr;
    // Classifies the limit hits.
    const sCollision* mpSystem = nullptr;
    // Rewrites of the type word so far, and how many the adjustment allows.
    uint32_t mTypeWrites = 0;
    uint32_t mTypeWriteLimit = 1;

    KxVector3 mLimitSegment[2]{};
    const KxVector3* mpActiveLimitSegment = nullptr;
    // Centre and radius in w.
    KxVector4 mLimitSphere{};
    KxVector3 mLimitSweep{};
    const KxVector4* mpActiveLimitSphere = nullptr;
    const KxVector3* mpActiveLimitSweep = nullptr;
    LimitHit mLimitHit[2];

private:
    // Keeps limit k from a contact at fraction t with a plane in the frame
    // of what was hit.
    uint32_t recordLimit(int32_t k, const SbcInfo& hit, const KxVector3& normal, const KxVector3& onPlane, float t);
    // The surface class of a normal under the parameter's move type.
    uint32_t classify(const KxVector3& normal, uint32_t attribute) const;
};
