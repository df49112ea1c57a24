#pragma once

#include "engine/math/collision/contact_info.h"
#include "engine/math/primitives.h"

// Contact tests of a solid cylinder with flat end discs against a line and a
// ray, judged at the cross-section through the axis point nearest the line
// or ray. Passing through that cross-section disc is penetration, measured
// radially (for a ray entering along the axis, also against the end face it
// heads for); otherwise the point contact (contactCylinderPoint) of the line's
// or ray's point nearest the cylinder answers. param receives the parameter of
// the line's or ray's point concerned. The record and param may be null.
namespace KxCollision {

bool contactCylinderLine(const KxCylinder& cylinder, const KxLine& line, KxContactInfo* info, float* param);

// A ray running along the axis is measured at its point nearest the axis, or
// from its origin when it crosses the cross-section disc. An end-face contact
// of a ray starting inside has param 0.
bool contactCylinderRay(const KxCylinder& cylinder, const KxRay& ray, KxContactInfo* info, float* param);

} // namespace KxCollision
