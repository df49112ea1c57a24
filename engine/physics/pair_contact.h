#pragma once

#include "engine/physics/contact_point.h"
#include "engine/physics/shape.h"

// The narrow phase: one contact between two world-space physics shapes,
// through a table indexed by the two shape types. Pairs are ordered so that
// a triangle is always second and a segment always first; other orders
// have no entry.
namespace nPhysics {

// An entry: true with out filled when the shapes touch.
using PairFunction = bool (*)(const Shape& first, const Shape& second, ContactPoint* out);

// The entry for the two types, null for none (or a type out of range).
PairFunction getPairFunction(uint32_t firstType, uint32_t secondType);
// Looks the entry up and calls it; false without an entry.
bool collidePair(const Shape& first, const Shape& second, ContactPoint* out);
// The static-world pre-test of a body shape against a triangle: spheres
// and capsules pass, cylinders and boxes when they overlap it, others fail.
bool preTestStatic(const Shape& body, const Shape& triangle);

} // namespace nPhysics
