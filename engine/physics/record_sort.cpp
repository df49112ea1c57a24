#include "engine/physics/record_sort.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "engine/physics/key_sort.h"
#include "engine/physics/system.h"

namespace nPhysics {

namespace {

constexpr uint32_t kSingleJobLimit = 100;
constexpr uint32_t kPadKey = 0xFFFFFFFF;

unsigned char* at(unsigned char* records, uint32_t i)
{
    return records + size_t(i) * kSortRecordSize;
}

// Copies [begin, end) of the padded range to the scratch with their keys
// and numbers, then sorts them: the sorted keys land in key buffer 1, the
// numbers in key buffer 0.
void sortBlock(SortJob& r, uint32_t begin, uint32_t end)
{
    for (uint32_t i = begin; i < end; ++i) {
        if (i < r.mCount) {
            std::memcpy(at(r.mpScratch, i), at(r.mpRecords, i), kSortRecordSize);
            std::memcpy(&r.mpKeys[0][i], at(r.mpRecords, i) + kSortRecordSize - 4, 4);
        } else {
            r.mpKeys[0][i] = kPadKey;
        }
        r.mpIndices[0][i] = i;
    }
    sortKeys(r.mpKeys[0] + begin, r.mpIndices[0] + begin, r.mpKeys[1] + begin, end - begin);
}

void writeBack(SortJob& r, const uint32_t* indices, uint32_t begin, uint32_t end)
{
    for (uint32_t i = begin; i < std::min(end, r.mCount); ++i)
        std::memcpy(at(r.mpRecords, i), at(r.mpScratch, indices[i]), kSortRecordSize);
}

} // namespace

void jobSortRecords(System& system, uint32_t job)
{
    SortJob& r = system.getSortJob(job);
    if (r.mJobCount == 1 || r.mPadded < kSingleJobLimit) {
        if (job != 0)
            return;
        sortBlock(r, 0, r.mPadded);
        writeBack(r, r.mpKeys[0], 0, r.mPadded);
        return;
    }
    StepBarrier& barrier = system.getStepBarrier();
    sortBlock(r, r.mBegin, r.mBegin + r.mLength);
    // Each pass reads one pair of buffers and writes the other.
    uint32_t* keys = r.mpKeys[1];
    uint32_t* indices = r.mpKeys[0];
    uint32_t* outKeys = r.mpIndices[0];
    uint32_t* outIndices = r.mpIndices[1];
    barrier.wait();
    // Every job holds the same descriptors and combines them the same way.
    SortMerge merges[SortJob::kMaxMerges];
    uint32_t count = r.mMergeCount;
    std::copy_n(r.mMerges, count, merges);
    while (count > 0) {
        for (uint32_t m = 0; m < count; ++m) {
            const SortMerge& d = merges[m];
            const uint32_t n = d.mLeftLength;
            if (d.mLeftJob == job) {
                mergeKeysFront(keys + d.mLeftStart, indices + d.mLeftStart, keys + d.mRightStart,
                               indices + d.mRightStart, outKeys + d.mLeftStart, outIndices + d.mLeftStart, n);
            }
            if (d.mRightJob == job) {
                mergeKeysBack(keys + d.mLeftStart, indices + d.mLeftStart, keys + d.mRightStart,
                              indices + d.mRightStart, outKeys + d.mLeftStart + n, outIndices + d.mLeftStart + n, n);
            }
        }
        barrier.wait();
        std::swap(keys, outKeys);
        std::swap(indices, outIndices);
        if (count == 1)
            break;
        for (uint32_t m = 0; m < count / 2; ++m) {
            const SortMerge& a = merges[2 * m];
            const SortMerge& b = merges[2 * m + 1];
            merges[m] = {a.mLeftStart, b.mLeftStart, a.mLeftLength + a.mRightLength, b.mLeftLength + b.mRightLength,
                         a.mLeftJob,   a.mRightJob};
        }
        count /= 2;
    }
    writeBack(r, indices, r.mBegin, r.mBegin + r.mLength);
}

} // namespace nPhysics
