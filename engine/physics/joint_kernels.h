#pragma once

#include "engine/physics/joint_record.h"
#include "engine/physics/solver_records.h"

// The joint row kernels, chosen by the dispatch loops through a table. The
// linear family (ball joint, axis) acts at two anchor points, the angular
// family (cone-twist, hinge, muscle, motor) on the relative rotation only.
// Preparation calls the kind's row function, computes effective masses and
// targets and applies the kept impulses; solving projects each row's impulse
// into its bounds. The fixed-body variants never touch the fixed body's delta.
namespace nPhysics {

using JointPrepareKernel = void (*)(JointRecord& record, const SolverBody& bodyA, const SolverBody& bodyB,
                                    VelocityDelta& deltaA, VelocityDelta& deltaB, const SolverParam& param);
using JointSolveKernel = void (*)(JointRecord& record, VelocityDelta& deltaA, VelocityDelta& deltaB,
                                  const SolverParam& param);

void prepareJointLinear(JointRecord& record, const SolverBody& bodyA, const SolverBody& bodyB, VelocityDelta& deltaA,
                        VelocityDelta& deltaB, const SolverParam& param);
void prepareJointLinearFixedB(JointRecord& record, const SolverBody& bodyA, const SolverBody& bodyB,
                              VelocityDelta& deltaA, VelocityDelta& deltaB, const SolverParam& param);
void prepareJointLinearFixedA(JointRecord& record, const SolverBody& bodyA, const SolverBody& bodyB,
                              VelocityDelta& deltaA, VelocityDelta& deltaB, const SolverParam& param);
void prepareJointAngular(JointRecord& record, const SolverBody& bodyA, const SolverBody& bodyB, VelocityDelta& deltaA,
                         VelocityDelta& deltaB, const SolverParam& param);
void prepareJointAngularFixedB(JointRecord& record, const SolverBody& bodyA, const SolverBody& bodyB,
                               VelocityDelta& deltaA, VelocityDelta& deltaB, const SolverParam& param);
void prepareJointAngularFixedA(JointRecord& record, const SolverBody& bodyA, const SolverBody& bodyB,
                               VelocityDelta& deltaA, VelocityDelta& deltaB, const SolverParam& param);

void solveJointLinear(JointRecord& record, VelocityDelta& deltaA, VelocityDelta& deltaB, const SolverParam& param);
void solveJointLinearFixedB(JointRecord& record, VelocityDelta& deltaA, VelocityDelta& deltaB,
                            const SolverParam& param);
void solveJointLinearFixedA(JointRecord& record, VelocityDelta& deltaA, VelocityDelta& deltaB,
                            const SolverParam& param);
void solveJointAngular(JointRecord& record, VelocityDelta& deltaA, VelocityDelta& deltaB, const SolverParam& param);
void solveJointAngularFixedB(JointRecord& record, VelocityDelta& deltaA, VelocityDelta& deltaB,
                             const SolverParam& param);
void solveJointAngularFixedA(JointRecord& record, VelocityDelta& deltaA, VelocityDelta& deltaB,
                             const SolverParam& param);

} // namespace nPhysics
