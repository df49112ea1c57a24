#pragma once
#include <atomic>
#include <cstdint>
#include <memory>

#include "engine/collision/reserve_list.h"
#include "engine/collision/work_pool.h"
#include "engine/framework/system.h"
#include "engine/math/geometry/geom_aabb.h"
#include "engine/math/geometry/geom_capsule.h"
#include "engine/math/geometry/geom_line_segment.h"
#include "engine/math/geometry/geom_obb.h"
#include "engine/math/geometry/geom_sphere.h"
#include "engine/math/geometry/geom_triangle.h"
#include "engine/math/matrix44.h"
#include "engine/math/vector.h"

class rCollision;
class rCollisionHeightField;
class uScrollCollisionGeometry;
class uDynamicSbc;
class cShapeContactList;

// The collision system: the one instance that owns the collision world of
// the running stage (static bodies, registries, height fields, collider)
// and steps it. Queries of many threads read the world during a frame; the
// changes they ask for are queued on their own thread slot and applied in
// the per-frame step, when no unit moves. The main system creates it from
// the game's subclass, reaches it through mpInstance and deletes it.
class sCollision : public cSystem {
    KX_DTI_DECLARE(sCollision)

public:
    class Param;
    class SbcInfoBase;
    class SbcInfo;
    class TriangleInfo;
    class SbcLockInfo;
    class ScrCollisionInfoBase;
    class ScrCollisionInfo;
    class ScrCollisionInfoOriginal;
    class ScrCollisionInfoPreTraverse;
    class ScrCollisionInfoFind4;
    class ScrCollisionInfoCastConvex;
    class ScrCollisionInfoAdjustPosition;
    class ScrCollisionInfoFind;
    class ScrCollisionInfoGetAreaPoly;
    class cQueryCallbacks;
    using QueryContext = cQueryCallbacks;
    class cCellFrame;
    class cCellCorners;
    struct cCandidateList;
    struct AreaPolyInfo;
    class AreaPolyParam;
    class Sbc;
    class cSbcArrayBP;
    class SbcObject;
    class cSbcSkinMesh;
    class cSbcHeightField;
    class Collider;
    class Node;
    class NodeList;
    class ActiveNodeInfo;
    class ColliderActiveNodeInfo;
    class ColliderPassiveNodeInfo;
    class cSystemInitializeParam;
    class cColArray;
    class cSbcMoveMatrix;
    class cSbcMoveReserveInfo;
    class cSbcMoveReserveInfoAll;
    class cSbcMoveResetReserveInfo;
    class cSbcMoveResetReserveInfoAll;
    class cSbcRegistReserveInfo;

    // Thread slots: 0 main, 1-15 job workers, 16-23 delay-job threads,
    // 24-39 registered threads, 40 every other thread.
    static constexpr int32_t kThreadSlotNum = 41;
    static constexpr int32_t kDelayJobSlotBase = 16;
    static constexpr int32_t kRegisteredSlotBase = 24;
    static constexpr int32_t kRegisteredSlotNum = 16;
    static constexpr int32_t kSharedSlot = 40;
    // Scratch shapes of each kind per slot.
    static constexpr int32_t kScratchPerSlot = 6;
    static constexpr int32_t kScratchNum = kThreadSlotNum * kScratchPerSlot;

    // The six request lists, in the order their capacities are given.
    enum RequestKind : uint32_t {
        REQUEST_PARTS_MOVE,
        REQUEST_PARTS_MOVE_RESET,
        REQUEST_REGIST,
        REQUEST_UNREGIST,
        REQUEST_MOVE,
        REQUEST_MOVE_RESET,
        REQUEST_KIND_NUM,
    };

    // Surface classes of classifySurface and the forced results of
    // classifySurfaceByMask.
    static constexpr uint32_t SURFACE_FLOOR = 1;
    static constexpr uint32_t SURFACE_STEEP = 2;
    static constexpr uint32_t SURFACE_WALL = 4;
    static constexpr uint32_t SURFACE_CEILING = 8;
    static constexpr uint32_t SURFACE_TYPE4 = 16;
    static constexpr uint32_t FORCED_FLOOR = 0x81;
    static constexpr uint32_t FORCED_STEEP = 0x102;
    static constexpr uint32_t FORCED_WALL = 0x204;

    // Attribute words: bits 0-29 attributes, bit 30 inverts a mask test.
    static constexpr uint32_t kAttributeBits = 0x3FFFFFFF;
    static constexpr uint32_t kAttributeInvert = 0x40000000;

    // With null the default sizes of cSystemInitializeParam are used.
    explicit sCollision(const cSystemInitializeParam* param = nullptr);
    ~sCollision() override;

    // "Show Model" and "Show Model Triangle": tool switches without effect.
    void registerProperties(KxPropertyList* list) override;
    // Start-up and stage change: empties the world and the request lists
    // (their storage too); reserves the collider.
    void reset() override;
    // Per-frame step after the units' main move pass: registries, the
    // queued requests, the collider.
    void move() override;
    // The world shift: delta, or the new origin when it is not zero.
    void shiftOrigin(const KxVector3& delta, const KxVector3& origin) override;

    // Early in the frame, before units move.
    void updateBegin();
    // Late in the frame: unlocks the collider; answers its group count.
    virtual uint32_t updateEnd();
    // The attribute test of every query; the game's system replaces it.
    virtual bool testAttribute(uint32_t mask, const uint32_t* attribute) const;
    virtual uint32_t getDrawColor() const { return 0xFF808080; }
    virtual uint32_t getDefaultMask() const { return kAttributeBits; }

    // The frame steps and the reset take the system lock from now on.
    void enableLock() { mbUseLock = true; }
    bool isLockEnabled() const { return mbUseLock; }

    // The calling thread's slot, 0-40.
    static int32_t getThreadSlot();

    // ---- Surface classification ----

    void setFloorAngle(float degrees);
    void setWallAngle(float degrees);
    void setCeilingAngle(float degrees);
    // Class bit of a normal's y for classification type 0-5.
    uint32_t classifySurface(uint16_t type, float normalY) const;
    // The forced classes of the attribute first, else classifySurface.
    uint32_t classifySurfaceByMask(uint16_t type, const KxVector3& normal, uint32_t attribute) const;
    // 1 when only the query's own hit is a floor, 2 when only the
    // candidate is, else 0 (also for a gap above 0.001).
    int32_t compareCastContacts(float gap, const KxVector3& normal, const SbcInfo& candidate,
                                const ScrCollisionInfoCastConvex& query) const;
    // Whether a cast contact at fraction t replaces the query's best one.
    bool acceptCastContact(float t, const KxVector3& normal, const SbcInfo& candidate,
                           const ScrCollisionInfoCastConvex& query, const KxVector3& referenceNormal,
                           float limit) const;

    // ---- Static bodies ----

    // Registers at once; the slot.
    uint32_t registerSbc(rCollision* resource, uint32_t type, uint32_t group, bool flag0 = false, bool flag1 = false);
    // Queues a registration on the calling thread's slot; false when the
    // request refuses or cannot be queued. The slot is written at the step.
    bool reserveRegisterSbc(rCollision* resource, uint32_t* outSlot, uint32_t type, uint8_t group);
    // Disables the body at once and queues its release.
    void unregisterSbc(uint32_t slot);
    // Drops one reference; the last one unregisters the body.
    void releaseSbc(uint32_t slot);
    rCollision* getSbcResource(uint32_t slot) const;
    // Queues a body move (hint: counts as still) or move reset; false when
    // the request refuses or cannot be queued.
    bool reserveMoveSbc(uint32_t slot, const KxMatrix44& matrix, bool stillHint);
    bool reserveMoveResetSbc(uint32_t slot);
    // Queues a part move or part move reset.
    bool reserveMoveSbcPart(uint32_t slot, uint32_t part, const KxMatrix44& matrix, bool stillHint);
    bool reserveMoveResetSbcPart(uint32_t slot, uint32_t part);
    // A part move (matrix) or part move reset (null) applied at once.
    bool applySbcPartMove(Sbc* body, uint32_t part, const KxMatrix44* matrix, bool still);
    // A body move (matrix) or move reset (null) applied at once; false for
    // an invalid handle, a body without resource or a refused move.
    bool moveSbcNow(uint32_t handle, const KxMatrix44* matrix, bool still);
    bool moveSbcPartNow(uint32_t handle, uint32_t part, const KxMatrix44* matrix, bool still);

    // ---- Body access by handle ----
    // A handle is a slot number; for one that is -1, beyond the array or
    // names an empty slot, readers answer 0 and setters do nothing.

    uint32_t getSbcNum() const;
    uint32_t getSbcGroup(uint32_t handle) const;
    uint8_t getSbcGroupNo(uint32_t handle) const;
    uint32_t getSbcType(uint32_t handle) const;
    bool isSbcActive(uint32_t handle) const;
    // The current matrix (identity when unplaced) of the first part whose
    // resource record carries the ID; false and out untouched otherwise.
    bool getSbcPartMatrixById(uint32_t handle, uint32_t partId, KxMatrix44* out) const;
    void setSbcActive(uint32_t handle, bool flag);
    void setSbcActive(bool flag, uint32_t handle) { setSbcActive(handle, flag); }
    void disableAllSbc();
    void enableAllSbc();
    void setSbcType(uint32_t handle, uint32_t type);
    void setSbcOwner(int32_t owner, uint32_t handle);
    void setSbcGroup(uint32_t mask, uint32_t handle);
    void setSbcPartValue(uint32_t handle, uint32_t part, uint8_t value);
    void setSbcPartValueById(uint32_t handle, uint32_t partId, uint8_t value);

    // Queued moves and resets by handle (see reserveMoveSbc).
    bool moveSbc(uint32_t handle, const KxMatrix44& matrix, bool stillHint);
    bool moveSbc(uint32_t handle, const KxVector3& position, const KxQuaternion& rotation, bool stillHint);
    bool moveSbcPart(uint32_t handle, uint32_t part, const KxMatrix44& matrix, bool stillHint);
    bool moveSbcPart(uint32_t handle, uint32_t part, const KxVector3& position, const KxQuaternion& rotation,
                     bool stillHint);
    // Every part whose record carries the ID; true when each was queued
    // (also when none matches).
    bool moveSbcPartsById(uint32_t handle, uint32_t partId, const KxMatrix44& matrix, bool stillHint);
    bool moveSbcPartsById(uint32_t handle, uint32_t partId, const KxVector3& position, const KxQuaternion& rotation,
                          bool stillHint);
    bool resetSbcMove(uint32_t handle);
    // Resets the whole body, its own matrix and every part's: the scrolled
    // static unit relies on that. The ID is not used.
    bool resetSbcPartsMoveById(uint32_t handle, uint32_t partId);
    bool resetSbcPartMove(uint32_t handle, uint32_t part);

    // ---- World line and shape queries ----
    // Queries only read the world; they run on any thread at once. Finding
    // queries answer 0 for no hit, else the result code: a forced class of
    // the hit's attribute (FORCED_*), else the surface class of the contact
    // normal, plus 0x20 on a geometry unit.

    // Whether anything the parameter admits touches the shape; the
    // parameter's notification hears of the first accepted hit.
    bool checkCapsule(const KxCapsule& capsule, const Param& param);
    bool checkLineSegment(const KxLineSegment& segment, const Param& param);
    bool checkSphere(const KxSphere& sphere, const Param& param);
    // The nearest hit along the segment; twoSided also takes faces seen
    // from behind. result may be null.
    int32_t findLineSegment(const KxLineSegment& segment, bool twoSided, TriangleInfo* result, const Param& param);
    // As findLineSegment over the cached candidates only (the whole world
    // when the list is marked invalid).
    int32_t findLineSegmentCached(const KxLineSegment& segment, const cCandidateList* candidates, bool twoSided,
                                  TriangleInfo* result, const Param& param);
    // As findLineSegment, the previous hit's part tested first.
    int32_t findLineSegmentHint(const KxLineSegment& segment, const SbcInfo* previous, bool twoSided,
                                TriangleInfo* result, const Param& param);
    // The nearest hit of the vertical ray from (x, y, z) along (0, w, 0).
    int32_t findRayY(const KxVector4& ray, TriangleInfo* result, const Param& param);

    // The world traversal under the context's parameter: static bodies
    // (never moved, moved, parts moved alone) by group, then height fields;
    // the OR of the context's callback answers. First-hit walks stop each
    // tree at its first accepted candidate.
    int32_t queryFirstHit(const KxGeometry* shape, cQueryCallbacks& context);
    int32_t queryAllHits(const KxGeometry* shape, cQueryCallbacks& context);
    int32_t queryAllHitsInBox(const KxVector3& min, const KxVector3& max, cQueryCallbacks& context);
    // The hint record's part first, then the whole walk.
    int32_t requeryCachedHit(const KxGeometry* shape, cQueryCallbacks& context);
    // Only the context's cached candidates; the whole walk when the list is
    // marked invalid.
    int32_t requeryCachedHits(const KxGeometry* shape, cQueryCallbacks& context);
    // 1 when the shape touches anything of the parameter's groups that
    // moves: a moved body or part the parameter admits, or a moving geometry
    // unit of its types; else 0.
    int32_t touchesMovingCollision(const KxGeometry* shape, const Param& param);
    // The per-geometry callback of a unit visit, called on the system:
    // (context, record naming the geometry, the geometry, the word passed
    // through, the unit, geometry index); true for a hit.
    using GeometryHit = bool (sCollision::*)(cQueryCallbacks& context, SbcInfo& hit, const KxGeometry* geometry,
                                             uintptr_t word, uScrollCollisionGeometry& unit, uint32_t index);
    // One geometry unit for the context: a unit the parameter admits whose
    // box meets the shape is entered as a moved or a still body, then each
    // active geometry passing the attribute test, the hit filter and its
    // box test goes to report. Whether one was accepted.
    bool visitNodeGeometries(cQueryCallbacks& context, uScrollCollisionGeometry& unit, const KxGeometry* shape,
                             uintptr_t word, GeometryHit report);
    // The visit of every unit a query reaches: its geometries through
    // reportPartHit. Whether one was accepted.
    bool visitObjectParts(const KxGeometry* shape, cQueryCallbacks& context, uScrollCollisionGeometry& unit,
                          uintptr_t word);
    // Hands one geometry to the active set's onObject with the context's
    // query object: false without an owner or an onObject, else whether it
    // answered nonzero. The geometry, word, unit and index are not read.
    bool reportPartHit(cQueryCallbacks& context, SbcInfo& hit, const KxGeometry* geometry, uintptr_t word,
                       uScrollCollisionGeometry& unit, uint32_t index);

    // ---- Visits below the traversal ----
    // stamps: the grid stamps of the walk that reached the leaf (a part or
    // face seen once per pass and thread slot), null for none (parts of
    // tree partitions, re-queries). The answers OR the callbacks' answers.

    // Part part of the context's current body, reached through its part
    // partition: a part moved alone, disabled or ignored is skipped; a body
    // in the world is entered per part. Its faces follow (first-hit walks
    // stop at the first accepted).
    static int32_t visitBodyPart(cQueryCallbacks& context, uint32_t part, void* stamps);
    // Part part of body reached through a part leaf: entered in its own
    // placement, all its faces.
    static int32_t visitPartLeaf(cQueryCallbacks& context, const KxGeometry* shape, Sbc& body, uint32_t part);
    // Face face of the part the context's record names: the attribute and
    // box checks, then one onQuad for a pair both of whose triangles the
    // parameter's filter accepts (when the set has one), else onTriangle
    // for each accepted triangle.
    static int32_t visitFace(cQueryCallbacks& context, uint32_t face, void* stamps);
    // Every enabled height field's cells the shape reaches.
    static int32_t visitHeightFields(cQueryCallbacks& context, const KxGeometry* shape);
    // Cell (x, z), record number cell, of the height field the context's
    // record names: one onHeightField for a planar cell both of whose
    // triangles pass (when the set has one), else onTriangle for each.
    static int32_t visitCell(cQueryCallbacks& context, int32_t x, int32_t z, uint32_t cell);
    // The triangles of a skinned mesh the parameter admits, tree by tree
    // of each shown part.
    static int32_t visitSkinMeshObject(cQueryCallbacks& context, const KxGeometry* shape, const uDynamicSbc& body);
    // Triangle triangle of the context's current skinned mesh, part tree
    // and block: entered in the world (unless begin is false, for a
    // re-query sharing the entry), then its attribute and the filter.
    static int32_t visitSkinTriangle(cQueryCallbacks& context, uint32_t triangle, bool begin = true);
    int32_t traverseCheck(const KxGeometry* shape, cQueryCallbacks& context) { return queryFirstHit(shape, context); }
    int32_t traverseFind(const KxGeometry* shape, cQueryCallbacks& context) { return queryAllHits(shape, context); }
    int32_t traverseCached(const KxGeometry* shape, cQueryCallbacks& context)
    {
        return requeryCachedHits(shape, context);
    }
    int32_t traverseHint(const KxGeometry* shape, cQueryCallbacks& context) { return requeryCachedHit(shape, context); }
    int32_t traverseBox(const KxVector3& min, const KxVector3& max, cQueryCallbacks& context)
    {
        return queryAllHitsInBox(min, max, context);
    }
    using Traversal = int32_t (sCollision::*)(const KxGeometry* shape, cQueryCallbacks& context);
    // The finding callback set for segments: twoSided chooses the two-sided
    // tests, the parameter's mbParallelEdgeHits the edge variants.
    static void setFindCallbacks(cQueryCallbacks& context, const Param& param, bool twoSided);
    int32_t findSegmentQuery(const KxLineSegment& segment, bool twoSided, TriangleInfo* result,
                             cQueryCallbacks& context, Traversal traversal);
    static void setRayYCallbacks(cQueryCallbacks& context, const Param& param);
    int32_t findRayYQuery(const KxVector4& ray, TriangleInfo* result, cQueryCallbacks& context);
    // The result code of a hit with a world normal (see above).
    int32_t resultCode(const SbcInfo& hit, const KxVector3& normal, const Param& param) const;

    // ---- Sweep queries ----
    // The shape moves from start towards target and stops at its first
    // contact 0.1 short of it (pushed out to 0.1 when touching at the
    // start); target receives the resolved position. The result code as
    // the finding queries; 0 leaves target and result untouched.

    int32_t castSphere(KxVector3& target, const KxVector3& start, const KxSphere& sphere, TriangleInfo* result,
                       const Param& param);
    int32_t castCapsule(KxVector3& target, const KxVector3& start, const KxCapsule& capsule, TriangleInfo* result,
                        const Param& param);
    // The same over the cached candidates only (the whole world when the
    // list is marked invalid).
    int32_t castSphereCached(KxVector3& target, const KxVector3& start, const KxSphere& sphere,
                             const cCandidateList* candidates, TriangleInfo* result, const Param& param);
    int32_t castCapsuleCached(KxVector3& target, const KxVector3& start, const KxCapsule& capsule,
                              const cCandidateList* candidates, TriangleInfo* result, const Param& param);
    // The camera's sphere sweep: through a moving body the start is taken in
    // the body's previous placement and the end in its current one, so the
    // body's own step counts against the motion.
    int32_t castSphereCamera(KxVector3& target, const KxVector3& start, const KxSphere& sphere, TriangleInfo* result,
                             const Param& param);
    int32_t castSphereCamera(KxVector3& target, const KxVector3& start, const KxSphere& sphere, const Param& param)
    {
        return castSphereCamera(target, start, sphere, nullptr, param);
    }
    // The box (relative to start) swept as castSphere sweeps a sphere.
    int32_t castAABB(KxVector3& target, const KxVector3& start, const KxAABB& box, TriangleInfo* result,
                     const Param& param);
    // castSphere, castCapsule or castAABB by the shape's type code; 0 for others.
    int32_t castGeometry(KxVector3& target, const KxVector3& start, const KxGeometry& shape, TriangleInfo* result,
                         const Param& param);
    // ---- Surface lock of models ----
    // Sweeps the sphere from start to end and locks the record onto the
    // hit with the orientation. False, record emptied, when nothing moving
    // lies near, nothing is hit, or the hit surface never moves.
    bool lockSurface(const KxVector3& start, const KxVector3& end, const KxSphere& sphere,
                     const KxQuaternion& orientation, SbcLockInfo& lock, const Param& param);
    // Moves position with the locked surface and pushes it out of the rest
    // of the world; rotation gets the orientation the lock follows to. 0,
    // record emptied, when there is nothing to follow; otherwise the surface
    // class met with bit 31 set.
    uint32_t followSurface(KxVector4& position, KxQuaternion* rotation, const KxSphere& sphere, SbcLockInfo& lock,
                           const Param& param);

    // The walk of a cast query and its resolution.
    int32_t castConvex(KxVector3& target, ScrCollisionInfoCastConvex& query, cQueryCallbacks& context,
                       Traversal traversal);
    // The box the query's sphere, capsule or box sweeps along its motion, in
    // the calling thread's scratch box of bank; withExtra widens an
    // adjustment's box to hold its parameter's extra box. Null for other
    // shapes or banks.
    KxGeomAABB* getCastBounds(const ScrCollisionInfoCastConvex& query, int32_t bank, bool withExtra);
    // Gives a sphere cast the sphere's box (grown by 0.01) and its radius as
    // the shape's extent on every axis.
    static void setSphereBounds(ScrCollisionInfoCastConvex& query, const KxSphere& sphere);
    // A sphere moving by motion against the planar pair the record names,
    // as one face: the contact, whether it lies on an edge (moving) or in
    // the pair's second triangle (still), the triangle holding it (also
    // named in the record) and the centre's distance from the face.
    static bool sweepSphereQuad(SbcInfo& record, const KxSphere& sphere, const KxVector3& motion,
                                KxContactInfo* contact, bool* edge, KxTriangle* triangle, float* planeDistance);

    // ---- Position adjustment ----
    // The shape moves from start towards the destination (which holds the
    // wanted end on entry), stops short of what it meets and slides on;
    // the destination gets where it may end. Answers the surface classes
    // met (0x20 for an overlap) and the contact-state words from bit 20.

    uint32_t adjustPositionSphere(KxVector3& destination, const KxVector3& start, const KxSphere& sphere,
                                  const Param& param);
    uint32_t adjustPositionCapsule(KxVector3& destination, const KxVector3& start, const KxCapsule& capsule,
                                   const Param& param);
    // Against the listed candidates only (the world when the list says so).
    uint32_t adjustPositionSphereInList(KxVector3& destination, const KxVector3& start, const KxSphere& sphere,
                                        const cCandidateList* list, const Param& param);
    uint32_t adjustPositionCapsuleInList(KxVector3& destination, const KxVector3& start, const KxCapsule& capsule,
                                         const cCandidateList* list, const Param& param);
    // Two phases split at fraction t of the motion; a first phase that hit
    // leaves the second at least minIterations.
    uint32_t adjustPositionSplit(KxVector3& destination, const KxVector3& start, const KxCapsule& capsule,
                                 const Param& param, uint32_t minIterations, float t);
    uint32_t adjustPositionCapsuleHalves(KxVector3& destination, const KxVector3& start, const KxCapsule& capsule,
                                         const Param& param);
    // The slide loop of one phase.
    uint32_t solveAdjustPosition(KxVector3& destination, const KxVector3& start, cQueryCallbacks& context,
                                 Traversal traversal, ScrCollisionInfoAdjustPosition& query);
    // The response to one hit: 1 stop, 2 stop where the iteration began,
    // 4 redirected along a crease, 0 go on.
    int32_t respondAdjustHit(KxVector3& position, KxVector3& motion, const KxVector3& normal,
                             const KxVector3& candidate, const Param& param, const SbcInfo& hit,
                             ScrCollisionInfoAdjustPosition& query);
    // A straight fall onto an exactly level contact of a tilted triangle:
    // the position is nudged off the triangle's edge.
    void correctVerticalContact(KxVector3& position, const KxVector3& motion, const KxVector3& normal,
                                const Param& param, const SbcInfo& hit) const;

    // ---- Area polygon queries ----
    // The triangles of the world that touch a segment, sphere, capsule, box
    // or oriented box, up to capacity; the count written. Other shapes: 0.

    int32_t getAreaPoly(const KxGeometry& shape, AreaPolyInfo* out, int32_t capacity, const Param& param);
    int32_t getAreaPolyFilter(const KxGeometry& shape, AreaPolyInfo* out, int32_t capacity, const AreaPolyParam& param);
    // World triangles only, three corners per entry.
    int32_t getAreaTriangle(const KxGeometry& shape, KxVector4 (*out)[3], int32_t capacity, const AreaPolyParam& param);
    int32_t getAreaPolyInBox(const KxVector3& min, const KxVector3& max, AreaPolyInfo* out, int32_t capacity,
                             const Param& param);

    // ---- Registries ----

    // The geometry units' doors, by the unit that keeps its registry entry:
    // a registration queued on the calling thread's slot (taken in at the
    // next step; nothing for a unit holding one), its removal (the unit
    // forgets the entry), and the move of its leaf after an update.
    void registScrollGeometry(uScrollCollisionGeometry* unit);
    void unregistScrollGeometry(uScrollCollisionGeometry* unit);
    void updateScrollGeometry(uScrollCollisionGeometry* unit, uint32_t status);

    // Whether a moving static-collision unit's leaf meets the box.
    bool isDynamicSbcInBox(const KxVector3& min, const KxVector3& max) const;

    // ---- Work pool ----

    // Gives a run of pages back; the holder's count becomes 0. Nothing
    // without a collision system.
    static void freeWork(cWorkPool::Holder* holder);
    void freeWorkMember(cWorkPool::Holder* holder) { mWorkPool.free(holder); }
    // Takes or grows a run of pages for bytes in use of elementSize bytes
    // each; false when no run can be had.
    bool allocWork(cWorkPool::Holder* holder, uint32_t bytesInUse, uint32_t elementSize);
    cWorkPool& getWorkPool() { return mWorkPool; }
    // Collects a copy of every record the shape (segment, sphere, capsule,
    // box or oriented box) touches into the list, whose old memory goes back
    // to the work pool first; the pool running out sets the list's overflow
    // flag and keeps what was collected. The number of records.
    uint32_t collectShapeContacts(const KxGeometry& shape, cShapeContactList* list, const Param& param);

    // ---- Per-slot state ----

    // Scratch banks of the cast walks' bounds and of the node test's shapes.
    static constexpr int32_t kCastBoundsBank = 0;
    static constexpr int32_t kNodeTestBank = 5;
    // A copy of source in the calling thread's scratch shape of its kind
    // (segment, sphere, capsule, box, oriented box, triangle) in bank,
    // moved by offset; null for other kinds or banks. Queries take their
    // working shapes so without allocating.
    KxGeometry* getScratchShape(const KxGeometry& source, int32_t bank, const KxVector3& offset);

    KxGeomOBB& getScratchOBB(int32_t slot, int32_t k) { return mScratchOBB[slot + kThreadSlotNum * k]; }
    KxGeomSphere& getScratchSphere(int32_t slot, int32_t k) { return mScratchSphere[slot + kThreadSlotNum * k]; }
    KxGeomCapsule& getScratchCapsule(int32_t slot, int32_t k) { return mScratchCapsule[slot + kThreadSlotNum * k]; }
    KxGeomTriangle& getScratchTriangle(int32_t slot, int32_t k) { return mScratchTriangle[slot + kThreadSlotNum * k]; }
    KxGeomLineSegment& getScratchLineSegment(int32_t slot, int32_t k)
    {
        return mScratchLineSegment[slot + kThreadSlotNum * k];
    }
    KxGeomAABB& getScratchAABB(int32_t slot, int32_t k) { return mScratchAABB[slot + kThreadSlotNum * k]; }

    // Count and capacity of one slot's request list of a kind.
    uint32_t getRequestCount(RequestKind kind, int32_t slot) const;
    uint32_t getRequestCapacity(RequestKind kind, int32_t slot) const;
    int32_t getPendingCount(RequestKind kind) const { return mPending[kind].load(std::memory_order_acquire); }

    // The height-field set's entry index, null beyond the count; defined
    // with the set (height_field_set.h), whose entry type it answers.
    auto getHeightField(uint32_t index) const;
    uint32_t getHeightFieldNum() const;

    cSbcArrayBP& getSbcArray() { return *mpSbcArray; }
    SbcObject& getGeometryRegistry() { return *mpGeometryRegistry; }
    cSbcSkinMesh& getDynamicRegistry() { return *mpDynamicRegistry; }
    cSbcHeightField& getHeightFields() { return *mpHeightFields; }
    Collider& getCollider() { return *mpCollider; }
    const KxVector3& getWorldOffset() const { return mWorldOffset; }

    static sCollision* mpInstance;

    uint32_t mDefaultAttribute = kAttributeBits;
    float mFloorAngle = 0.0f;
    float mWallAngle = 0.0f;
    float mCeilingAngle = 0.0f;
    float mFloorCos = 0.0f;
    float mWallCos = 0.0f;
    float mCeilingSin = 0.0f;
    uint32_t mForceFloorMask = 0;
    uint32_t mForceSteepMask = 0x80000000;
    uint32_t mForceWallMask = 0;
    float mSnapDistance = 0.0625f;
    float mSnapDistanceMoving = 0.001f;
    // The position adjustment's words, one per thread slot.
    int32_t mAdjustIterations[kThreadSlotNum];
    uint32_t mAdjustStateA[kThreadSlotNum];
    uint32_t mAdjustStateB[kThreadSlotNum];
    float mSpeedLimit = 15.0f;
    float mStopSpeedSq = 5.0f;
    float mDirThresholdSlow = 0.001f;
    float mDirThresholdFast = 0.00001f;
    bool mbColliderEnabled = true;
    // Segments shorter than this (squared) walk the trees by their box.
    float mLongSegmentSq = kLongSegment * kLongSegment;

private:
    static constexpr float kLongSegment = 3000.0f;
    // The pool's size and page size.
    static constexpr uint32_t kWorkPoolBytes = 0x20000;
    static constexpr uint32_t kWorkPageSize = 832;

    // Takes the system lock when mbUseLock is set; releases it on leaving.
    class StepLock;

    // Appends a copy of request to the calling thread's list of kind and
    // raises the pending counter; false when the list cannot grow.
    template <class T>
    bool pushRequest(RequestKind kind, cReserveListArray<T>& lists, const T& request);
    // The queued requests in their fixed order.
    void applyRequests();
    uint32_t listSize(RequestKind kind, int32_t slot, bool capacity) const;

    bool getShowModel() const { return false; }
    void setShowModel(bool) {}

    bool mbUseLock = false;
    std::unique_ptr<cSbcArrayBP> mpSbcArray;
    std::unique_ptr<SbcObject> mpGeometryRegistry;
    std::unique_ptr<cSbcSkinMesh> mpDynamicRegistry;
    std::unique_ptr<cSbcHeightField> mpHeightFields;
    std::unique_ptr<Collider> mpCollider;

    KxGeomOBB mScratchOBB[kScratchNum];
    KxGeomSphere mScratchSphere[kScratchNum];
    KxGeomCapsule mScratchCapsule[kScratchNum];
    KxGeomTriangle mScratchTriangle[kScratchNum];
    KxGeomLineSegment mScratchLineSegment[kScratchNum];
    KxGeomAABB mScratchAABB[kScratchNum];

    std::unique_ptr<cReserveListArray<cSbcMoveReserveInfo>> mpPartsMoveLists;
    std::unique_ptr<cReserveListArray<cSbcMoveResetReserveInfo>> mpPartsMoveResetLists;
    std::unique_ptr<cReserveListArray<cSbcRegistReserveInfo>> mpRegistLists;
    std::unique_ptr<cReserveListArray<uint32_t>> mpUnregistLists;
    std::unique_ptr<cReserveListArray<cSbcMoveReserveInfoAll>> mpMoveLists;
    std::unique_ptr<cReserveListArray<cSbcMoveResetReserveInfoAll>> mpMoveResetLists;
    std::atomic<int32_t> mPending[REQUEST_KIND_NUM];

    cWorkPool mWorkPool;
    KxVector3 mWorldOffset{};
};
