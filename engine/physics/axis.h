#pragma once

#include "engine/physics/constraint.h"

namespace nPhysics::Constraint {

// A slider: body B's anchor moves relative to body A only along one axis of
// A, within a travel range; a fourth row, when the record has one, acts as a
// spring with speed-dependent damping along it. No set-up: its user writes
// the record directly. Record parameters: P0 anchor in A, P1 anchor in B,
// P2 rA and P3 rB written by the row function, P4 (stiffness k, last
// displacement, −lower travel, −upper travel), P5 slide axis in A with the
// spring's force offset in w, P6 a second axis in A perpendicular to it, P7
// damping (fast compression, fast extension, slow compression, slow
// extension).
class Axis : public Object {
    KX_DTI_DECLARE(Axis)

public:
    Axis();

    static void prepareRows(JointRecord& record, const SolverBody& bodyA, const SolverBody& bodyB, KxVector4& outPosErr,
                            KxVector4& outVelTerm);
};

} // namespace nPhysics::Constraint
