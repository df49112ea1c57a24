#pragma once

#include <cstdint>

#include "engine/collision/cast_info.h"
#include "engine/collision/sbc_info.h"
#include "engine/math/geometry/geom_aabb.h"
#include "engine/math/geometry/geom_line_segment.h"
#include "engine/math/geometry/geom_ray.h"
#include "engine/math/geometry/geometry.h"
#include "engine/math/matrix44.h"
#include "engine/math/primitives.h"

// The physics worker's question to the level geometry: which static
// primitives (triangles of static collision bodies, geometry primitives)
// overlap a query shape. This sets up the query object and context, picks the
// traversal callbacks by the query shape's kind, computes the bounds the
// traversal culls with, and tests each candidate, rejecting degenerate
// triangles of dynamic units.
namespace nPhysics {

// Called for every primitive that passes: (hit owner, hit record, value b,
// 0); the result goes back to the traversal.
using StaticHitFunction = sCollision::ScrCollisionInfoOriginal::HitFunction;

// The query object of one static-world query, built on the caller's stack:
// the forwarding query kind (hit owner and function with the two caller
// values), the hit count, the objects entered, the motion, and the shapes:
// the world-space query shape, a working copy for object frames (owned) and
// the one in use.
class StaticQueryInfo : public sCollision::ScrCollisionInfoOriginal {
    KX_DTI_DECLARE(StaticQueryInfo)

public:
    StaticQueryInfo(void* owner, StaticHitFunction function, uintptr_t valueA, uintptr_t valueB);
    ~StaticQueryInfo() override;
    StaticQueryInfo(const StaticQueryInfo&) = delete;
    StaticQueryInfo& operator=(const StaticQueryInfo&) = delete;

    // Records the hit and calls the hit function; 0 without one.
    int32_t recordHit(sCollision::SbcInfo* hit);
    // The traversal entered a collision object.
    void notifyObjectEntered() { ++mObjectsEntered; }
    // A working copy of the world shape's class (created on first use; null
    // when the class cannot be created).
    KxGeometry* getWorkingCopy();

    uintptr_t mUserValue = 0;
    uint32_t mHitCount = 0;
    uint32_t mObjectsEntered = 0;
    // How far the query shape moves; widens the query box when a direction is asked for.
    KxVector3 mMotion;
    const KxGeometry* mpWorldShape = nullptr;
    const KxGeometry* mpShapeInUse = nullptr;
    // Set when a direction was asked for.
    KxVector3 mDirection;
    bool mbHasDirection = false;

private:
    KxGeometry* mpWorkingCopy = nullptr;
};

// One candidate primitive as the traversal hands it over.
struct StaticPrimitive {
    // A triangle of a static collision body (its three vertices in its
    // object's frame), or a geometry primitive.
    bool mbTriangle = true;
    KxVector3 mVertices[3];
    const KxGeometry* mpGeometry = nullptr;
};

// The collision object a primitive belongs to: its transform into the world
// and back; both null for an object without one.
struct StaticObject {
    const KxMatrix44* mpToWorld = nullptr;
    const KxMatrix44* mpToObject = nullptr;
};

struct StaticQueryContext;

// Callbacks the traversal calls, chosen by the query shape's kind.
struct StaticQueryCallbacks {
    int32_t (*mpTestPrimitive)(StaticQueryContext& context, sCollision::SbcInfo& hit, const StaticObject& object,
                               const StaticPrimitive& primitive) = nullptr;
    void (*mpEnterTransformed)(StaticQueryContext& context, const StaticObject& object) = nullptr;
    void (*mpEnterUntransformed)(StaticQueryContext& context) = nullptr;
};

// What one query keeps on the stack while the traversal runs.
struct StaticQueryContext {
    // The collision system is only read for its long-segment threshold.
    const sCollision* mpCollision = nullptr;
    StaticQueryInfo* mpQuery = nullptr;
    uintptr_t mUserValue = 0;
    // The current query box (object frame while inside a transformed object).
    KxGeomAABB mQueryBox;
    // The world query box, as computed before the traversal.
    KxAABB mWorldBox{};
    uint8_t mState = 0;
    // The traversal walks along mpLine instead of the box.
    bool mbLineMode = false;
    KxGeomLineSegment mLineSegment;
    KxGeomRay mLineRay;
    const KxGeometry* mpLine = nullptr;
    StaticQueryCallbacks mCallbacks;
};

// The static traversal: walks the structures whose bounds meet the query box
// (or the line in line mode), calls the context's callbacks and returns the
// OR of their results.
using StaticTraversal = int32_t (*)(const sCollision* collision, const KxGeomAABB& queryBox,
                                    StaticQueryContext& context);

// Added on every side of the query box.
inline constexpr float kStaticQueryMargin = 1.0f;
// Margin of the query box shape.
inline constexpr float kStaticShapeMargin = 0.04f;

// Builds the query object and context and runs the traversal with no direction.
int32_t queryStaticWorld(const sCollision* collision, const KxGeometry& shape, uintptr_t userValue, void* hitOwner,
                         StaticHitFunction hitFunction, uintptr_t valueA, uintptr_t valueB, StaticTraversal traversal);
// Stores system, query object and user value in the context, clears its
// state and fills the callback table for the shape's kind.
void setStaticQueryCallbacks(const sCollision* collision, const KxGeometry& shape, StaticQueryContext& context,
                             StaticQueryInfo& query, uintptr_t userValue);
// Prepares the bounds and shapes and returns the traversal's result.
int32_t runStaticQuery(const sCollision* collision, const KxGeometry& shape, StaticQueryContext& context,
                       StaticQueryInfo& query, uintptr_t userValue, StaticTraversal traversal, bool withDirection);

// The callbacks.
int32_t testPrimitiveAgainstBox(StaticQueryContext& context, sCollision::SbcInfo& hit, const StaticObject& object,
                                const StaticPrimitive& primitive);
int32_t testPrimitiveAgainstShape(StaticQueryContext& context, sCollision::SbcInfo& hit, const StaticObject& object,
                                  const StaticPrimitive& primitive);
void enterObjectForBox(StaticQueryContext& context, const StaticObject& object);
void enterObjectForShape(StaticQueryContext& context, const StaticObject& object);
void enterObjectUntransformed(StaticQueryContext& context);

// True for a triangle the physics cannot use: an edge shorter than √ε, two
// edges in line, or an area too small.
bool isDegenerateTriangle(const KxVector3& a, const KxVector3& b, const KxVector3& c);

} // namespace nPhysics
