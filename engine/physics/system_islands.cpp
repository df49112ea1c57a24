// The physics system's prediction, island, solver, sleep and wake phases.
#include <algorithm>
#include <cstring>

#include "engine/physics/material.h"
#include "engine/physics/rigid_body.h"
#include "engine/physics/step_jobs.h"
#include "engine/physics/system.h"

namespace nPhysics {

namespace {

constexpr uint32_t kScratchAlignment = 128;

uint32_t roundPairs(uint32_t capacity)
{
    // The pair arrays hold P taken up to a multiple of 512.
    return std::max((capacity + 511) / 512 * 512, 512u);
}

uint32_t aligned(uint32_t bytes)
{
    return (bytes + kScratchAlignment - 1) / kScratchAlignment * kScratchAlignment + kScratchAlignment;
}

} // namespace

uint32_t System::getSolverScratchSize() const
{
    return aligned(static_cast<uint32_t>(sizeof(SolverItem)) * roundPairs(mParam.mPairCapacity)) +
           aligned(static_cast<uint32_t>(sizeof(SolverItem)) * std::max(mJointCapacity, 1u)) +
           aligned(BatchBuilder::getScratchSize(mSlotCount, mParam.mPairCapacity, mJointCapacity)) +
           aligned(sizeof(IslandScratch)) + aligned(static_cast<uint32_t>(sizeof(VelocityDelta)) * mSlotCount);
}

void System::predict(FloatBox* boxes)
{
    mStep.mpBoxes = boxes;
    // ceil(active ÷ N), at least 8, taken up to a multiple of 32.
    const uint32_t share = std::max((mActiveBodyCount + mThreadsInUse - 1) / mThreadsInUse, 8u);
    mStep.mShare = (share + 31) / 32 * 32;
    runJobs(&jobPredict, mThreadsInUse);
}

void System::prepareIslandInput(const BroadPhasePair* pairs, uint32_t pairCount, const uint32_t* bodies, uint32_t count)
{
    mStep.mpPairs = pairs;
    // The pair arrays hold no more; the batch entries are sized for them.
    mStep.mPairCount = std::min(pairCount, roundPairs(mParam.mPairCapacity));
    mStep.mpInWorld = bodies;
    mStep.mInWorldCount = count;
}

void System::prepareSolver(ContactManifold* manifolds, const uint32_t* staticBodies, uint32_t staticCount)
{
    mStep.mpManifolds = manifolds;
    mStep.mpStaticBodies = staticBodies;
    mStep.mStaticBodyCount = staticCount;
    auto take = [this](uint32_t bytes) {
        ++mSolverPushes;
        return mArena.push(std::max(bytes, 16u), kScratchAlignment);
    };
    // Room for every pair the step can hold, whichever of the two preparations runs first.
    mBatchContactRoom = roundPairs(mParam.mPairCapacity);
    mBatchJointRoom = mActiveConstraintCount;
    mpBatchContacts = static_cast<SolverItem*>(take(sizeof(SolverItem) * mBatchContactRoom));
    mpBatchJoints = static_cast<SolverItem*>(take(sizeof(SolverItem) * mBatchJointRoom));
    mpBatchScratch = take(BatchBuilder::getScratchSize(mSlotCount, mParam.mPairCapacity, mJointCapacity));
    mpIslandScratch = static_cast<IslandScratch*>(take(sizeof(IslandScratch)));
}

void System::islandJob(System& system, uint32_t)
{
    IslandTable::Input in;
    in.mpPairs = system.mStep.mpPairs;
    in.mPairCount = system.mStep.mPairCount;
    in.mpJoints = system.mpJointItems;
    in.mJointCount = system.mActiveConstraintCount;
    in.mBodyCount = system.mBodyCapacity;
    in.mStaticCount = system.mSlotCount - system.mBodyCapacity;
    in.mpBodies = system.mStep.mpInWorld;
    in.mInWorldCount = system.mStep.mInWorldCount;
    in.mpIslandNumbers = system.mpIslandNumbers;
    system.mIslands.build(in, *system.mpIslandScratch);
}

void System::buildIslands()
{
    static constexpr JobFunction kJobs[2] = {&jobBuildBatches, &islandJob};
    runJobTable(kJobs, 2);
    wakeNewIslands();
}

void System::wakeNewIslands()
{
    mIslands.resetNoIsland();
    for (uint32_t i = 0; i < mStep.mInWorldCount; ++i) {
        const uint32_t slot = mStep.mpInWorld[i];
        if (slot >= mBodyCapacity) {
            continue;
        }
        IslandRecord& island = mIslands.get(mpIslandNumbers[slot]);
        if (!(island.mFlags & IslandTable::kContinues)) {
            mBodies[slot].wakeUpInStep();
            island.mRestCounter = 0;
        }
    }
}

void System::writeStaticRows()
{
    for (uint32_t i = 0; i < mMaterials.size(); ++i) {
        SolverBody& slot = mpCurrent[mBodyCapacity + i];
        const Material& m = *mMaterials[i];
        slot.mLinearVelocity = KxVector4{};
        slot.mAngularVelocity = KxVector4{};
        slot.setSolverFlags(1);
        slot.mMaterial = {1.0f + m.mRestitution, m.mStaticFriction, m.mKineticFriction, 0.0f};
    }
}

void System::startSolver()
{
    const uint32_t workers = mThreadsInUse;
    mBarrier.setParticipants(workers);
    writeStaticRows();
    ++mSolverPushes;
    const uint32_t deltaBytes = static_cast<uint32_t>(sizeof(VelocityDelta)) * mSlotCount;
    mpDeltas = static_cast<VelocityDelta*>(mArena.push(deltaBytes, kScratchAlignment));
    std::memset(static_cast<void*>(mpDeltas), 0, deltaBytes);

    const Settings& s = mSettings;
    const float* block = s.mSolverBlock;
    const float* integration = s.mIntegrationBlock;
    const uint32_t share = getJobShare(mStep.mInWorldCount, workers);
    for (uint32_t w = 0; w < workers; ++w) {
        SolverJob& job = mSolverJobs[w];
        job.mpBodies = mpCurrent;
        job.mpDeltas = mpDeltas;
        job.mpManifolds = mStep.mpManifolds;
        job.mpJointRecords = mpJointRecords;
        job.mParam.mMassScale = s.mSolverVector.x;
        job.mParam.mContactBiasBase = -(s.mSolverScale * (60.0f / s.mStepsPerSecond) * 0.3f);
        std::copy_n(block, KxHermiteCurve::kKeyCount, job.mParam.mFrictionCurve.x);
        std::copy_n(block + KxHermiteCurve::kKeyCount, KxHermiteCurve::kKeyCount, job.mParam.mFrictionCurve.y);
        job.mParam.mIterations = s.mSolverIterations;
        job.mParam.mStepTime = s.mStepTime;
        job.mParam.mStepsPerSecond = s.mStepsPerSecond;
        job.mIntegrate.mLowSpeed = {integration[0], integration[1], integration[2], integration[3]};
        job.mIntegrate.mSleep = {integration[4], integration[5], integration[6], integration[7]};
        job.mpContacts = mpBatchContacts;
        job.mpJoints = mpBatchJoints;
        job.mpBatches = &mBatchTable;
        job.mWorker = w;
        job.mWorkerCount = workers;
        job.mSetLimit = s.mBatchSettings[2];
        const uint32_t begin = std::min(w * share, mStep.mInWorldCount);
        job.mpBodyList = mStep.mpInWorld + begin;
        job.mBodyCount = std::min(share, mStep.mInWorldCount - begin);
        job.mpLevels = mpLevels;
        job.mpFlags = mpFlags;
    }
    runJobs(&jobSolve, workers);
}

void System::sleepPass()
{
    const uint32_t jobs = mThreadsInUse;
    mStep.mShare = getJobShare(mStep.mInWorldCount, jobs);
    runJobs(&jobIntegrate, jobs);
    uint32_t* awake = mAwakeMarks[0];
    for (uint32_t j = 1; j < jobs; ++j) {
        for (uint32_t i = 0; i < mIslands.getCount(); ++i) {
            awake[i] |= mAwakeMarks[j][i];
        }
    }
    mIslands.countRest(awake, mSettings.mSleepStepCount);

    const uint32_t* active = mBodyPool.getDense();
    for (uint32_t i = 0; i < mActiveBodyCount; ++i) {
        const uint32_t slot = active[i];
        const uint32_t island = mpIslandNumbers[slot] & IslandTable::kNone;
        const bool asleep = island == IslandTable::kNone ? mpParams[slot].mSleepCounter >= mSettings.mSleepStepCount
                                                         : (mIslands.get(island).mFlags & IslandTable::kAsleep) != 0;
        if (asleep) {
            mBodies[slot].sleep();
        }
    }
    releaseSolver();
}

void System::releaseSolver()
{
    for (; mSolverPushes > 0; --mSolverPushes) {
        mArena.pop();
    }
    mpBatchContacts = mpBatchJoints = nullptr;
    mpBatchScratch = nullptr;
    mpIslandScratch = nullptr;
    mpDeltas = nullptr;
}

void System::wakePass()
{
    if (mActiveBodyCount == 0) {
        return;
    }
    const uint32_t jobs = mThreadsInUse;
    mStep.mShare = getJobShare(mActiveBodyCount, jobs);
    runJobs(&jobPublish, jobs);
    uint8_t* marks = mWakeMarks[0];
    for (uint32_t j = 1; j < jobs; ++j) {
        for (uint32_t i = 0; i < IslandTable::kCount; ++i) {
            marks[i] |= mWakeMarks[j][i];
        }
    }
    marks[IslandTable::kNone] = 0;
    const uint32_t* active = mBodyPool.getDense();
    for (uint32_t i = 0; i < mActiveBodyCount; ++i) {
        const uint32_t slot = active[i];
        const uint32_t island = mpIslandNumbers[slot] & IslandTable::kNone;
        if (marks[island]) {
            mBodies[slot].wakeUpInStep();
            mIslands.get(island).mRestCounter = 0;
        }
    }
}

} // namespace nPhysics
