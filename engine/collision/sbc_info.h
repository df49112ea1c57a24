#pragma once
#include <cstdint>

#include "engine/collision/collision_resource.h"
#include "engine/collision/collision_system.h"
#include "engine/math/matrix44.h"
#include "engine/math/quaternion.h"
#include "engine/math/vector.h"

class uDynamicSbc;
namespace nCollision {
class cScrCollisionMoveMatrix;
}
class uScrollCollisionGeometry;
class KxGeometry;

// Hit records of the collision queries: which body, part, triangle pair and
// triangle, which height-field cell, which geometry unit or which dynamic
// unit's triangle was hit, and the matrices of what was hit. Plain records
// on the caller's stack; they own nothing they point to. Which kind a
// record holds is decided in one order: height field, static part,
// geometry unit, dynamic unit.

// Identification only.
class sCollision::SbcInfoBase : public KxObject {
    KX_DTI_DECLARE(SbcInfoBase)

public:
    SbcInfoBase() = default;
    SbcInfoBase(const SbcInfoBase&) = default;
    SbcInfoBase& operator=(const SbcInfoBase&) = default;

    // Empties the record: no body, height field, geometry or dynamic hit.
    virtual void reset();
    // Copies the body, part and height-field fields, not the dynamic ones.
    SbcInfoBase& copyWithoutDynamic(const SbcInfoBase& other);
    // Resolves this record's body hit into target (pointers, flags,
    // matrices). A bad body or part index copies only the geometry unit and
    // leaves the rest of target as it was.
    void assignFromBase(SbcInfo& target) const;

    int32_t mSbcNo = -1;
    int32_t mSbcNoRes = -1;
    int32_t mPartsNo = 0;
    int32_t mQuadNo = 0;
    int32_t mTriangleNo = 0;
    uScrollCollisionGeometry* mpGeometryUnit = nullptr;
    int32_t mHeightFieldNo = -1;
    int32_t mCellX = 0;
    int32_t mCellZ = 0;
    int32_t mCellTriangle = 0;
    // The dynamic unit that was hit, and whether the record holds such a hit.
    const uDynamicSbc* mpDynamicSbc = nullptr;
    uint16_t mDynamicSubNo = 0;
    uint8_t mbDynamic = 0;
};

// Adds the resolved pointers, the flags and the matrices of the hit.
class sCollision::SbcInfo : public SbcInfoBase {
    KX_DTI_DECLARE(SbcInfo)

public:
    SbcInfo();
    ~SbcInfo() override;
    SbcInfo(const SbcInfo& other) : SbcInfoBase(other) { *this = other; }
    // The base, pointers, flags and matrices; a derived record's own
    // fields are never copied.
    SbcInfo& operator=(const SbcInfo& other);

    void reset() override;

    // Part part of body body, matrices from buffers a and b of the part's
    // move matrix; false and empty for a bad body or part index.
    bool setSbcHit(int32_t body, int32_t part, int32_t a, int32_t b);
    // The body's own matrices; no part. False and empty for a bad index.
    bool setSbcBodyHit(int32_t body, int32_t a, int32_t b);
    // Completes setSbcBodyHit with a part; false for a bad index.
    bool setParts(int32_t part);
    void setHeightFieldHit(int32_t heightField, int32_t cellTriangle, int32_t cellX, int32_t cellZ);
    // Geometry unit unit, matrices from buffers a and b of its move matrix;
    // the caller then stores mGeometryNo. False and empty for a bad buffer.
    bool setGeometryHit(uScrollCollisionGeometry* unit, int32_t a, int32_t b);
    // Triangle triangle of sub-mesh block of part part of a moving
    // static-collision unit; its vertices are in the world already.
    void setDynamicHit(const uDynamicSbc* unit, int32_t part, uint32_t block, int32_t triangle);

    // True when the record holds a hit on a moving static-collision unit
    // that is neither dying nor deleted.
    bool isSbcHit() const;

    // The hit triangle's corners (w 0) as stored: a part's in its local
    // coordinates when mFlgMatrixValid is set. False, outputs untouched,
    // for a record naming no triangle.
    bool getTriangle(KxVector4* v0, KxVector4* v1, KxVector4* v2) const;
    // The stored normal; zero for an empty record.
    KxVector4 getFaceNormal() const;
    // As getFaceNormal, a part's normal turned into the world.
    KxVector4 getNormal() const;
    // Word 0 of the hit's attribute record; all attribute bits for none.
    uint32_t getAttribute() const;
    // Word n + 1 of the hit's attribute record.
    uint32_t getUserAttr(uint32_t n) const;

    // Geometry mGeometryNo of the unit for changes (the unit then updates
    // once more); null without one.
    KxGeometry* getGeometry() const;
    // Word 0 (n + 1) of that geometry's attribute record; all attribute
    // bits without one.
    uint32_t getGeometryAttr() const { return getGeometryUserAttr(uint32_t(-1)); }
    uint32_t getGeometryUserAttr(uint32_t n) const;

    // The dynamic unit's triangle as first, third and second corner (w 0);
    // false and outputs untouched for a number outside the unit's tables.
    bool getDynamicVertices(KxVector4* v0, KxVector4* v1, KxVector4* v2) const;
    bool getDynamicTriangle(KxVector4 (&out)[3]) const { return getDynamicVertices(&out[0], &out[1], &out[2]); }
    // (Q - P) x (R - P) of those corners, unit unless shorter than 2^-23.
    KxVector4 getDynamicNormal() const;
    // Word 0 (n + 1) of the unit's attribute record of triangle
    // mTriangleNo; all attribute bits when it has none.
    uint32_t getDynamicAttr() const { return getDynamicUserAttr(uint32_t(-1)); }
    uint32_t getDynamicUserAttr(uint32_t n) const;

    const rCollision::Part* mpPartsData = nullptr;
    const rCollision::Triangle* mpTriangle = nullptr;
    const KxVector4* mpVertex = nullptr;
    const uint32_t* mpAttribute = nullptr;
    int32_t mGeometryNo = 0;
    uint8_t mFlgMatrixValid = 0;
    uint8_t mFlgStill = 1;
    const KxMatrix44* mpMatrix;
    const KxMatrix44* mpInvMatrix;
    const KxMatrix44* mpMatrix2;
    const KxMatrix44* mpInvMatrix2;

private:
    // Flags and matrices from buffers a and b of move (identity for a
    // missing one).
    void takeMoveMatrices(const nCollision::cScrCollisionMoveMatrix& move, int32_t a, int32_t b);
    // The body of slot, null beyond the array or for an empty slot.
    static Sbc* bodyAt(int32_t slot);
    // The height field entry's resource, null without one.
    const rCollisionHeightField* heightField() const;
};

// Adds the contact of a finding or sweep query.
class sCollision::TriangleInfo : public SbcInfo {
    KX_DTI_DECLARE(TriangleInfo)

public:
    TriangleInfo() = default;
    TriangleInfo& operator=(const SbcInfo& other)
    {
        SbcInfo::operator=(other);
        return *this;
    }

    KxVector4 mPlane{};
    KxVector4 mPos{};
    KxVector4 mDir{};
    float mRate = 0.0f;
    float mDepth = 0.0f;
};

// Adds the state of a surface lock.
class sCollision::SbcLockInfo : public SbcInfo {
    KX_DTI_DECLARE(SbcLockInfo)

public:
    SbcLockInfo() = default;

    // Takes a fresh lock from a sweep's hit with the caller's orientation:
    // the contact in the terms of what was hit (a triangle's barycentric
    // coordinates in its own frame, a geometry's direction, axis parameter
    // or box region). An empty hit leaves the record as it was; a hit on
    // nothing lockable empties it.
    void lock(const TriangleInfo& hit, const KxQuaternion& orientation);
    // Where the locked contact is now: position, orientation (the surface's
    // turn since the lock applied after the locked one), surface normal and
    // owner (a static body's owner id, a unit's owner object). False, record
    // kept, for a vanished, disabled or still body and part; false, record
    // emptied, when it holds nothing that can be followed.
    bool follow(const KxVector3& unused, KxVector3* position, KxQuaternion* orientation, KxVector3* normal,
                uintptr_t* owner);
    // The turn of the hit body (or its own-placed part) from its previous
    // to its current matrix; the identity when unplaced.
    void getMoveRotation(KxQuaternion* out) const;
    // Previous world-to-local times current local-to-world: what carries
    // last frame's world positions to this frame's.
    static void calcMoveDelta(const nCollision::cScrCollisionMoveMatrix& move, KxMatrix44* out);

    float mLockParam = 0.0f;
    int32_t mLockRegion = 0;
    KxVector4 mLockPos{};
    KxVector4 mLockCoord{};
    KxVector4 mLockDir{};
    KxQuaternion mLockRot;
    KxQuaternion mLockAxisRot;
    KxVector3 mLockNormal{};
    const void* mpLockDynamicSbc = nullptr;
};
