#pragma once

#include <cstdint>

#include "engine/math/quaternion.h"

// The job functions of one physics step. Each takes the system and its job
// number and works on its own share of the phase's list: job j covers items
// [j × share, (j + 1) × share) of it. Jobs write only their own bodies'
// records and their own outputs; the phase merges on the calling thread.
namespace nPhysics {

class System;

// Prediction: the previous state kept, gravity and forces applied, the
// predicted pose's world shapes and box written.
void jobPredict(System& system, uint32_t job);
// Job 0 of the island phase's table.
void jobBuildBatches(System& system, uint32_t job);
// Worker job of the solver: batch j of a set to worker j mod N.
void jobSolve(System& system, uint32_t job);
// Integration of the in-world bodies; marks the islands with an awake body.
void jobIntegrate(System& system, uint32_t job);
// Front states interpolated, flag requests applied, islands with a pending wake marked.
void jobPublish(System& system, uint32_t job);

// The orientation alpha of the way from q0 to q1, the way the publishing
// job turns it: polynomial angle, sine series; q1 itself when the two are
// nearly equal.
KxQuaternion interpolateOrientation(const KxQuaternion& q0, const KxQuaternion& q1, float alpha);

} // namespace nPhysics
