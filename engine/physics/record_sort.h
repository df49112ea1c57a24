#pragma once

#include <cstdint>

// Sorting of eight-word records (quantised boxes, pair records) by their
// last word as an unsigned key, in parallel on the physics threads: each
// job sorts one block, then pairs of neighbouring runs are merged from the
// front and from the back by two jobs at once.
namespace nPhysics {

class System;

// Records are moved as bytes, so any trivially copyable 32-byte record
// whose last word is its key sorts.
inline constexpr uint32_t kSortRecordSize = 32;

// Two neighbouring sorted runs and the jobs that merge them.
struct SortMerge {
    uint32_t mLeftStart = 0;
    uint32_t mRightStart = 0;
    uint32_t mLeftLength = 0;
    uint32_t mRightLength = 0;
    uint32_t mLeftJob = 0;
    uint32_t mRightJob = 0;
};

// One job of a record sort; the sort phase fills it.
struct SortJob {
    static constexpr uint32_t kMaxMerges = 8;

    unsigned char* mpRecords = nullptr;
    uint32_t mCount = 0; // records to sort; the rest of the padded size is padding
    unsigned char* mpScratch = nullptr;
    uint32_t* mpKeys[2] = {};
    uint32_t* mpIndices[2] = {};
    uint32_t mBegin = 0; // the job's block of the padded size
    uint32_t mLength = 0;
    uint32_t mPadded = 0;
    uint32_t mJobCount = 1;
    SortMerge mMerges[kMaxMerges];
    uint32_t mMergeCount = 0;
};

// The job body: job 0 alone sorts everything when there is one job or
// fewer than 100 padded records; otherwise every job sorts its block and
// the jobs meet at the step barrier after that and after every merge pass.
void jobSortRecords(System& system, uint32_t job);

} // namespace nPhysics
