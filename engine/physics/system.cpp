#include "engine/physics/system.h"

#include <algorithm>
#include <cmath>

#include "engine/collision/collision_system.h"
#include "engine/core/object/assert.h"
#include "engine/core/object/fatal_error.h"
#include "engine/framework/main_system.h"
#include "engine/framework/registered_threads.h"
#include "engine/physics/constraint.h"
#include "engine/physics/contact_manifold.h"
#include "engine/physics/contact_sound.h"
#include "engine/physics/material.h"
#include "engine/physics/rigid_body.h"
#include "engine/physics/shape_list.h"
#include "engine/sound/sound_physics_list.h"
#include "platform/event.h"
#include "platform/process.h"
#include "platform/thread.h"

KX_DTI_DEFINE_RECORD(nPhysics::System, "nPhysics::System", cSystem, 0, 0, KxDTI)

namespace nPhysics {

System* System::mpInstance = nullptr;

namespace {

// The stack asked of the platform; it raises it to its minimum, which a
// collision query needs.
constexpr uint32_t kThreadStack = 16 * 1024;
// Above normal for the worker: a hint, refused without privileges.
constexpr int kWorkerPriority = 1;
constexpr uint32_t kRowAlignment = 16;
constexpr uint32_t kBlockAlignment = 128;
// Pair records are counted in multiples of this.
constexpr uint32_t kPairRounding = 512;
// Records past the new and ended pairs: every job's region may be rounded
// up by up to four records.
constexpr uint32_t kPairSlack = 4 * System::kMaxThreads;

constexpr uint32_t roundUp(uint32_t value, uint32_t to)
{
    return (value + to - 1) / to * to;
}

// Sums what carveArrays will take, alignment gaps included.
struct ArenaMeasure {
    template <class T>
    T* take(uint32_t count, uint32_t alignment)
    {
        mBytes += alignment + roundUp(static_cast<uint32_t>(sizeof(T)) * std::max(count, 1u), alignment);
        return nullptr;
    }
    uint32_t mBytes = 0;
};

// Takes the arrays from the arena, zero-filled.
struct ArenaCarver {
    template <class T>
    T* take(uint32_t count, uint32_t alignment)
    {
        const uint32_t bytes = static_cast<uint32_t>(sizeof(T)) * std::max(count, 1u);
        void* p = mArena.push(bytes, alignment);
        std::fill_n(static_cast<uint8_t*>(p), bytes, uint8_t{0});
        return static_cast<T*>(p);
    }
    FrameArena& mArena;
};

float frameRate()
{
    return sMain::mpInstance ? sMain::mpInstance->getFps() : static_cast<float>(kStepsPerSecond);
}

} // namespace

template <class Carver>
void System::carveArrays(Carver& carver)
{
    const uint32_t h = mSlotCount;
    const uint32_t b = mBodyCapacity;
    mpCurrent = carver.template take<SolverBody>(h, kBlockAlignment);
    mpPrevious = carver.template take<PreviousState>(h, kBlockAlignment);
    mpFront = carver.template take<StateRows>(h, kBlockAlignment);
    mpShapeLists = carver.template take<ShapeList>(h, kBlockAlignment);
    mpWorldShapeLists = carver.template take<ShapeList>(h, kBlockAlignment);
    mpForces = carver.template take<ForceSlots>(h, kBlockAlignment);
    mpParams = carver.template take<BodyParam>(b + 1, kBlockAlignment);
    mpFlags = carver.template take<BodyFlags>(h, kRowAlignment);
    mpFilters = carver.template take<FilterRecord>(b + 1, kRowAlignment);
    for (int i = 0; i < 2; ++i) {
        mpContactLists[i] = carver.template take<ContactList>(h, kRowAlignment);
        mpContactCounts[i] = carver.template take<uint8_t>(h, kRowAlignment);
    }
    mpIslandNumbers = carver.template take<uint32_t>(h, kRowAlignment);
    mpLevels = carver.template take<int8_t>(h, kRowAlignment);
    mpJointItems = carver.template take<JointItem>(mJointCapacity, kRowAlignment);
    mpJointRecords = carver.template take<JointRecord>(mJointCapacity, kBlockAlignment);
    mpStaticContacts = carver.template take<uint32_t>(kMaxBodies, kRowAlignment);
    mpStepBodies = carver.template take<uint32_t>(b, kRowAlignment);
    const uint32_t q = roundUp(mParam.mPairCapacity, kPairRounding);
    mpPairArrays[0] = carver.template take<BroadPhasePair>(q, kBlockAlignment);
    // Job regions are rounded up per job: room for that past the two arrays.
    mpPairArrays[1] = carver.template take<BroadPhasePair>(2 * q + kPairSlack, kBlockAlignment);
    if (mpPairArrays[1])
        mpPairArrays[2] = mpPairArrays[1] + q;
    mpManifolds = carver.template take<ContactManifold>(mParam.mPairCapacity, kBlockAlignment);
    mpBodyPoolBuffer = carver.template take<uint32_t>(3 * b, kRowAlignment);
    mpConstraintPoolBuffer = carver.template take<uint32_t>(3 * mJointCapacity, kRowAlignment);
}

System::System() : System(InitParam{}) {}

System::System(const InitParam& param)
    : mParam(param), mBodyCapacity(param.mBodyCapacity), mJointCapacity(param.mConstraintCapacity),
      mSlotCount(param.mBodyCapacity + std::max<uint32_t>(param.mMaterialCount, 1)),
      mpSoundFilter([](int32_t) { return true; })
{
    if (param.mBodyCapacity > kMaxBodies)
        fatalError("physics: %u bodies asked, the static-contact list holds %u", param.mBodyCapacity, kMaxBodies);
    // Constraints and commands arrive from several threads: the lock is always on.
    setMultiThreadFlag(true);
    mpInstance = this;

    // The persistent arrays; the step's phases add their scratch to this size.
    ArenaMeasure measure;
    carveArrays(measure);
    mArena.create(measure.mBytes + getStepScratchBytes(), kArenaMarkers);
    ArenaCarver carver{mArena};
    carveArrays(carver);
    mBodyPool.init(mBodyCapacity, mpBodyPoolBuffer);
    mConstraintPool.init(mJointCapacity, mpConstraintPoolBuffer);

    mBodies.reset(new RigidBody[std::max(mBodyCapacity, 1u)]);
    for (uint32_t i = 0; i < mBodyCapacity; ++i) {
        mBodies[i].bindSlots(i);
        mBodies[i].reset();
    }
    for (uint32_t i = 0; i < mSlotCount - mBodyCapacity; ++i)
        mMaterials.push_back(std::make_unique<Material>());
    initSlots();
    initSettings();
    createThreads();
    startup();
    if (sCollision::mpInstance)
        sCollision::mpInstance->enableLock();
}

System::~System()
{
    stopThreads();
    releaseSoundList();
    startup();
    if (mpInstance == this)
        mpInstance = nullptr;
}

void System::initSlots()
{
    for (uint32_t i = 0; i < mJointCapacity; ++i)
        mpJointRecords[i].mItem.mRecordIndex = i;
    for (uint32_t s = mBodyCapacity; s < mSlotCount; ++s) {
        mpFlags[s].mWorker = mpFlags[s].mPublished = BodyBit::kStaticSlot;
        SolverBody& current = mpCurrent[s];
        current = SolverBody{};
        current.mOrientation = KxQuaternion{};
        StateRows rows;
        rows.mPosition = current.mPosition;
        rows.mOrientation = current.mOrientation;
        mpPrevious[s].mPrevious = mpPrevious[s].mSpare = rows;
        mpFront[s] = rows;
    }
}

void System::initSettings()
{
    Settings& s = mSettings;
    const float sps = static_cast<float>(kStepsPerSecond);
    s.mStepTime = 1.0f / sps;
    s.mGravityPerStep = s.mGravity * (s.mStepTime * s.mStepTime);
    setWorldOrigin(mParam.mWorldOrigin);
    setWorldHalfSize(mParam.mWorldHalfSize);
    const float toleranceScale = 60.0f / sps;
    const float tolerances[3] = {0.1f, 2.0f, 3.0f};
    for (int i = 0; i < 3; ++i)
        s.mContactTolerances[i] = tolerances[i] * toleranceScale;
    const float inverseRatio = 1.0f / s.mSolverRatio;
    s.mSolverVector = {inverseRatio, inverseRatio, inverseRatio, 0.0f};
    const float perStep = 1.0f / sps;
    const float integration[8] = {static_cast<float>(std::pow(0.9, perStep)),
                                  100.0f,
                                  static_cast<float>(std::pow(0.95, perStep)),
                                  0.01f,
                                  0.0025f,
                                  0.000001f,
                                  0.5f,
                                  0.1f};
    std::copy(std::begin(integration), std::end(integration), s.mIntegrationBlock);
}

void System::setWorldOrigin(const KxVector3& origin)
{
    mSettings.mWorldOrigin = KxVector4(origin, 0.0f);
}

void System::setWorldHalfSize(const KxVector3& halfSize)
{
    mSettings.mWorldScale = {1.0f / halfSize.x, 1.0f / halfSize.y, 1.0f / halfSize.z, 0.0f};
}

Material* System::getMaterial(uint32_t i) const
{
    return i < mMaterials.size() ? mMaterials[i].get() : nullptr;
}

void System::startup()
{
    ScopedLock lock(*this);
    mBodyList = BodyQueue{};
    deleteAllConstraints();
    for (uint32_t t = 0; t < kMaxThreads; ++t)
        mEnableQueues[t] = mDisableQueues[t] = mRemovalQueues[t] = BodyQueue{};
    for (uint32_t i = 0; i < mBodyCapacity; ++i) {
        RigidBody& body = mBodies[i];
        std::fill(std::begin(body.mpNext), std::end(body.mpNext), nullptr);
        std::fill(std::begin(body.mpPrev), std::end(body.mpPrev), nullptr);
        body.mLinked = 0;
    }
    mBodyPool.reset();
    mConstraintPool.reset();
    mActiveBodyCount = mActiveConstraintCount = 0;
    // Every manifold free, in order.
    for (uint32_t i = 0; i < mParam.mPairCapacity; ++i)
        mpPairArrays[0][i].mWord5 = mpPairArrays[1][i].mWord5 = i;
    mCurrentPairCount = mEndedPairCount = mNewPairCount = 0;
}

// ---- Physics threads ----

uint32_t System::threadCountFor(uint32_t jobThreads)
{
    const uint32_t n = std::min(jobThreads, kMaxThreads);
    return n >= 4 ? n - 2 : std::max(n, 1u);
}

void System::createThreads()
{
    mThreadCount = threadCountFor(sMain::mpInstance ? sMain::mpInstance->getJobThreadNum() : 1);
    mThreadsInUse = mThreadCount;
    mBarrier.setParticipants(mThreadCount);
    auto start = [this](ThreadSlot& slot, uint32_t jobIndex, platform::Thread::Entry entry, const char* name,
                        int priority) {
        slot.mpSystem = this;
        slot.mJobIndex = jobIndex;
        slot.mpStart = std::make_unique<platform::Event>(false, false);
        slot.mpDone = std::make_unique<platform::Event>(false, false);
        slot.mpThread = std::make_unique<platform::Thread>(entry, &slot, kThreadStack, name);
        slot.mpThread->setPriority(priority);
        slot.mpThread->resume();
        // The thread answers with its id; entering it here keeps the table's
        // single writer. A recycled id is already there.
        slot.mpDone->wait();
        if (gRegisteredThreads.find(slot.mThreadId) < 0)
            gRegisteredThreads.add(slot.mThreadId);
    };
    start(mWorker, 0, &workerEntry, "physics", kWorkerPriority);
    for (uint32_t i = 0; i + 1 < mThreadCount; ++i)
        start(mSecondary[i], i + 1, &secondaryEntry, "physics job", 0);
}

void System::stopThreads()
{
    mbQuit.store(true, std::memory_order_release);
    auto stop = [](ThreadSlot& slot) {
        if (!slot.mpThread)
            return;
        slot.mpStart->set();
        slot.mpThread->wait();
        slot.mpThread.reset();
    };
    stop(mWorker);
    for (ThreadSlot& slot : mSecondary)
        stop(slot);
}

uint32_t System::workerEntry(void* argument)
{
    auto& slot = *static_cast<ThreadSlot*>(argument);
    slot.mThreadId = platform::currentThreadId();
    slot.mpDone->set();
    System& system = *slot.mpSystem;
    for (;;) {
        slot.mpStart->wait();
        if (system.mbQuit.load(std::memory_order_acquire))
            return 0;
        const sMain* main = sMain::mpInstance;
        system.advance(main ? main->getDeltaTime() / main->getFps() : system.getStepTime());
        slot.mpDone->set();
    }
}

uint32_t System::secondaryEntry(void* argument)
{
    auto& slot = *static_cast<ThreadSlot*>(argument);
    slot.mThreadId = platform::currentThreadId();
    slot.mpDone->set();
    System& system = *slot.mpSystem;
    for (;;) {
        slot.mpStart->wait();
        if (system.mbQuit.load(std::memory_order_acquire))
            return 0;
        slot.mpFunction(system, slot.mJobIndex);
        slot.mpDone->set();
    }
}

void System::runJobs(JobFunction function, uint32_t count)
{
    if (count == 0)
        return;
    for (auto& counter : mJobCounters)
        counter.store(0, std::memory_order_relaxed);
    const uint32_t jobs = std::min(count, mThreadsInUse);
    platform::Event* done[kMaxThreads] = {};
    for (uint32_t i = 0; i + 1 < jobs; ++i) {
        mSecondary[i].mpFunction = function;
        done[i] = mSecondary[i].mpDone.get();
        mSecondary[i].mpStart->set();
    }
    function(*this, 0);
    platform::Event::waitAll({done, jobs - 1});
}

void System::runJobTable(const JobFunction* functions, uint32_t count)
{
    if (count == 0)
        return;
    for (auto& counter : mJobCounters)
        counter.store(0, std::memory_order_relaxed);
    if (count > mThreadsInUse) {
        for (uint32_t j = 0; j < count; ++j)
            functions[j](*this, j);
        return;
    }
    platform::Event* done[kMaxThreads] = {};
    for (uint32_t i = 0; i + 1 < count; ++i) {
        mSecondary[i].mpFunction = functions[i + 1];
        done[i] = mSecondary[i].mpDone.get();
        mSecondary[i].mpStart->set();
    }
    functions[0](*this, 0);
    platform::Event::waitAll({done, count - 1});
}

void System::callbackJob(System& system, uint32_t)
{
    const StepCallbacks& callbacks = system.mStepCallbacks;
    std::atomic<uint32_t>& next = system.mJobCounters[0];
    for (uint32_t i = next.fetch_add(1); i < callbacks.getCount(); i = next.fetch_add(1))
        callbacks.get(i).mpFunction(callbacks.get(i).mpUserData);
}

void System::addStepCallback(void* userData, StepCallbacks::Function function)
{
    std::lock_guard lock(mCallbackLock);
    mStepCallbacks.add(userData, function);
}

bool System::removeStepCallback(void* userData, StepCallbacks::Function function)
{
    std::lock_guard lock(mCallbackLock);
    return mStepCallbacks.remove(userData, function);
}

// ---- Frame protocol ----

void System::preStep()
{
    for (ConstraintQueue& q : mConstraintRemovalQueues) {
        for (Constraint::Object* c = q.mpHead; c;) {
            Constraint::Object* next = c->mNode.mpNextReleased;
            unlinkLive(c);
            delete c;
            c = next;
        }
        q = ConstraintQueue{};
    }
    auto drain = [](BodyQueue& q, uint32_t link, auto&& apply) {
        for (RigidBody* body = q.mpHead; body;) {
            RigidBody* next = body->mpNext[link];
            body->mpNext[link] = body->mpPrev[link] = nullptr;
            body->mLinked &= ~(1u << link);
            apply(*body);
            body = next;
        }
        q = BodyQueue{};
    };
    for (BodyQueue& q : mDisableQueues) {
        drain(q, RigidBody::LINK_DISABLE, [this](RigidBody& body) {
            body.mpFlags->apply();
            mBodyPool.deactivate(body.mIndex);
        });
    }
    for (BodyQueue& q : mEnableQueues)
        drain(q, RigidBody::LINK_ENABLE, [this](RigidBody& body) { mBodyPool.reactivate(body.mIndex); });
    for (BodyQueue& q : mRemovalQueues) {
        drain(q, RigidBody::LINK_REMOVAL, [this](RigidBody& body) {
            // A body removed twice in one frame is freed once.
            if (!mBodyPool.free(body.mIndex))
                return;
            body.reset();
            unlink(mBodyList, body, RigidBody::LINK_BODIES);
        });
    }
    applyPhantomQueues();
    mActiveBodyCount = mBodyPool.getActiveCount();
    mActiveConstraintCount = mConstraintPool.getActiveCount();
    for (uint32_t t = 0; t < kMaxThreads; ++t)
        executeCommands(t);
    mThreadsInUse = mThreadCount;
    mBarrier.setParticipants(mThreadsInUse);
    wakePass();

    const sMain* main = sMain::mpInstance;
    mbRun = !mbPauseSwitch && !(main && main->isPaused());
}

void System::startStep()
{
    if (mbRun)
        mWorker.mpStart->set();
}

void System::endStep()
{
    if (!mbRun)
        return;
    mWorker.mpDone->wait();
    std::swap(mpContactLists[0], mpContactLists[1]);
    std::swap(mpContactCounts[0], mpContactCounts[1]);
}

void System::advance(float dt)
{
    ScopedLock lock(*this);
    const float stepTime = mSettings.mStepTime;
    mAccumulated += std::min(dt, 3.0f / frameRate());
    while (mAccumulated > mNextStepTime) {
        simulate();
        if (mCurrentPairCount || mActiveBodyCount || mEndedPairCount)
            runJobs(&contactEventJob, kMaxThreads);
        {
            std::lock_guard callbackLock(mCallbackLock);
            const uint32_t count = mStepCallbacks.getCount();
            if (count)
                runJobs(&callbackJob, std::min(count, mThreadsInUse));
        }
        mPreviousStepTime = mNextStepTime;
        mNextStepTime += stepTime;
    }
    mInterpolation = (mAccumulated - mPreviousStepTime) / stepTime;
    // Keeps the clocks small without moving a step.
    if (mPreviousStepTime > kTimeShift) {
        mPreviousStepTime -= kTimeShift;
        mNextStepTime -= kTimeShift;
        mAccumulated -= kTimeShift;
    }
}

void System::simulate()
{
    mNewPairCount = mEndedPairCount = 0;
    if (mActiveBodyCount == 0) {
        mIslands.clearCount();
        mBatchTable.mSetCount = 0;
        return;
    }
    mStepCounter = (mStepCounter + 1) % kStepCounterWrap;
    ContactPoint* caches = allocateStaticContacts();
    FloatBox* boxes = allocateBoxes();
    predict(boxes);
    chooseSweepAxis();
    buildBroadPhaseBoxes();
    reportPhantoms();
    sweepPairs();
    collectStaticContacts();
    mArena.pop(boxes);
    sortRecords(mpPairArrays[1], mNewPairCount, "New Pair");
    matchPairs();
    runNarrowPhase();
    mArena.pop(caches);
    applyConstraintPass();
    prepareIslandInput(mpPairArrays[0], mCurrentPairCount, mpStepBodies, mInWorldCount);
    prepareSolver(mpManifolds, mpStaticContacts, mStaticContactCount);
    buildIslands();
    startSolver();
    sleepPass();
}

void System::applyConstraintPass()
{
    constexpr uint32_t kOff = BodyBit::kDisabled | BodyBit::kOutsideWorld;
    constexpr uint32_t kResting = BodyBit::kAsleep | BodyBit::kImmovable | BodyBit::kImmovable2 | BodyBit::kNoForce;
    for (uint32_t i = 0; i < mActiveConstraintCount; ++i) {
        JointItem& entry = mpJointItems[i];
        const uint32_t a = entry.mBodyA < mSlotCount ? mpFlags[entry.mBodyA].mWorker : kOff;
        const uint32_t b = entry.mBodyB < mSlotCount ? mpFlags[entry.mBodyB].mWorker : kOff;
        const bool skip = ((a | b) & kOff) || ((a & kResting) && (b & kResting));
        JointItem& row = mpJointRecords[entry.mRecordIndex % mJointCapacity].mItem;
        for (JointItem* item : {&entry, &row})
            item->mState = skip ? item->mState | JointItem::kSkippedBit : item->mState & ~JointItem::kSkippedBit;
    }
}

} // namespace nPhysics
