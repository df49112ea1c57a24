#pragma once

#include <cstdint>

#include "engine/math/matrix44.h"
#include "engine/physics/contact_point.h"
#include "engine/physics/shape.h"
#include "engine/physics/shape_list.h"

class KxGeometry;

// A body's contacts with one static item near it: a primitive of a static
// object (sphere, capsule, cylinder, box) or a triangle of a static mesh,
// filed into the body's static contact cache.
namespace nPhysics {

// Triangle attribute bit: a contact counts only in front of the plane.
inline constexpr uint32_t kOneSidedTriangle = 0x10000000;

// The primitive moved by the object's matrix as a physics shape; false for
// kinds that give no contact.
bool makeStaticPrimitiveShape(const KxGeometry& primitive, const KxMatrix44& matrix, Shape* out);

// Each shape of the body's world list against the static shape, swept from
// where it stood when the list moves; counted contacts go into cache with
// the body shape's material and staticMaterial. Triangles (type 5) ask
// more of a contact: a moving shape's contact on an edge or corner needs
// that region's attribute bit, one on the face a normal within about 37°
// of the face's; a still shape must pass the static pre-test and touch the
// face's front side; with kOneSidedTriangle the shape's centre must not lie
// behind the contact plane. Returns the number filed.
uint32_t fileStaticContacts(ContactPoint* cache, const ShapeList& body, const Shape& staticShape,
                            uint32_t staticMaterial);

} // namespace nPhysics
