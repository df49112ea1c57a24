#pragma once

#include <cstdint>

#include "engine/physics/broad_phase.h"
#include "engine/physics/joint_record.h"

namespace nPhysics {

// One island of a step: how long it has rested and continued, and the sum
// that recognises it in the next step.
struct IslandRecord {
    uint32_t mRestCounter = 0; // quiet steps, up to the sleep step count
    uint32_t mFlags = 0;
    uint32_t mAge = 0; // steps it has continued
    uint32_t mHash = 0;
};

// The scratch of one island build.
struct IslandScratch {
    IslandRecord mLast[256];
    int32_t mGroupIsland[256];
    uint32_t mHash[256];
};

// The step's islands: bodies that touch or are jointed, numbered 0 to 255
// in sorted-box order of first appearance (255 shared by every island past
// the 255th and standing for no island). An island continues the first
// island of the last step with the same member sum, so a changed member set
// is a new island. Owned by the physics system; the worker rebuilds it
// every step and the pre-step's wake pass resets the counters it wakes.
class IslandTable {
public:
    static constexpr uint32_t kCount = 256;
    static constexpr uint32_t kNone = 255;
    static constexpr uint32_t kHashFactor = 2741;
    // Flag bits.
    static constexpr uint32_t kCreated = 1u << 0;
    static constexpr uint32_t kAsleep = 1u << 1;
    static constexpr uint32_t kContinues = 1u << 2;

    struct Input {
        const BroadPhasePair* mpPairs = nullptr;
        uint32_t mPairCount = 0;
        const JointItem* mpJoints = nullptr;
        uint32_t mJointCount = 0;
        uint32_t mBodyCount = 0;   // B
        uint32_t mStaticCount = 0; // X static material slots after the bodies
        // The bodies in the world box this step, in sorted-box order.
        const uint32_t* mpBodies = nullptr;
        uint32_t mInWorldCount = 0;
        // One per slot (B + X); the low byte becomes the island number.
        uint32_t* mpIslandNumbers = nullptr;
    };

    // Groups the slots, numbers the islands, sums their members and matches
    // them against the table of the last step, which it then replaces.
    // Slots outside every island read kNone.
    void build(const Input& input, IslandScratch& scratch);
    // Record kNone reset and marked as continuing, so that bodies in no
    // island are never woken as members of a new island.
    void resetNoIsland();
    // One step of rest counting: an island without an awake mark adds a
    // quiet step; one found at sleepSteps is marked asleep.
    void countRest(const uint32_t* awakeMarks, uint32_t sleepSteps);

    // A step without active bodies has no islands.
    void clearCount() { mCount = 0; }
    uint32_t getCount() const { return mCount; }
    IslandRecord& get(uint32_t number) { return mRecords[number & kNone]; }
    const IslandRecord& get(uint32_t number) const { return mRecords[number & kNone]; }

private:
    IslandRecord mRecords[kCount];
    uint32_t mCount = 0;
};

} // namespace nPhysics
