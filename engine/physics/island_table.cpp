#include "engine/physics/island_table.h"

#include <algorithm>
#include <iterator>

#include "engine/physics/island_labels.h"

namespace nPhysics {

namespace {

// Written into an in-world body's entry next to its island number until the
// entries of every other slot are set to kNone.
constexpr uint32_t kNumbered = 0x100;

} // namespace

void IslandTable::build(const Input& in, IslandScratch& scratch)
{
    std::copy(std::begin(mRecords), std::end(mRecords), scratch.mLast);
    const uint32_t lastCount = mCount;
    const uint32_t slots = in.mBodyCount + in.mStaticCount;

    // Signed and unsigned views of one array alias by the language's rules.
    int32_t* labels = reinterpret_cast<int32_t*>(in.mpIslandNumbers);
    IslandLabels groups(labels, in.mBodyCount, in.mStaticCount);
    auto join = [&](uint32_t a, uint32_t b) {
        if (a < slots && b < slots) {
            groups.join(a, b);
        }
    };
    for (uint32_t i = 0; i < in.mJointCount; ++i) {
        join(in.mpJoints[i].mBodyA, in.mpJoints[i].mBodyB);
    }
    for (uint32_t p = 0; p < in.mPairCount; ++p) {
        join(in.mpPairs[p].mLowerId, in.mpPairs[p].mHigherId);
    }

    std::fill(std::begin(scratch.mHash), std::end(scratch.mHash), 0u);
    std::fill(std::begin(scratch.mGroupIsland), std::end(scratch.mGroupIsland), -1);
    uint32_t count = 0;
    for (uint32_t i = 0; i < in.mInWorldCount; ++i) {
        const uint32_t c = in.mpBodies[i];
        if (c >= in.mBodyCount) {
            continue;
        }
        uint32_t& entry = in.mpIslandNumbers[c];
        if (labels[c] == IslandLabels::kNoLabel) {
            entry = kNumbered | kNone;
            continue;
        }
        int32_t& island = scratch.mGroupIsland[groups.getRoot(entry)];
        if (island < 0) {
            island = static_cast<int32_t>(std::min(count++, kNone));
        }
        entry = kNumbered | static_cast<uint32_t>(island);
        scratch.mHash[island] += (c + 1) * kHashFactor;
    }
    for (uint32_t s = 0; s < slots; ++s) {
        uint32_t& entry = in.mpIslandNumbers[s];
        entry = (entry & ~0xFFu) == kNumbered ? entry & kNone : kNone;
    }

    // A steady scene keeps its order, so each island matches on the first probe.
    count = std::min(count, kCount);
    uint32_t cursor = 0;
    for (uint32_t j = 0; j < count; ++j) {
        const uint32_t hash = scratch.mHash[j];
        uint32_t match = kCount;
        for (uint32_t k = cursor; k < lastCount; ++k) {
            if (scratch.mLast[k].mHash == hash) {
                match = k;
                break;
            }
        }
        if (match == kCount) {
            mRecords[j] = {0, kCreated, 0, hash};
            continue;
        }
        if (match == cursor) {
            ++cursor;
        }
        IslandRecord r = scratch.mLast[match];
        ++r.mAge;
        r.mFlags |= kContinues;
        mRecords[j] = r;
    }
    mCount = count;
}

void IslandTable::resetNoIsland()
{
    mRecords[kNone] = {0, kCreated | kContinues, 1, 0};
}

void IslandTable::countRest(const uint32_t* awakeMarks, uint32_t sleepSteps)
{
    for (uint32_t i = 0; i < mCount; ++i) {
        IslandRecord& r = mRecords[i];
        r.mFlags &= ~kAsleep;
        if (awakeMarks[i]) {
            continue;
        }
        if (r.mRestCounter < sleepSteps) {
            ++r.mRestCounter;
        } else {
            r.mFlags |= kAsleep;
        }
    }
}

} // namespace nPhysics
