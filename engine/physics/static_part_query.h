#pragma once

#include <cstdint>

#include "engine/collision/collision_system.h"
#include "engine/math/geometry/geom_aabb.h"
#include "engine/math/geometry/geometry.h"
#include "engine/physics/static_query.h"

// The pair detection's question to the collision world: every part of
// static collision (body triangles, height-field and skinned triangles,
// geometry-unit geometries) that a body's box overlaps.
namespace nPhysics {

// Runs the static-world query over the collision world with the parameter
// block choosing what the walk visits; each part that passes its overlap
// test goes to hitFunction as (userObject, hit record, userWord, 0). True
// when the hit function accepted any part.
bool forEachPartInShape(sCollision& collision, const KxGeometry& shape, const sCollision::Param& param,
                        void* userObject, StaticHitFunction hitFunction, uintptr_t userWord);

// The collision world's traversal for the static-world query: the context's
// user value is the parameter block. Walks the query box (the line in line
// mode) and hands every frame entered and every candidate to the context's
// callbacks; the OR of their answers.
int32_t traverseCollisionWorld(const sCollision* collision, const KxGeomAABB& queryBox, StaticQueryContext& context);

} // namespace nPhysics
