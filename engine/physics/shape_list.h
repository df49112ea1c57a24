#pragma once

#include <cstdint>

#include "engine/math/vector.h"

class KxGeomSphere;
class KxGeomCapsule;
class KxGeomCylinder;
class KxGeomOBB;

namespace nPhysics {

// A rigid body's compound shape: up to four primitive shapes, each with an
// attribute number. Filled by the rigid-body description's add operations.
struct ShapeList {
    static constexpr uint32_t kCapacity = 4;

    enum Kind : uint32_t { KIND_SPHERE = 1, KIND_CAPSULE = 2, KIND_CYLINDER = 3, KIND_BOX = 4 };

    // One shape. The geometry rows hold a copy of the primitive record:
    // sphere: row 0 = (centre, radius); capsule and cylinder: rows 0 and 1
    // the end points, row 2 x the radius; box: rows 0-3 the box matrix,
    // row 4 the half extents.
    struct Entry {
        uint32_t mKind = 0;
        uint32_t mAttribute = 0;
        uint32_t mZero = 0;
        KxVector4 mGeometry[5]{};
    };

    uint32_t mCount = 0;
    Entry mEntries[kCapacity]{};

    // Append one shape and return the attribute number. A full list is left
    // as it was (callers check the count first).
    static uint32_t addSphere(ShapeList& list, const KxGeomSphere& shape, uint32_t attribute);
    static uint32_t addCapsule(ShapeList& list, const KxGeomCapsule& shape, uint32_t attribute);
    static uint32_t addCylinder(ShapeList& list, const KxGeomCylinder& shape, uint32_t attribute);
    static uint32_t addBox(ShapeList& list, const KxGeomOBB& shape, uint32_t attribute);
};

} // namespace nPhysics
