#pragma once

#include "engine/physics/contact_point.h"
#include "engine/physics/shape.h"
#include "engine/physics/shape_list.h"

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

// The deepest contact between two world shape lists and the material
// numbers of the two shapes that made it.
struct ListContact {
    ContactPoint mContact;
    uint32_t mFirstMaterial = 0;
    uint32_t mSecondMaterial = 0;
};
// Every shape of the first list against every shape of the second, in
// order: swept (each shape moved back by its list's motion first) when
// either list moves, else the pair function. The signed distance starts
// at 10000; only a strictly smaller one replaces the best.
ListContact closestContactBetweenLists(const ShapeList& first, const ShapeList& second);

} // namespace nPhysics
