#pragma once

#include <cstdint>

#include "engine/physics/body_records.h"
#include "engine/physics/broad_phase.h"
#include "engine/physics/joint_record.h"
#include "engine/physics/solver_records.h"

namespace nPhysics {

// The batches of one step, as the solver walks them: sets in order; in set
// s, batch j holds mContactCounts[s][j] contacts and mJointCounts[s][j]
// joints, taken in order from the builder's two entry arrays. The batches of
// one set share no movable body, so the workers solve them side by side.
struct BatchTable {
    static constexpr uint32_t kMaxSets = 32;
    // Batch numbers are bytes and 0 marks a free body.
    static constexpr uint32_t kMaxBatches = 255;

    uint16_t mContactCounts[kMaxSets][kMaxBatches + 1];
    uint16_t mJointCounts[kMaxSets][kMaxBatches + 1];
    uint32_t mBatchCounts[kMaxSets];
    uint32_t mSetCount;
    uint32_t mBatchTotal;
    uint32_t mContactTotal;
    uint32_t mJointTotal;
};

// What the batch builder reads: the step's contact pairs (their manifold
// numbers below the manifold count), the active constraint table entries and
// the bodies in static contact.
struct BatchInput {
    const BroadPhasePair* mpPairs = nullptr;
    uint32_t mPairCount = 0;
    const JointItem* mpJoints = nullptr;
    uint32_t mJointCount = 0;
    const uint32_t* mpStaticBodies = nullptr;
    uint32_t mStaticBodyCount = 0;
    uint32_t mBodyCount = 0; // B: slot B is the static partner
    uint32_t mSlotCount = 0; // H
    uint32_t mManifoldCount = 0;
    uint32_t mWorkerCount = 1;
    // The least contact and joint batch limit.
    uint32_t mLeastLimit = 8;
};

// Where it writes: per slot the contact list, its count and the level; the
// contact entries (room for the pair count) and joint entries (room for the
// joint count) of all batches; the table.
struct BatchOutput {
    ContactList* mpContactLists = nullptr;
    uint8_t* mpContactCounts = nullptr;
    int8_t* mpLevels = nullptr;
    SolverItem* mpContacts = nullptr;
    SolverItem* mpJoints = nullptr;
    BatchTable* mpTable = nullptr;
    // Pairs and joints past the room of the entry arrays are not batched.
    uint32_t mContactRoom = 0xFFFFFFFF;
    uint32_t mJointRoom = 0xFFFFFFFF;
};

// Builds a step's solver batches, the bodies' contact lists and their levels
// (negative: jointed to the world or to a body in static contact; 0 in
// static contact; n contact links from the nearest such body; 127 none).
// Contacts and joints still open after the last set are not solved.
class BatchBuilder {
public:
    // A batch takes at most this many bodies.
    static constexpr uint32_t kMaxBatchBodies = 250;
    static constexpr int8_t kUnreached = 127;
    // Worker flags of a pair side that needs no solving when both have one.
    static constexpr uint32_t kRestingFlags = 0x1C010;

    // Bytes of scratch build asks for.
    static uint32_t getScratchSize(uint32_t slotCount, uint32_t manifoldCount, uint32_t jointCount);
    // Scratch holds getScratchSize bytes, 16-byte aligned.
    BatchBuilder(const BatchInput& input, const BatchOutput& output, void* scratch);

    void build();

private:
    bool isBody(uint32_t slot) const { return slot < mIn.mBodyCount; }
    void buildJointLists();
    void buildLevels();
    void spreadLevels(bool joints);
    void buildContactLists();
    void buildSet(uint32_t set);
    void scanContacts(uint32_t set);
    void scanJoints(uint32_t set);
    // Whether each body of the two is free or carries the batch number.
    bool canJoin(uint32_t a, uint32_t b, uint32_t batch) const;
    // Free bodies the two would add to the batch.
    uint32_t newBodies(uint32_t a, uint32_t b) const;
    void take(uint32_t a, uint32_t b, uint32_t batch);
    void addContact(uint32_t manifold, uint32_t a, uint32_t b);
    void growBatch(uint32_t set, uint32_t a, uint32_t b);
    // Closes the open contact (joint) batch: reorders its entries and
    // counts it; returns false when the set holds no further batch.
    bool closeContactBatch(uint32_t set);
    bool closeJointBatch(uint32_t set);
    static void reorder(SolverItem* entries, uint32_t n);
    void append(uint32_t slot, uint32_t number, uint32_t other, bool unique);

    BatchInput mIn;
    BatchOutput mOut;
    BatchTable& mTable;
    uint32_t mContactLimit;
    uint32_t mJointLimit;

    // Scratch.
    uint8_t* mpBatchOf;     // per slot
    uint8_t* mpContactDone; // per manifold number
    uint8_t* mpJointDone;   // per table position
    uint32_t* mpLayer;      // two layers of slots
    uint32_t* mpSeeds;      // bodies in static contact, then those jointed to the world
    uint32_t mSeedCount = 0;
    uint32_t mStaticSeedCount = 0;
    uint32_t mBodyCounts[BatchTable::kMaxBatches + 1];

    // The open batches of the set.
    uint32_t mBatch = 0;
    uint32_t mBatchStart = 0; // first entry of the open batch
    uint32_t mContactBatches = 0;
    uint32_t mJointBatches = 0;
    bool mSetFull = false;
    uint32_t mFirstOpenContact = 0;
    uint32_t mFirstOpenJoint = 0;
    uint32_t mOpenContacts = 0;
    uint32_t mOpenJoints = 0;
};

} // namespace nPhysics
