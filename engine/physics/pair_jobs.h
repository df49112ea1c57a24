#pragma once

#include <cstdint>

#include "engine/physics/broad_phase.h"
#include "engine/physics/contact_point.h"
#include "engine/physics/solver_records.h"

// The jobs that carry pairs from step to step: matching the step's new
// pairs against last step's by key, and the narrow phase that brings each
// pair's contact manifold up to date.
namespace nPhysics {

class System;
struct ContactManifold;

// One job of the pair matching: a share of the new pairs, sorted by key,
// against all of last step's pairs.
struct MatchJob {
    BroadPhasePair* mpNew = nullptr;
    uint32_t mBegin = 0;
    uint32_t mCount = 0;
    // The first key of the next job's share; the sentinel for the last job.
    uint32_t mNextKey = 0;
    const BroadPhasePair* mpOld = nullptr;
    uint32_t mOldCount = 0;
    // Ended pairs go to mpEnded + mFirstOld onward.
    BroadPhasePair* mpEnded = nullptr;
    // Results.
    uint32_t mFirstOld = 0;
    uint32_t mNewCount = 0;
    uint32_t mMatchedCount = 0;
    uint32_t mEndedCount = 0;
};

// One job of the narrow phase: its share of the new pairs, where its
// results go in the current pairs and where its donors start.
struct NarrowPhaseJob {
    const BroadPhasePair* mpNew = nullptr;
    uint32_t mBegin = 0;
    uint32_t mCount = 0;
    BroadPhasePair* mpOut = nullptr;
    const BroadPhasePair* mpDonors = nullptr;
    ManifoldThresholds mThresholds;
};

// One job of the static-world contact phase: a share of the step's boxes,
// the job's region of the new pairs and of the static-contact list.
struct StaticContactJob {
    const FloatBox* mpBoxes = nullptr;
    uint32_t mBegin = 0;
    uint32_t mCount = 0;
    BroadPhasePair* mpPairs = nullptr;
    uint32_t mCapacity = 0;
    uint32_t* mpList = nullptr;
    uint32_t mPairCount = 0;
};

// The static-world contact job: fills each body's static contact cache
// from the collision world and emits a static pair for every body whose
// deepest cached contact touches; sleeping bodies keep theirs unasked.
void jobStaticContacts(System& system, uint32_t job);
// The pair matching job: matched pairs take over their old pair's words 4
// to 7, old pairs whose key no new pair has end.
void jobMatchPairs(System& system, uint32_t job);
// The narrow phase job over the matching job's share.
void narrowPhaseJob(System& system, uint32_t job);

} // namespace nPhysics
