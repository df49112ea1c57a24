#pragma once
#include <cstdint>

#include "engine/collision/collision_height_field.h"
#include "engine/collision/collision_system.h"
#include "engine/collision/leaf_query.h"
#include "engine/math/geometry/geom_aabb.h"
#include "engine/math/primitives.h"

class KxGeometry;
class KxGeomRay;
class KxGeomRayY;

// The context of one world query, on the caller's stack: the callback set
// the world traversal calls for every candidate, the shapes it walks with
// and what it is visiting. Nothing in it is owned. The traversal's
// per-candidate operations answer nonzero for an accepted hit.
class sCollision::cQueryCallbacks : public cLeafQueryContext {
public:
    // Handlers of one candidate kind. Tests get the candidate record and
    // the query object; the enter operations give the traversal shape for
    // the body entered (null when the traversal needs none) and make the
    // query's current shape match the body's frame.
    struct Callbacks {
        int32_t (*onQuad)(cQueryCallbacks& context, SbcInfo& candidate, ScrCollisionInfo& query) = nullptr;
        int32_t (*onTriangle)(cQueryCallbacks& context, SbcInfo& candidate, ScrCollisionInfo& query) = nullptr;
        int32_t (*onEnterMovingBody)(cQueryCallbacks& context, KxGeometry* shape, SbcInfo& candidate,
                                     ScrCollisionInfo& query) = nullptr;
        int32_t (*onEnterStaticBody)(cQueryCallbacks& context, KxGeometry* shape, SbcInfo& candidate,
                                     ScrCollisionInfo& query) = nullptr;
        // One geometry of a geometry unit: the candidate names the unit and
        // mGeometryNo (reportPartHit). Without it units are not
        // visited.
        int32_t (*onObject)(cQueryCallbacks& context, SbcInfo& candidate, ScrCollisionInfo& query) = nullptr;
        // A whole height-field cell; the candidate is mpCandidate.
        int32_t (*onHeightField)(cQueryCallbacks& context, ScrCollisionInfo& query) = nullptr;
    };

    static constexpr int32_t kCallbackSetNum = 3;
    // The cast handlers of a sphere, capsule or box (by type code); empty
    // for other shapes.
    static Callbacks castSet(uint32_t shapeType);

    explicit cQueryCallbacks(sCollision* owner) : mpOwner(owner) {}
    cQueryCallbacks(const cQueryCallbacks&) = delete;
    cQueryCallbacks& operator=(const cQueryCallbacks&) = delete;

    const Callbacks& active() const { return mCallbacks[mCallbackIndex]; }

    sCollision* mpOwner;
    Callbacks mCallbacks[kCallbackSetNum];
    int32_t mCallbackIndex = 0;
    int32_t mReserved = 0;
    KxGeomAABB mTraverseBox;
    const KxGeometry* mpTraverseShape = nullptr;
    ScrCollisionInfo* mpQuery = nullptr;
    const Param* mpParam = nullptr;
    uint8_t mbReserved = 0;
    Sbc* mpCurrentBody = nullptr;
    SbcInfo* mpCandidate = nullptr;
    // The walk shape in the current body's frame (the traversal's own for
    // a body in the world).
    const KxGeometry* mpLocalShape = nullptr;
    // The skinned mesh being walked, its part tree and block.
    const uDynamicSbc* mpCurrentSkin = nullptr;
    uint32_t mSkinPart = 0;
    uint32_t mSkinBlock = 0;
    // Vertical-ray queries: the tree walks use mpRayY in the world and mpRay
    // inside moved bodies.
    uint8_t mbRayMode = 0;
    KxGeomRayY* mpRayY = nullptr;
    KxGeomRay* mpRay = nullptr;
    const cCandidateList* mpCandidateList = nullptr;
    const SbcInfo* mpHint = nullptr;
    uint8_t mbStopMode = 0;
    int32_t mThreadSlot = 0;
};

// Cached candidates of a re-query: records of static-body pairs,
// height-field cells and geometry units (all of a unit's geometries are
// tested again), owned by the caller. An invalid list makes the re-query
// walk the world.
struct sCollision::cCandidateList {
    const SbcInfo* mpHits = nullptr;
    uint32_t mHitNum = 0;
    bool mbInvalid = false;
};

// The frame of a planar height-field cell: corners, plane, the two edges
// from the first corner with their lengths and unit directions.
class sCollision::cCellFrame {
public:
    // Corners as the height field gives them: (x0, z0), (x0, z1), (x1, z0),
    // (x1, z1).
    cCellFrame(const KxVector4* corners, const KxVector3& normal);

    KxVector3 p0, p1, p2, p3;
    KxPlane plane;
    KxVector3 e1, e2;
    float length1, length2;
    KxVector3 unit1, unit2;
};

// The corners and triangles of a candidate's height-field cell.
class sCollision::cCellCorners {
public:
    // False when the candidate's field or cell is missing.
    bool read(const SbcInfo& candidate);
    KxVector3 normal() const;
    // Where a segment running down onto the cell's plane meets it inside
    // the cell: the distance along its unit direction.
    bool cross(const KxLineSegment& s, float* distance) const;

    const rCollisionHeightField::Cell* cell = nullptr;
    KxVector4 corner[4];
    KxVector4 triangles[2][3];
};
