#pragma once

#include <cstdint>

#include "engine/physics/solver_records.h"

// The four loops a physics worker runs over its batches: each picks a kernel
// per item from the kinds of the item's two bodies (and, for joints, the
// constraint kind), stores its index in the record at preparation and uses
// that index for every sweep of the step. Items are processed in array
// order, each seeing the deltas the items before it left.
namespace nPhysics {

void prepareContacts(const SolverItem* items, uint32_t count, SolverJob& job);
void solveContacts(const SolverItem* items, uint32_t count, SolverJob& job);
void prepareJoints(const SolverItem* items, uint32_t count, SolverJob& job);
void solveJoints(const SolverItem* items, uint32_t count, SolverJob& job);

// Contact kernel index: 4 × friction curve of either body + 2 × A fixed + B fixed.
uint32_t contactKernelIndex(const SolverBody& bodyA, const SolverBody& bodyB);
// Joint kernel index: 4 × kind + 2 × A fixed + B fixed.
uint32_t jointKernelIndex(uint32_t kind, const SolverBody& bodyA, const SolverBody& bodyB);

} // namespace nPhysics
