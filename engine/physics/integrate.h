#pragma once

#include <cstdint>

#include "engine/physics/solver_records.h"

// Advancing one body after the solver sweeps: its velocity change is added,
// the velocity damped, slowed below a low-speed threshold and limited, the
// sleep candidacy updated, then position and orientation moved by one step.
// Velocities are per step, so no time step appears.
namespace nPhysics {

void integrateBody(SolverBody& body, const VelocityDelta& delta, BodyMotionParam& motion, uint32_t& flags,
                   const IntegrateParam& param);
// Damping, limits and the sleep candidacy (the middle of integrateBody).
void dampAndCheckSleep(SolverBody& body, BodyMotionParam& motion, uint32_t& flags, const IntegrateParam& param);

} // namespace nPhysics
