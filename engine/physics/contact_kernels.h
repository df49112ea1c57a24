#pragma once

#include "engine/physics/contact_manifold.h"
#include "engine/physics/solver_records.h"

// The contact kernels, one per combination of contact kind and body kinds,
// chosen by the dispatch loops through a table. Preparation computes each
// row's responses, effective mass and target and applies the kept impulses;
// solving runs one projected Gauss-Seidel sweep over the rows. Plain kind:
// box friction, static or kinetic by the sliding mask. Friction-curve kind:
// a circular cone whose coefficient follows the sliding ratio. The fixed-body
// variants never touch the fixed body's delta.
namespace nPhysics {

using ContactPrepareKernel = void (*)(ContactManifold& manifold, const SolverBody& bodyA, const SolverBody& bodyB,
                                      VelocityDelta& deltaA, VelocityDelta& deltaB, const SolverParam& param);
using ContactSolveKernel = void (*)(ContactManifold& manifold, VelocityDelta& deltaA, VelocityDelta& deltaB,
                                    const SolverParam& param);

void prepareContactPlain(ContactManifold& manifold, const SolverBody& bodyA, const SolverBody& bodyB,
                         VelocityDelta& deltaA, VelocityDelta& deltaB, const SolverParam& param);
void prepareContactPlainFixedB(ContactManifold& manifold, const SolverBody& bodyA, const SolverBody& bodyB,
                               VelocityDelta& deltaA, VelocityDelta& deltaB, const SolverParam& param);
void prepareContactPlainFixedA(ContactManifold& manifold, const SolverBody& bodyA, const SolverBody& bodyB,
                               VelocityDelta& deltaA, VelocityDelta& deltaB, const SolverParam& param);
void prepareContactCurve(ContactManifold& manifold, const SolverBody& bodyA, const SolverBody& bodyB,
                         VelocityDelta& deltaA, VelocityDelta& deltaB, const SolverParam& param);
void prepareContactCurveFixedB(ContactManifold& manifold, const SolverBody& bodyA, const SolverBody& bodyB,
                               VelocityDelta& deltaA, VelocityDelta& deltaB, const SolverParam& param);
void prepareContactCurveFixedA(ContactManifold& manifold, const SolverBody& bodyA, const SolverBody& bodyB,
                               VelocityDelta& deltaA, VelocityDelta& deltaB, const SolverParam& param);

void solveContactPlain(ContactManifold& manifold, VelocityDelta& deltaA, VelocityDelta& deltaB,
                       const SolverParam& param);
void solveContactPlainFixedB(ContactManifold& manifold, VelocityDelta& deltaA, VelocityDelta& deltaB,
                             const SolverParam& param);
void solveContactPlainFixedA(ContactManifold& manifold, VelocityDelta& deltaA, VelocityDelta& deltaB,
                             const SolverParam& param);
void solveContactCurve(ContactManifold& manifold, VelocityDelta& deltaA, VelocityDelta& deltaB,
                       const SolverParam& param);
void solveContactCurveFixedB(ContactManifold& manifold, VelocityDelta& deltaA, VelocityDelta& deltaB,
                             const SolverParam& param);
void solveContactCurveFixedA(ContactManifold& manifold, VelocityDelta& deltaA, VelocityDelta& deltaB,
                             const SolverParam& param);

} // namespace nPhysics
