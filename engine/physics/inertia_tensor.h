#pragma once

#include "engine/core/object/object.h"
#include "engine/math/matrix44.h"

class KxGeomSphere;
class KxGeomCapsule;
class KxGeomCylinder;
class KxGeomOBB;

namespace nPhysics {

// A body's inertia tensor with its inverse, in the body frame and rotated
// into the world by the last orientation given. Tensors are full symmetric
// 3×3 blocks in rows 0-2 of row-vector matrices; nothing diagonalises them.
class InertiaTensor : public KxObject {
    KX_DTI_DECLARE(InertiaTensor)

public:
    // All four matrices zero.
    InertiaTensor();

    // Local tensor = m with row 3 forced to (0, 0, 0, 1); recomputes the
    // inverse and the world pair for the identity orientation.
    void set(const KxMatrix44& m);
    // Adds rows 0-2 of m, scaled by the physics system's inertia scale, to
    // the local tensor; then as set.
    void add(const KxMatrix44& m);
    // World tensor and inverse for orientation q: Rᵀ·X·R.
    void setRotation(const KxQuaternion& q);

    // Tensor of a shape of total mass m about the body origin.
    static KxMatrix44 calcSphere(const KxGeomSphere& shape, float m);
    static KxMatrix44 calcCapsule(const KxGeomCapsule& shape, float m);
    static KxMatrix44 calcCylinder(const KxGeomCylinder& shape, float m);
    static KxMatrix44 calcBox(const KxGeomOBB& shape, float m);

    // Rotation taking the Y axis to the unit vector b along the shortest arc;
    // the half turn about (0, 0, −1) for b within 0.999 of −Y.
    static KxQuaternion shortestArcFromY(const KxVector3& b);
    // Adds the parallel-axis terms of mass m at centre c to t.
    static void shiftParallelAxis(KxMatrix44& t, const KxVector3& c, float m);

    KxMatrix44 mLocal;
    KxMatrix44 mLocalInverse;
    KxMatrix44 mWorld;
    KxMatrix44 mWorldInverse;

private:
    // Local inverse, then the world pair for the identity orientation.
    void refresh();
};

} // namespace nPhysics
