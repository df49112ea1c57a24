#pragma once

#include "engine/core/object/object.h"

class KxGeomSphere;
class KxGeomCapsule;
class KxGeomCylinder;
class KxGeomOBB;

namespace nPhysics {

// A body's scalar mass with its inverse; a rigid-body description
// accumulates one and the body copies it.
class Mass : public KxObject {
    KX_DTI_DECLARE(Mass)

public:
    Mass() = default;

    void registerProperties(KxPropertyList* list) override;

    // mMass = m; the inverse is exactly 0 when m is exactly 0.
    void set(float m);
    // mMass += m, then the inverse of the sum as in set.
    void add(float m);

    // Mass of a shape of density d: volume × d × 0.001.
    static float calcSphere(const KxGeomSphere& shape, float density);
    static float calcCapsule(const KxGeomCapsule& shape, float density);
    static float calcCylinder(const KxGeomCylinder& shape, float density);
    static float calcBox(const KxGeomOBB& shape, float density);

    float mMass = 0.0f;
    float mInverseMass = 0.0f;
};

} // namespace nPhysics
