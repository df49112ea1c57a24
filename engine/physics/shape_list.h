#pragma once

#include <cstdint>

#include "engine/math/matrix44.h"
#include "engine/physics/shape.h"

class KxGeomSphere;
class KxGeomCapsule;
class KxGeomCylinder;
class KxGeomOBB;

namespace nPhysics {

// A rigid body's compound shape: a header, a bounds block and up to four
// physics shapes. Every body slot has a body-space list and its world copy;
// in the world copy the bounds block holds the merged box (maximum corner,
// then minimum) and, for a list moving during the step (kMoving), the
// motion vector in its third row.
struct alignas(16) ShapeList {
    static constexpr uint32_t kCapacity = 4;
    // List flag: the shapes are tested swept over the step.
    static constexpr uint32_t kMoving = 0x4000000;
    static constexpr uint32_t kDefaultGroupMask = 0x7FFFFFFF;
    static constexpr uint32_t kDefaultFilterMask = 0x3FFFFFFF;

    uint32_t mCount = 0;
    uint32_t mFlags = 0;
    uint32_t mGroupMask = kDefaultGroupMask;
    uint32_t mFilterMask = kDefaultFilterMask;
    KxVector4 mBounds[3]{};
    Shape mShapes[kCapacity]{};

    // Append one shape built from the primitive with the given material
    // number and return that number. The callers (the construction record's
    // add operations) stop at four shapes; a full list is left as it was.
    static uint32_t addSphere(ShapeList& list, const KxGeomSphere& shape, uint32_t material);
    static uint32_t addCapsule(ShapeList& list, const KxGeomCapsule& shape, uint32_t material);
    static uint32_t addCylinder(ShapeList& list, const KxGeomCylinder& shape, uint32_t material);
    static uint32_t addBox(ShapeList& list, const KxGeomOBB& shape, uint32_t material);

    // The world copy of list under transform: the header copied, each shape
    // transformed (type, material and rows; its attribute words and the
    // third bounds row left as they were) and the bounds merged. An empty
    // list gets no shape and a zero box, so it gives no pair and no hit.
    static ShapeList& toWorld(const ShapeList& list, ShapeList& out, const KxMatrix44& transform);
};

static_assert(sizeof(ShapeList) == 16 + 3 * 16 + 4 * sizeof(Shape));

} // namespace nPhysics
