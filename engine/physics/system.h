#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/collision/collision_system.h"
#include "engine/framework/system.h"
#include "engine/math/collision/contact_info.h"
#include "engine/math/primitives.h"
#include "engine/physics/batch_builder.h"
#include "engine/physics/body_records.h"
#include "engine/physics/broad_phase.h"
#include "engine/physics/command_ring.h"
#include "engine/physics/contact_manifold.h"
#include "engine/physics/frame_arena.h"
#include "engine/physics/index_pool.h"
#include "engine/physics/island_table.h"
#include "engine/physics/joint_record.h"
#include "engine/physics/pair_jobs.h"
#include "engine/physics/record_sort.h"
#include "engine/physics/shape_list.h"
#include "engine/physics/solver_body.h"
#include "engine/physics/solver_records.h"
#include "engine/physics/step_barrier.h"
#include "engine/physics/step_callbacks.h"

class rSoundPhysicsList;
class uModel;

namespace platform {
class Event;
class Thread;
} // namespace platform

namespace nPhysics {

class ContactSound;
class Material;
class Phantom;
class RigidBody;

namespace Constraint {
class Object;
}

// Steps the physics runs per second: the engine frame rate.
inline constexpr int32_t kStepsPerSecond = 60;

// The rigid-body physics system, a singleton reached through mpInstance.
// It keeps every body as parallel per-slot arrays carved from one arena,
// runs the fixed 1/60 s steps on threads of its own between the frame's
// start and end-step, and takes the game's changes through front copies,
// per-job-thread queues and command rings, applied at the next pre-step.
//
// Slots 0 to B−1 are rigid bodies; slots B to B+X−1 the immovable partners
// of contacts with the static world, one per material.
//
// Locks, in this order: the system lock (cSystem's, always on; advance
// holds it over a frame's steps), then the callback lock or the collision
// world's. The slot lock is the units' own.
class System : public cSystem {
    KX_DTI_DECLARE(System)

public:
    // Construction record, read once.
    struct InitParam {
        KxVector3 mWorldOrigin;
        uint32_t mBodyCapacity = 100;                  // B
        KxVector3 mWorldHalfSize{40000, 20000, 40000}; // per axis
        uint32_t mPairCapacity = 2000;                 // P
        uint32_t mReserveCount = 200;                  // stored only
        uint32_t mConstraintCapacity = 100;            // J
        uint32_t mMaterialCount = 32;                  // X; below 1 counts as 1
    };

    // The settings block written at construction.
    struct Settings {
        KxVector4 mGravity{0.0f, -980.0f, 0.0f, 0.0f};
        KxVector4 mGravityPerStep;
        KxVector4 mWorldOrigin;
        KxVector4 mWorldScale;
        float mStepTime = 0.0f;
        int32_t mStepsPerSecondInt = kStepsPerSecond;
        float mStepsPerSecond = static_cast<float>(kStepsPerSecond);
        uint32_t mSleepStepCount = 120;
        float mBoxMargin = 5.0f;
        float mContactTolerances[3] = {};
        int32_t mSolverIterations = 7;
        KxVector4 mSolverVector;
        float mSolverBlock[16] = {0, 0.15f, 0.6f, 1.0f, 0, 0, 0, 0, 0.5f, 0.65f, 0.35f, 0.2f, 0, 0, 0, 0};
        float mSolverScale = 0.5f;
        float mIntegrationBlock[8] = {};
        uint32_t mBatchSettings[3] = {8, 70, 32};
        float mInertiaScale = 1.0f;
        // Stored with the block and not read afterwards.
        float mSolverRatio = 1.4f;
        float mToleranceLead[13] = {0, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f};
        float mFurther[5] = {6.2831855f, 0.0001f, 100.0f, 9.0f, 0.001f};
    };

    // A phase job: job j of a run on one of the physics threads.
    using JobFunction = void (*)(System& system, uint32_t job);
    // Asked for a static surface's material: (the hit record, the static
    // shape built from it) → material number.
    using StaticAttributeFunction = uint32_t (*)(const void* object, const void* triangle);
    // Asked before a contact sound plays, with its id.
    using SoundFilter = bool (*)(int32_t id);

    static constexpr uint32_t kMaxThreads = 16;
    static constexpr uint32_t kMaxBodies = 4096; // the static-contact list's size
    static constexpr uint32_t kArenaMarkers = 64;
    static constexpr uint32_t kStepCounterWrap = 1048576;
    static constexpr float kTimeShift = 100.0f;
    static constexpr uint32_t kNoItem = 0xFFFFFFFF;
    // Phantoms one step takes into the broad phase; the arena holds their
    // scratch, later ones in the list wait.
    static constexpr uint32_t kMaxStepPhantoms = 1024;

    System();
    explicit System(const InitParam& param);
    ~System() override;

    // Empties the body list, the constraints and the queues and resets both
    // pools, under the system lock.
    void startup();
    // The command entry: posts a move of every body by offset.
    void shiftOrigin(const KxVector3& offset, const KxVector3& origin) override;

    // ---- Frame protocol (main thread) ----
    // Applies the queues and the commands while the worker is idle and
    // decides whether this frame runs.
    void preStep();
    // Starts the worker when the frame runs.
    void startStep();
    // Waits for the worker when the frame runs, then swaps the contact lists.
    void endStep();
    // The worker's frame: fixed steps for dt seconds (at most three frames).
    void advance(float dt);
    // One fixed step.
    void simulate();
    bool getRunFlag() const { return mbRun; }
    void setPauseSwitch(bool on) { mbPauseSwitch = on; }

    // ---- Physics threads ----
    // Runs function as jobs 0 to count − 1, at most one per thread in use,
    // job 0 on the calling thread; returns when all are done.
    void runJobs(JobFunction function, uint32_t count);
    // Job j runs functions[j]; more jobs than threads run one after another here.
    void runJobTable(const JobFunction* functions, uint32_t count);
    uint32_t getThreadCount() const { return mThreadCount; }
    uint32_t getThreadsInUse() const { return mThreadsInUse; }
    // Counters shared by the jobs of one run; cleared by the runners.
    std::atomic<uint32_t>& getJobCounter(uint32_t i) { return mJobCounters[i % kMaxThreads]; }
    StepBarrier& getStepBarrier() { return mBarrier; }
    // The physics threads for a main system of jobThreads threads.
    static uint32_t threadCountFor(uint32_t jobThreads);

    // ---- Broad phase (worker, inside a step) ----
    // Takes the step's box array from the arena, zero-filled: room for
    // (B + phantoms + 4) rounded down to a multiple of 4 boxes; box k is the
    // k-th active body's, phantoms follow from box B.
    FloatBox* allocateBoxes();
    FloatBox* getBoxes() { return mpBoxes; }
    // The sweep axis of the box centres' largest variance; remembers each
    // job's share of the boxes for the quantisation.
    uint32_t chooseSweepAxis();
    // Quantises the in-world bodies' and the active phantoms' boxes, takes
    // bodies outside the world out of the step and sorts both by key.
    void buildBroadPhaseBoxes();
    // Reports the bodies each phantom touches and ticks the phantoms.
    void reportPhantoms();
    // Writes the overlapping pairs to the new pairs (at most P) and returns
    // the broad phase's arrays to the arena.
    void sweepPairs();
    // Sorts count eight-word records by their last word; label names the array.
    void sortRecords(void* records, uint32_t count, const char* label);
    uint32_t getSweepAxis() const { return mSweepAxis; }
    uint32_t getInWorldCount() const { return mInWorldCount; }
    uint32_t getStepPhantomCount() const { return mStepPhantomCount; }
    // The in-world bodies of the step in sorted-box order.
    const uint32_t* getStepBodies() const { return mpStepBodies; }
    const QuantizedBox* getSortedBoxes() const { return mpSortedBoxes; }
    uint32_t getNewPairCount() const { return mNewPairCount; }
    BroadPhasePair* getNewPairs() { return mpPairArrays[1]; }
    BroadPhaseJob& getBroadPhaseJob(uint32_t job) { return mBroadPhaseJobs[job % kMaxThreads]; }
    SortJob& getSortJob(uint32_t job) { return mSortJobs[job % kMaxThreads]; }
    uint32_t getPairCapacity() const { return mParam.mPairCapacity; }

    // ---- Pairs, contacts and events (worker, inside a step) ----
    // Takes the step's static contact caches (four per body) from the arena.
    ContactPoint* allocateStaticContacts();
    ContactPoint* getStaticContacts(uint32_t slot) { return mpStaticCaches + size_t(slot) * kStaticContactSlots; }
    // Static pairs behind the broad phase's new pairs, from the static job
    // over every active body's box, under the collision world's lock; the
    // bodies with one are listed and get bit 27.
    void collectStaticContacts();
    uint32_t getStaticContactCount() const { return mStaticContactCount; }
    StaticContactJob& getStaticContactJob(uint32_t job) { return mStaticContactJobs[job % kMaxThreads]; }
    // Matches the sorted new pairs with last step's: matched pairs keep
    // their manifold and history, the others end; balances the donors.
    void matchPairs();
    // Brings every new pair's manifold up to date and makes the new pairs
    // the current ones.
    void runNarrowPhase();
    // Files the body's contacts with one static item the collision world
    // reports near it: a mesh triangle or an object's primitive. The query
    // goes on (0).
    int32_t staticContactCallback(const sCollision::SbcInfo& hit, uint32_t slot);
    // Sends begin and persist events for the current pairs in contact and
    // end events for the ended pairs; every thread claims pairs in turn.
    static void contactEventJob(System& system, uint32_t job);
    ContactManifold& getManifold(uint32_t number) { return mpManifolds[number % mParam.mPairCapacity]; }
    const BroadPhasePair* getCurrentPairs() const { return mpPairArrays[0]; }
    uint32_t getCurrentPairCount() const { return mCurrentPairCount; }
    const BroadPhasePair* getEndedPairs() const { return mpPairArrays[2]; }
    uint32_t getEndedPairCount() const { return mEndedPairCount; }
    MatchJob& getMatchJob(uint32_t job) { return mMatchJobs[job % kMaxThreads]; }
    NarrowPhaseJob& getNarrowPhaseJob(uint32_t job) { return mNarrowPhaseJobs[job % kMaxThreads]; }

    // ---- Bodies ----
    // A free slot's handle, linked into the body list and reset; null when
    // none is free. Callers hold the slot lock while they create and fill it.
    RigidBody* createBody();
    // Null past the body capacity.
    RigidBody* getBody(uint32_t index) const;
    // Append to the calling job thread's queue; refused from a thread
    // without a job index. A handle already in that queue stays once.
    void queueEnable(RigidBody* body);
    void queueDisable(RigidBody* body);
    void queueRemove(RigidBody* body);
    uint32_t getBodyCount() const { return mBodyList.mCount; }
    RigidBody* getFirstBody() const { return mBodyList.mpHead; }
    uint32_t getActiveBodyCount() const { return mActiveBodyCount; }
    const IndexPool& getBodyPool() const { return mBodyPool; }
    std::mutex& getSlotLock() { return mSlotLock; }

    // ---- Phantoms ----
    // Queue a phantom to join (leave) the broad phase at the next pre-step,
    // from the calling job thread; a phantom already in that queue stays once.
    void queuePhantomAdd(Phantom* phantom);
    void queuePhantomRemoval(Phantom* phantom);
    uint32_t getPhantomCount() const { return mPhantomCount; }
    Phantom* getFirstPhantom() const { return mpPhantomHead; }

    // ---- Constraints ----
    // A constraint of the given class linked at the tail of the constraint
    // list; null when the class is no constraint. Callers hold the lock.
    Constraint::Object* addConstraint(const KxDTI& type);
    Constraint::Object* createConstraint(const KxDTI& type) { return addConstraint(type); }
    // Queues the constraint for deletion at the next pre-step; null and
    // already queued constraints are ignored.
    void queueConstraintRemoval(Constraint::Object* constraint);
    void releaseConstraint(Constraint::Object* constraint) { queueConstraintRemoval(constraint); }
    // A cleared constraint row with its table entry at the end of the
    // active run; null when none is free.
    JointRecord* allocConstraintRow();
    JointRecord* allocJointRecord() { return allocConstraintRow(); }
    // Returns a row; null, foreign and free rows are ignored.
    void freeConstraintRow(JointRecord* row);
    void freeJointRecord(JointRecord* row) { freeConstraintRow(row); }
    // The table entry of a row in use; null otherwise.
    JointItem* findJointItem(const JointRecord* row);

    const JointItem* getJointItems() const { return mpJointItems; }
    uint32_t getJointItemCount() const { return mConstraintPool.getActiveCount(); }
    uint32_t getFreeJointRecordCount() const { return mJointCapacity - mConstraintPool.getActiveCount(); }
    uint32_t getJointRecordCapacity() const { return mJointCapacity; }
    JointRecord* getJointRecord(uint32_t index) { return index < mJointCapacity ? &mpJointRecords[index] : nullptr; }
    // The table position of a row index; kNoItem for a free row.
    uint32_t getItemIndexOfRecord(uint32_t index) const
    {
        return mConstraintPool.isActive(index) ? mConstraintPool.getPosition(index) : kNoItem;
    }
    uint32_t getLiveConstraintCount() const { return mLiveCount; }
    Constraint::Object* getLiveConstraints() const { return mpLiveHead; }
    uint32_t getReleasedConstraintCount() const;
    uint32_t getActiveConstraintCount() const { return mActiveConstraintCount; }

    // ---- Commands ----
    // Writes one whole command into the calling job thread's ring and
    // returns the new write position; -1 from a thread without a job index
    // or for a command larger than the ring. A full ring is executed first,
    // under the system lock.
    int64_t postCommand(const void* bytes, uint32_t size);
    // Executes ring t on the calling thread.
    void executeCommands(uint32_t ring);
    CommandRing& getCommandRing(uint32_t ring) { return mRings[ring % kMaxThreads]; }

    // ---- Step callbacks ----
    void addStepCallback(void* userData, StepCallbacks::Function function);
    bool removeStepCallback(void* userData, StepCallbacks::Function function);

    // ---- Queries (game side) ----
    // Hits of the segment (sphere) against the active bodies in pool order,
    // at most maxCount; returns their number.
    uint32_t queryLine(const KxLineSegment& segment, uint32_t maxCount, RigidBody** outBodies,
                       KxContactInfo* outHits) const;
    uint32_t querySphere(const KxSphere& sphere, uint32_t maxCount, RigidBody** outBodies,
                         KxContactInfo* outHits) const;
    void setWorldOrigin(const KxVector3& origin);
    void setWorldHalfSize(const KxVector3& halfSize);

    // ---- Contact sounds and materials ----
    // Takes a reference on list and makes one player per entry (null: none).
    void setSoundList(rSoundPhysicsList* list);
    void releaseSoundList();
    void setSoundFilter(SoundFilter filter) { mpSoundFilter = filter; }
    void playContactSound(int32_t soundIndex, int32_t id, uint32_t mode, float force, float slide, float roll,
                          uModel* model, int32_t joint, intptr_t owner);
    void setStaticAttributeFunction(StaticAttributeFunction function) { mpStaticAttribute = function; }
    StaticAttributeFunction getStaticAttributeFunction() const { return mpStaticAttribute; }
    uint32_t getMaterialCount() const { return static_cast<uint32_t>(mMaterials.size()); }
    Material* getMaterial(uint32_t i) const;

    // ---- Slot arrays ----
    // Null past their counts: H = B + X slots, the parameters and filters B + 1.
    SolverBody* getSolverBody(uint32_t index) { return index < mSlotCount ? &mpCurrent[index] : nullptr; }
    PreviousState* getPreviousState(uint32_t index) { return index < mSlotCount ? &mpPrevious[index] : nullptr; }
    StateRows* getFrontState(uint32_t index) { return index < mSlotCount ? &mpFront[index] : nullptr; }
    ShapeList* getShapeList(uint32_t index) { return index < mSlotCount ? &mpShapeLists[index] : nullptr; }
    ShapeList* getWorldShapeList(uint32_t index) { return index < mSlotCount ? &mpWorldShapeLists[index] : nullptr; }
    ForceSlots* getForceSlots(uint32_t index) { return index < mSlotCount ? &mpForces[index] : nullptr; }
    BodyParam* getBodyParam(uint32_t index) { return index <= mBodyCapacity ? &mpParams[index] : nullptr; }
    BodyFlags* getBodyFlags(uint32_t index) { return index < mSlotCount ? &mpFlags[index] : nullptr; }
    FilterRecord* getFilterRecord(uint32_t index) { return index <= mBodyCapacity ? &mpFilters[index] : nullptr; }
    // The contact lists game code reads (front) and the worker fills (back).
    const ContactList* getContactLists() const { return mpContactLists[0]; }
    const uint8_t* getContactCounts() const { return mpContactCounts[0]; }
    ContactList* getBackContactLists() { return mpContactLists[1]; }
    uint8_t* getBackContactCounts() { return mpContactCounts[1]; }
    uint32_t* getIslandNumbers() { return mpIslandNumbers; }
    int8_t* getLevels() { return mpLevels; }
    uint32_t* getStaticContactList() { return mpStaticContacts; }

    uint32_t getSolverBodyCount() const { return mSlotCount; }
    uint32_t getBodyCapacity() const { return mBodyCapacity; }
    uint32_t getStaticBodyIndex() const { return mBodyCapacity; }
    const InitParam& getInitParam() const { return mParam; }
    const Settings& getSettings() const { return mSettings; }
    float getInertiaScale() const { return mSettings.mInertiaScale; }
    float getStepsPerSecond() const { return mSettings.mStepsPerSecond; }
    float getStepTime() const { return mSettings.mStepTime; }
    FrameArena& getArena() { return mArena; }

    // ---- Prediction, islands, solver and sleep (phases of a step) ----
    // The prediction jobs write the box of active body i (pool order) to
    // boxes[i]; the array lives until the step ends.
    void predict(FloatBox* boxes);
    // The island job's input: the step's current pairs and the bodies in the
    // world box in sorted-box order, both kept until the step ends.
    void prepareIslandInput(const BroadPhasePair* pairs, uint32_t pairCount, const uint32_t* bodies, uint32_t count);
    // Takes the solver's buffers of the step from the arena and hands it the
    // manifold table (P records) and the bodies in static contact.
    void prepareSolver(ContactManifold* manifolds, const uint32_t* staticBodies, uint32_t staticCount);
    // The batch builder beside the island job, then the wake of the bodies
    // of new islands.
    void buildIslands();
    // Static material rows, the workers' job records, the solver jobs.
    void startSolver();
    // Integration jobs, rest counting and sleep; then the solver's buffers
    // go back to the arena.
    void sleepPass();
    // Pre-step: the publishing jobs, then the wake of every island with a
    // body that game code woke.
    void wakePass();
    IslandTable& getIslandTable() { return mIslands; }
    const BatchTable& getBatchTable() const { return mBatchTable; }
    SolverJob& getSolverJob(uint32_t job) { return mSolverJobs[job % kMaxThreads]; }
    // Arena bytes the solver phases take in one step.
    uint32_t getSolverScratchSize() const;

    // ---- Timing ----
    uint32_t getStepCounter() const { return mStepCounter; }
    float getInterpolation() const { return mInterpolation; }
    float getAccumulatedTime() const { return mAccumulated; }
    float getNextStepTime() const { return mNextStepTime; }
    float getPreviousStepTime() const { return mPreviousStepTime; }

    static System* mpInstance;

private:
    friend void jobPredict(System& system, uint32_t job);
    friend void jobBuildBatches(System& system, uint32_t job);
    friend void jobSolve(System& system, uint32_t job);
    friend void jobIntegrate(System& system, uint32_t job);
    friend void jobPublish(System& system, uint32_t job);

    // The lists and tables the step's last phases share.
    struct StepInput {
        FloatBox* mpBoxes = nullptr;
        const BroadPhasePair* mpPairs = nullptr;
        uint32_t mPairCount = 0;
        const uint32_t* mpInWorld = nullptr;
        uint32_t mInWorldCount = 0;
        ContactManifold* mpManifolds = nullptr;
        const uint32_t* mpStaticBodies = nullptr;
        uint32_t mStaticBodyCount = 0;
        // Items of one job of the phase now running.
        uint32_t mShare = 0;
    };
    struct BodyQueue {
        RigidBody* mpHead = nullptr;
        RigidBody* mpTail = nullptr;
        uint32_t mCount = 0;
    };
    struct ConstraintQueue {
        Constraint::Object* mpHead = nullptr;
        Constraint::Object* mpTail = nullptr;
        uint32_t mCount = 0;
    };
    // One physics thread: the worker (slot 0's own events) or a secondary.
    struct ThreadSlot {
        System* mpSystem = nullptr;
        uint32_t mJobIndex = 0;
        JobFunction mpFunction = nullptr;
        // Written by the thread as it starts, before its first done signal.
        uint32_t mThreadId = 0;
        std::unique_ptr<platform::Event> mpStart;
        std::unique_ptr<platform::Event> mpDone;
        std::unique_ptr<platform::Thread> mpThread;
    };
    template <class Carver>
    void carveArrays(Carver& carver);

    void initSlots();
    void initSettings();
    void createThreads();
    void stopThreads();
    static uint32_t workerEntry(void* argument);
    static uint32_t secondaryEntry(void* argument);
    static void callbackJob(System& system, uint32_t job);

    // The calling thread's queue index; -1 for a thread without one.
    static int32_t queueIndex();
    void append(BodyQueue& queue, RigidBody& body, uint32_t link);
    void unlink(BodyQueue& queue, RigidBody& body, uint32_t link);
    void queueBody(BodyQueue* queues, RigidBody* body, uint32_t link);
    void unlinkLive(Constraint::Object* constraint);
    void deleteAllConstraints();
    void moveAllBodies(const KxVector4& offset);
    void applyConstraintPass();
    void applyPhantomQueues();
    // Jobs for n items in shares of getJobShare; returns the job count.
    uint32_t splitJobs(uint32_t items, uint32_t& share) const;
    // The largest scratch one step takes from the arena.
    uint32_t getStepScratchBytes() const;
    static void sumCentresJob(System& system, uint32_t job);
    void writeStaticRows();
    static void islandJob(System& system, uint32_t job);
    void wakeNewIslands();
    void releaseSolver();

    InitParam mParam;
    Settings mSettings;
    uint32_t mBodyCapacity;
    uint32_t mJointCapacity;
    uint32_t mSlotCount;

    FrameArena mArena;
    SolverBody* mpCurrent = nullptr;
    PreviousState* mpPrevious = nullptr;
    StateRows* mpFront = nullptr;
    ShapeList* mpShapeLists = nullptr;
    ShapeList* mpWorldShapeLists = nullptr;
    ForceSlots* mpForces = nullptr;
    BodyParam* mpParams = nullptr;
    BodyFlags* mpFlags = nullptr;
    FilterRecord* mpFilters = nullptr;
    ContactList* mpContactLists[2] = {};
    uint8_t* mpContactCounts[2] = {};
    uint32_t* mpIslandNumbers = nullptr;
    int8_t* mpLevels = nullptr;
    JointItem* mpJointItems = nullptr;
    JointRecord* mpJointRecords = nullptr;
    uint32_t* mpStaticContacts = nullptr;
    uint32_t* mpStepBodies = nullptr;
    // Current, new and ended pairs; the new and ended arrays are one block,
    // as the sweep's last regions may run on past the new pairs.
    BroadPhasePair* mpPairArrays[3] = {};
    ContactManifold* mpManifolds = nullptr;
    uint32_t* mpBodyPoolBuffer = nullptr;
    uint32_t* mpConstraintPoolBuffer = nullptr;

    IndexPool mBodyPool;
    IndexPool mConstraintPool;
    std::unique_ptr<RigidBody[]> mBodies;
    std::vector<std::unique_ptr<Material>> mMaterials;

    BodyQueue mBodyList;
    BodyQueue mEnableQueues[kMaxThreads];
    BodyQueue mDisableQueues[kMaxThreads];
    BodyQueue mRemovalQueues[kMaxThreads];

    Constraint::Object* mpLiveHead = nullptr;
    Constraint::Object* mpLiveTail = nullptr;
    uint32_t mLiveCount = 0;
    ConstraintQueue mConstraintRemovalQueues[kMaxThreads];

    // Phantoms: the list in the broad phase and the per-thread queues.
    Phantom* mpPhantomHead = nullptr;
    Phantom* mpPhantomTail = nullptr;
    uint32_t mPhantomCount = 0;
    Phantom* mpPhantomAdds[kMaxThreads] = {};
    Phantom* mpPhantomAddTails[kMaxThreads] = {};
    Phantom* mpPhantomRemovals[kMaxThreads] = {};
    Phantom* mpPhantomRemovalTails[kMaxThreads] = {};

    uint32_t mActiveBodyCount = 0;
    uint32_t mActiveConstraintCount = 0;

    // The step's broad phase: scratch from the arena while it runs.
    FloatBox* mpBoxes = nullptr;
    Phantom** mppStepPhantoms = nullptr;
    QuantizedBox* mpSortedBoxes = nullptr;
    QuantizedBox* mpPhantomBoxes = nullptr;
    uint32_t* mpMasks = nullptr;
    uint32_t mSweepAxis = 0;
    uint32_t mAxisJobCount = 0;
    uint32_t mInWorldCount = 0;
    uint32_t mStepPhantomCount = 0;
    uint32_t mNewPairCount = 0;
    BroadPhaseJob mBroadPhaseJobs[kMaxThreads];
    SortJob mSortJobs[kMaxThreads];

    // Pairs across steps.
    ContactPoint* mpStaticCaches = nullptr;
    uint32_t mCurrentPairCount = 0;
    uint32_t mEndedPairCount = 0;
    uint32_t mDonorCount = 0;
    uint32_t mMatchJobCount = 0;
    uint32_t mStaticContactCount = 0;
    StaticContactJob mStaticContactJobs[kMaxThreads];
    MatchJob mMatchJobs[kMaxThreads];
    NarrowPhaseJob mNarrowPhaseJobs[kMaxThreads];

    CommandRing mRings[kMaxThreads];

    // Guards the step callbacks and the contact sound list.
    std::mutex mCallbackLock;
    StepCallbacks mStepCallbacks;
    // Held by the units while they create and fill bodies; never taken here.
    std::mutex mSlotLock;
    StepBarrier mBarrier;
    std::atomic<uint32_t> mJobCounters[kMaxThreads] = {};

    uint32_t mThreadCount = 1;
    uint32_t mThreadsInUse = 1;
    ThreadSlot mWorker;
    ThreadSlot mSecondary[kMaxThreads];
    std::atomic<bool> mbQuit{false};

    StepInput mStep;
    IslandTable mIslands;
    BatchTable mBatchTable{};
    IslandScratch* mpIslandScratch = nullptr;
    SolverItem* mpBatchContacts = nullptr;
    SolverItem* mpBatchJoints = nullptr;
    uint32_t mBatchContactRoom = 0;
    uint32_t mBatchJointRoom = 0;
    void* mpBatchScratch = nullptr;
    VelocityDelta* mpDeltas = nullptr;
    // Arena allocations of the solver phases still outstanding.
    uint32_t mSolverPushes = 0;
    SolverJob mSolverJobs[kMaxThreads];
    // Per job: islands with a body awake after integration, islands with a
    // body woken by game code.
    uint32_t mAwakeMarks[kMaxThreads][IslandTable::kCount] = {};
    uint8_t mWakeMarks[kMaxThreads][IslandTable::kCount] = {};

    float mAccumulated = 0.0f;
    float mNextStepTime = 0.0f;
    float mPreviousStepTime = 0.0f;
    float mInterpolation = 1.0f;
    uint32_t mStepCounter = 0;
    bool mbPauseSwitch = false;
    bool mbRun = false;

    StaticAttributeFunction mpStaticAttribute = nullptr;
    rSoundPhysicsList* mpSoundList = nullptr;
    std::unique_ptr<ContactSound[]> mSoundPlayers;
    SoundFilter mpSoundFilter;
};

} // namespace nPhysics
