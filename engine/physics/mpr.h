#pragma once

#include "engine/physics/contact_point.h"
#include "engine/physics/shape.h"

// Minkowski portal refinement on the shapes' centre and support operations:
// the narrow phase's answer for every convex pair without an analytic test.
namespace nPhysics {

// Passes of portal discovery and of refinement; past them the portal at
// hand is used.
static constexpr int kMprPasses = 15;
// Refinement stops once the new support advances the portal by less.
static constexpr float kMprAdvance = 0.1f;

// The contact of two penetrating shapes: row 0 the first shape's point
// (w minus the depth), row 1 the second's, row 2 the normal from the second
// toward the first. False when they do not touch.
bool mprContact(const Shape& first, const Shape& second, ContactPoint* out);
// Whether the shapes overlap, as soon as a refinement pass finds the
// origin inside the portal.
bool mprOverlap(const Shape& first, const Shape& second);
// The swept contact: the shapes as they stood before moving by their
// motions. Row 0 and row 1 are the points that touch first, carried by the
// whole motions, the distance between them along the normal; false when
// the shapes do not meet within the motion. A relative motion shorter than
// 0.1 takes the contact where they stand.
bool collideSwept(const Shape& first, const KxVector3& firstMotion, const Shape& second, const KxVector3& secondMotion,
                  ContactPoint* out);

} // namespace nPhysics
