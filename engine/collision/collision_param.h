#pragma once
#include <cfloat>
#include <cstdint>

#include "engine/collision/collision_system.h"
#include "engine/math/primitives.h"
#include "engine/math/vector.h"

// The one record every collision query takes: which targets it may touch,
// whom it tells about hits and which hits it drops, the shape it carries and
// the settings of the shape-move query. Built on the caller's stack; every
// pointer in it is borrowed.
class sCollision::Param : public KxObject {
    KX_DTI_DECLARE(Param)

public:
    using HitFunc = bool (KxObject::*)(SbcInfo* hit, uint32_t user);
    using HitFuncEx = bool (KxObject::*)(ScrCollisionInfo* query, SbcInfo* hit, uint32_t user);
    using FilterFunc = bool (KxObject::*)(SbcInfo* hit, uint32_t user);

    // mTargetFlags bits.
    static constexpr uint32_t TARGET_MOVED_SBC = 1;
    static constexpr uint32_t TARGET_STILL_SBC = 2;
    static constexpr uint32_t TARGET_SBC = 4;
    static constexpr uint32_t TARGET_GEOMETRY_UNITS = 8;

    // mIgnoreKind values.
    enum IgnoreKind : int32_t {
        IGNORE_NONE = 0,
        IGNORE_SBC = 1,
        IGNORE_GEOMETRY_UNIT = 2,
        IGNORE_DYNAMIC_SBC = 3,
        IGNORE_HEIGHT_FIELD = 4,
    };

    // mShapeKind values.
    enum ShapeKind : int32_t { SHAPE_NONE = 0, SHAPE_LINE_SEGMENT = 1, SHAPE_SWEPT_SPHERE = 2 };

    // mMoveFlags bits above the surface-classification type.
    static constexpr uint32_t MOVE_SETTLE_DOWN = 0x10000000;
    static constexpr uint32_t MOVE_SLIDE = 0x20000000;
    static constexpr uint32_t MOVE_GROUND_PROBE = 0x40000000;
    static constexpr uint32_t MOVE_SWEEP = 0x80000000;

    // Arguments 3, 4, 6 and 7 are not used; every caller passes them as the
    // defaults do.
    Param(uint32_t typeMask = 0x7FFFFFFF, uint32_t attributeMask = 0x3FFFFFFF, uint32_t unused3 = 0,
          uint32_t unused4 = 0, int32_t maxIterations = 10, uint32_t unused6 = 0, uint32_t unused7 = 1,
          uint32_t groupMask = 1, uint32_t moveFlags = 0, bool moveOption3 = true);
    Param(const Param& other) = default;
    // Copies every member but mIgnoreOwner, mpHitFuncEx and mbMoveOption6,
    // which stay the destination's.
    Param& operator=(const Param& other);
    ~Param() override = default;

    // The three masks; searching geometry units is switched on again.
    void setFilter(uint32_t typeMask, uint32_t attributeMask, uint32_t groupMask, uint32_t /*unused*/ = 0)
    {
        mTypeMask = typeMask;
        mAttributeMask = attributeMask;
        mGroupMask = groupMask;
        mbSearchGeometryUnits = true;
    }
    // A null object switches notification off; mpHitFuncEx is left alone.
    void setHitCallback(KxObject* object, HitFunc func, uint32_t user)
    {
        mpHitObject = object;
        mpHitFunc = func;
        mHitUserValue = user;
    }
    void setFilterCallback(KxObject* object, FilterFunc func, uint32_t user)
    {
        mpFilterObject = object;
        mpFilterFunc = func;
        mFilterUserValue = user;
    }
    void setLineSegment(const KxLineSegment& segment, bool option0, bool option1);
    bool isLineSegment() const { return mShapeKind == SHAPE_LINE_SEGMENT; }
    bool isSweptSphere() const { return mShapeKind == SHAPE_SWEPT_SPHERE; }
    // The carried segment as two consecutive points.
    const KxVector3* getSegment() const { return &mSegmentStart; }
    // The carried sphere (centre, radius in w), followed by its motion.
    const KxVector4* getSphere() const { return &mSphere; }
    void setSlide(float distance, float radius)
    {
        mMoveFlags |= MOVE_SLIDE;
        mSlideDistance = distance;
        mSlideRadiusSq = radius * radius;
    }
    void setSweepMode(bool groundProbe, float margin);
    // keep: a parameter already in sweep mode stays in it.
    void setMoveFlags(uint32_t flags, bool keep)
    {
        mMoveFlags = (keep && (mMoveFlags & MOVE_SWEEP)) ? (flags | MOVE_SWEEP) : flags;
    }

    // Tells the hit object about a hit: mpHitFunc first, else mpHitFuncEx.
    void notifyHit(ScrCollisionInfo* query, SbcInfo* hit) const;
    // False when the filter object vetoes the hit.
    bool filterHit(SbcInfo* hit) const;
    // Whether mExtraBox holds a box (minimum not above maximum).
    bool hasExtraBox() const
    {
        return mExtraBox.minpos.x <= mExtraBox.maxpos.x && mExtraBox.minpos.y <= mExtraBox.maxpos.y &&
               mExtraBox.minpos.z <= mExtraBox.maxpos.z;
    }

    uint32_t mTypeMask;
    uint32_t mGroupMask;
    uint32_t mAttributeMask;
    uint32_t mIgnoreOwner = 0;
    uint32_t mTargetFlags = TARGET_MOVED_SBC | TARGET_STILL_SBC | TARGET_SBC | TARGET_GEOMETRY_UNITS;
    KxObject* mpHitObject = nullptr;
    HitFunc mpHitFunc = nullptr;
    HitFuncEx mpHitFuncEx = nullptr;
    uint32_t mHitUserValue = 0;
    KxObject* mpFilterObject = nullptr;
    FilterFunc mpFilterFunc = nullptr;
    uint32_t mFilterUserValue = 0;
    int32_t mIgnoreKind = IGNORE_NONE;
    const void* mpIgnoreObject = nullptr;
    const void* mpIgnorePart = nullptr;
    bool mbParallelEdgeHits = false;
    uint32_t mMoveFlags;
    int32_t mMaxIterations;
    int32_t mRetryCount = 3;
    float mSkinWidth = 0.1f;
    float mEpsilon = 0.001f;
    float mStepHeight = 5.0f;
    float mSlideDistance = 0.1f;
    float mSlideRadiusSq = 0.25f;
    float mSweepMargin = 0.0f;
    int32_t mShapeKind = SHAPE_NONE;
    KxVector3 mSegmentStart{};
    KxVector3 mSegmentEnd{};
    KxVector4 mSphere{};
    KxVector3 mSphereMove{};
    // A box every walk of a position adjustment covers besides its own swept
    // bounds; empty until set.
    KxAABB mExtraBox{{FLT_MAX, FLT_MAX, FLT_MAX}, {-FLT_MAX, -FLT_MAX, -FLT_MAX}};
    bool mbMoveOption0 = false;
    bool mbMoveOption1 = false;
    bool mbMoveOption2 = false;
    bool mbMoveOption3;
    bool mbMoveOption4 = false;
    bool mbMoveOption5 = false;
    bool mbMoveOption6 = false;
    bool mbConvexOption = true;
    bool mbSearchGeometryUnits = true;
    bool mbSearchDynamicSbc = true;
    bool mbMoveOption7 = false;
    bool mbMoveOption8 = true;
};
