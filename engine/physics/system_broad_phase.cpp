#include <algorithm>
#include <cstring>

#include "engine/physics/phantom.h"
#include "engine/physics/rigid_body.h"
#include "engine/physics/system.h"

namespace nPhysics {

namespace {

constexpr uint32_t kQuantizedRounding = 512;
constexpr uint32_t kSortBlock = 32;
constexpr uint32_t kSingleSortLimit = 100;
constexpr uint32_t kMinPhantomRegion = 8;

constexpr uint32_t roundUp(uint32_t value, uint32_t to)
{
    return (value + to - 1) / to * to;
}

constexpr uint32_t divideUp(uint32_t value, uint32_t by)
{
    return (value + by - 1) / by;
}

template <class T>
T* push(FrameArena& arena, uint32_t count)
{
    return static_cast<T*>(arena.push(static_cast<uint32_t>(sizeof(T)) * std::max(count, 1u), 16));
}

uint32_t largestPowerOfTwo(uint32_t n)
{
    uint32_t p = 1;
    while (p * 2 <= n)
        p *= 2;
    return p;
}

} // namespace

uint32_t System::getStepScratchBytes() const
{
    const uint32_t b = mBodyCapacity;
    const uint32_t p = mParam.mPairCapacity;
    const uint32_t phantoms = kMaxStepPhantoms;
    const uint32_t sorted = roundUp(std::max({b, p, phantoms}), kSortBlock * kMaxThreads);
    uint64_t bytes = 0;
    bytes += uint64_t(b) * kStaticContactSlots * sizeof(ContactPoint);
    bytes += uint64_t(b + phantoms + 4) * sizeof(FloatBox);
    bytes += uint64_t(phantoms) * sizeof(Phantom*);
    bytes += uint64_t(roundUp(b, kQuantizedRounding) + roundUp(phantoms, kQuantizedRounding)) * sizeof(QuantizedBox);
    bytes += uint64_t(b) * sizeof(uint32_t);
    bytes += uint64_t(b + phantoms) * sizeof(FilterRecord);
    bytes += uint64_t(sorted) * (kSortRecordSize + 4 * sizeof(uint32_t));
    // The island, solver and integration phases.
    bytes += getSolverScratchSize();
    // Every allocation may lose up to its alignment.
    bytes += uint64_t(kArenaMarkers) * FrameArena::kBlockAlignment;
    return static_cast<uint32_t>(std::min<uint64_t>(bytes, 0xFFFFFFFFu - 0xFFFFu));
}

uint32_t System::splitJobs(uint32_t items, uint32_t& share) const
{
    share = getJobShare(items, mThreadsInUse);
    return divideUp(items, share);
}

FloatBox* System::allocateBoxes()
{
    const uint32_t phantoms = std::min(mPhantomCount, kMaxStepPhantoms);
    const uint32_t room = (mBodyCapacity + phantoms + 4) & ~3u;
    mpBoxes = push<FloatBox>(mArena, room);
    std::memset(static_cast<void*>(mpBoxes), 0, sizeof(FloatBox) * room);
    return mpBoxes;
}

void System::sumCentresJob(System& system, uint32_t job)
{
    BroadPhaseJob& r = system.getBroadPhaseJob(job);
    for (uint32_t k = 0; k < 3; ++k)
        r.mSum[k] = r.mSumSquares[k] = 0.0;
    for (uint32_t i = r.mBegin; i < r.mBegin + r.mCount; ++i) {
        const FloatBox& box = r.mpFloatBoxes[i];
        const double c[3] = {(double(box.mMax.x) + box.mMin.x) * 0.5, (double(box.mMax.y) + box.mMin.y) * 0.5,
                             (double(box.mMax.z) + box.mMin.z) * 0.5};
        for (uint32_t k = 0; k < 3; ++k) {
            r.mSum[k] += c[k];
            r.mSumSquares[k] += c[k] * c[k];
        }
    }
}

uint32_t System::chooseSweepAxis()
{
    const uint32_t n = mActiveBodyCount;
    uint32_t share = 0;
    mAxisJobCount = n ? splitJobs(n, share) : 0;
    for (uint32_t j = 0; j < mAxisJobCount; ++j) {
        BroadPhaseJob& r = mBroadPhaseJobs[j];
        r.mBegin = j * share;
        r.mCount = std::min(share, n - r.mBegin);
        r.mpFloatBoxes = mpBoxes;
    }
    runJobs(&sumCentresJob, mAxisJobCount);
    // Merged in job order: the sums depend only on the job split.
    double sum[3] = {}, squares[3] = {};
    for (uint32_t j = 0; j < mAxisJobCount; ++j) {
        for (uint32_t k = 0; k < 3; ++k) {
            sum[k] += mBroadPhaseJobs[j].mSum[k];
            squares[k] += mBroadPhaseJobs[j].mSumSquares[k];
        }
    }
    KxVector3 variance;
    float* lanes[3] = {&variance.x, &variance.y, &variance.z};
    for (uint32_t k = 0; k < 3 && n; ++k) {
        const double mean = sum[k] / n;
        *lanes[k] = static_cast<float>(squares[k] / n - mean * mean);
    }
    mSweepAxis = nPhysics::chooseSweepAxis(variance);
    return mSweepAxis;
}

void System::buildBroadPhaseBoxes()
{
    const uint32_t threads = mThreadsInUse;
    mppStepPhantoms = push<Phantom*>(mArena, std::min(mPhantomCount, kMaxStepPhantoms));
    mpSortedBoxes = push<QuantizedBox>(mArena, roundUp(mBodyCapacity, kQuantizedRounding));
    mpPhantomBoxes = push<QuantizedBox>(mArena, roundUp(std::min(mPhantomCount, kMaxStepPhantoms), kQuantizedRounding));

    uint32_t phantoms = 0;
    for (Phantom* p = mpPhantomHead; p && phantoms < kMaxStepPhantoms; p = p->mpNext) {
        if (!p->mActive)
            continue;
        const Shape::Box box = p->getBox();
        mpBoxes[mBodyCapacity + phantoms] = {box.mMax.getVector3(), phantoms, box.mMin.getVector3(), phantoms};
        mppStepPhantoms[phantoms] = p;
        p->notifyUpdate();
        ++phantoms;
    }
    mStepPhantomCount = phantoms;

    // Bodies keep the axis choice's shares; phantoms get shares of their own.
    uint32_t* outside = push<uint32_t>(mArena, mActiveBodyCount);
    const uint32_t phantomShare = phantoms ? std::max(divideUp(phantoms, threads), 8u) : 0;
    const uint32_t phantomJobs = phantoms ? divideUp(phantoms, phantomShare) : 0;
    const uint32_t jobs = std::max(mAxisJobCount, phantomJobs);
    for (uint32_t j = 0; j < jobs; ++j) {
        BroadPhaseJob& r = mBroadPhaseJobs[j];
        r.mAxis = mSweepAxis;
        if (j >= mAxisJobCount)
            r.mBegin = r.mCount = 0;
        r.mpFloatBoxes = mpBoxes;
        r.mOrigin = mSettings.mWorldOrigin.getVector3();
        r.mScale = mSettings.mWorldScale.getVector3();
        r.mpBodyOut = mpSortedBoxes + r.mBegin;
        r.mpOutside = outside + r.mBegin;
        r.mPhantomBase = mBodyCapacity;
        r.mPhantomBegin = std::min(j * phantomShare, phantoms);
        r.mPhantomCount = std::min(phantomShare, phantoms - r.mPhantomBegin);
        r.mpPhantomOut = mpPhantomBoxes + r.mPhantomBegin;
    }
    runJobs(&jobQuantizeBoxes, jobs);

    uint32_t count = 0;
    for (uint32_t j = 0; j < jobs; ++j) {
        const BroadPhaseJob& r = mBroadPhaseJobs[j];
        std::memmove(static_cast<void*>(mpSortedBoxes + count), r.mpBodyOut, sizeof(QuantizedBox) * r.mWritten);
        count += r.mWritten;
        for (uint32_t i = 0; i < r.mOutsideCount; ++i) {
            const uint32_t slot = r.mpOutside[i];
            mpCurrent[slot].mLinearVelocity = KxVector4{};
            mpCurrent[slot].mAngularVelocity = KxVector4{};
            mpFlags[slot].mWorker |= kFlagOutside;
        }
    }
    mInWorldCount = count;
    mArena.pop(outside);

    sortRecords(mpSortedBoxes, count, "SAP AABB");
    sortRecords(mpPhantomBoxes, phantoms, "Phantom AABB");

    mpMasks = push<uint32_t>(mArena, (count + phantoms) * kFilterWords);
    for (uint32_t k = 0; k < count; ++k) {
        const uint32_t slot = mpSortedBoxes[k].mId;
        mpStepBodies[k] = slot;
        std::copy_n(mpFilters[slot].mWords, kFilterWords, mpMasks + k * kFilterWords);
    }
    for (uint32_t k = 0; k < phantoms; ++k) {
        const Phantom& p = *mppStepPhantoms[mpPhantomBoxes[k].mFlags];
        std::copy_n(p.mFilter.mWords, kFilterWords, mpMasks + (count + k) * kFilterWords);
    }
}

void System::reportPhantoms()
{
    const uint32_t phantoms = mStepPhantomCount;
    if (phantoms == 0)
        return;
    const uint32_t threads = mThreadsInUse;
    const uint32_t share = roundUp(divideUp(phantoms, threads), 4);
    const uint32_t jobs = divideUp(phantoms, share);
    const uint32_t region = std::max(divideUp(2 * mParam.mPairCapacity, threads), kMinPhantomRegion);
    for (uint32_t j = 0; j < jobs; ++j) {
        BroadPhaseJob& r = mBroadPhaseJobs[j];
        r.mAxis = mSweepAxis;
        r.mBegin = j * share;
        r.mCount = std::min(share, phantoms - r.mBegin);
        r.mpPhantoms = mpPhantomBoxes;
        r.mpPhantomMasks = mpMasks + mInWorldCount * kFilterWords;
        r.mpBoxes = mpSortedBoxes;
        r.mpMasks = mpMasks;
        r.mBoxCount = mInWorldCount;
        // A pair record holds eight phantom pairs.
        r.mpPhantomPairs = reinterpret_cast<PhantomPair*>(mpPairArrays[1] + j * region);
        r.mCapacity = 8 * region;
    }
    runJobs(&jobDetectPhantomPairs, jobs);

    for (uint32_t j = 0; j < jobs; ++j) {
        const BroadPhaseJob& r = mBroadPhaseJobs[j];
        for (uint32_t i = 0; i < r.mPairCount; ++i) {
            const PhantomPair pair = r.mpPhantomPairs[i];
            const Phantom& phantom = *mppStepPhantoms[pair.mPhantom];
            if (!phantom.canReport())
                continue;
            const ContactPoint contact = phantom.closestContact(mpWorldShapeLists[pair.mBody]);
            if (contact.getDistance() < 0.0f)
                phantom.report(&mBodies[pair.mBody], contact);
        }
    }
    for (uint32_t k = 0; k < phantoms; ++k)
        mppStepPhantoms[mpPhantomBoxes[k].mFlags]->tick();
}

void System::sweepPairs()
{
    const uint32_t count = mInWorldCount;
    const uint32_t region = divideUp(2 * mParam.mPairCapacity, mThreadsInUse);
    uint32_t share = 0;
    const uint32_t jobs = count ? splitJobs(count, share) : 0;
    for (uint32_t j = 0; j < jobs; ++j) {
        BroadPhaseJob& r = mBroadPhaseJobs[j];
        r.mAxis = mSweepAxis;
        r.mBegin = j * share;
        r.mCount = std::min(share, count - r.mBegin);
        r.mpBoxes = mpSortedBoxes;
        r.mpMasks = mpMasks;
        r.mBoxCount = count;
        r.mpPairs = mpPairArrays[1] + j * region;
        r.mCapacity = region;
    }
    runJobs(&jobDetectPairs, jobs);

    uint32_t total = 0;
    for (uint32_t j = 0; j < jobs; ++j) {
        const BroadPhaseJob& r = mBroadPhaseJobs[j];
        std::memmove(static_cast<void*>(mpPairArrays[1] + total), r.mpPairs, sizeof(BroadPhasePair) * r.mPairCount);
        total += r.mPairCount;
    }
    mNewPairCount = std::min(total, mParam.mPairCapacity);

    mArena.pop(mpMasks);
    mArena.pop(mpPhantomBoxes);
    mArena.pop(mpSortedBoxes);
    mArena.pop(mppStepPhantoms);
    mpMasks = nullptr;
    mpPhantomBoxes = mpSortedBoxes = nullptr;
    mppStepPhantoms = nullptr;
}

void System::sortRecords(void* records, uint32_t count, const char* /*label*/)
{
    if (count == 0)
        return;
    const uint32_t parts = largestPowerOfTwo(mThreadsInUse);
    const uint32_t padded = roundUp(count, kSortBlock * parts);
    const uint32_t jobs = count > kSingleSortLimit ? parts : 1;
    mBarrier.setParticipants(jobs);
    auto* scratch = push<unsigned char>(mArena, padded * kSortRecordSize);
    uint32_t* buffers[4];
    for (uint32_t*& b : buffers)
        b = push<uint32_t>(mArena, padded);

    const uint32_t block = padded / jobs;
    for (uint32_t j = 0; j < jobs; ++j) {
        SortJob& r = mSortJobs[j];
        r.mpRecords = static_cast<unsigned char*>(records);
        r.mCount = count;
        r.mpScratch = scratch;
        r.mpKeys[0] = buffers[0];
        r.mpKeys[1] = buffers[1];
        r.mpIndices[0] = buffers[2];
        r.mpIndices[1] = buffers[3];
        r.mBegin = j * block;
        r.mLength = block;
        r.mPadded = padded;
        r.mJobCount = jobs;
        r.mMergeCount = jobs / 2;
        for (uint32_t m = 0; m < jobs / 2; ++m)
            r.mMerges[m] = {2 * m * block, (2 * m + 1) * block, block, block, 2 * m, 2 * m + 1};
    }
    runJobs(&jobSortRecords, jobs);

    mBarrier.setParticipants(mThreadsInUse);
    for (int i = 3; i >= 0; --i)
        mArena.pop(buffers[i]);
    mArena.pop(scratch);
}

} // namespace nPhysics
