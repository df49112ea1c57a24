#pragma once

#include "engine/physics/constraint.h"

namespace nPhysics::Constraint {

// Keeps an axis of body A aligned with an axis of body B and drives the
// relative spin about it within an impulse range. No set-up: its user
// writes the record (three rows) directly. Record parameters: P0 axis in A,
// P1 axis in B, P2 (a, b, drive error) with the drive row's bounds [−a, −b],
// P3 and P4 the world axes written by the row function.
class Motor : public Object {
    KX_DTI_DECLARE(Motor)

public:
    Motor();

    static void prepareRows(JointRecord& record, const SolverBody& bodyA, const SolverBody& bodyB, KxVector4& outPosErr,
                            KxVector4& outVelTerm);
};

} // namespace nPhysics::Constraint
