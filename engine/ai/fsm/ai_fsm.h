#pragma once
#include <cstdint>

#include "engine/ai/fsm/ai_condition_tree.h"
#include "engine/ai/fsm/ai_fsm_resource.h"
#include "engine/ai/fsm/ai_user_process.h"

// The state-machine interpreter: one or more cores, each running one
// script as a stack of cluster levels, stepped once a frame by its owner.
// Node processes run on mpOwner. Lists itself with the FSM service (when it
// exists) for its whole life.
class cAIFSM : public cAIObject {
    KX_DTI_DECLARE(cAIFSM)

public:
    // Bits of mStatus.
    static constexpr uint32_t kStatusWaiting = 1;
    static constexpr uint32_t kStatusTimedOut = 2;

    // One script run: its levels, transition-once logs and evaluator.
    class Core : public KxObject {
        KX_DTI_DECLARE(Core)

    public:
        class ClusterWork;

        // One cluster level.
        class ClusterDriveInfo : public cAIObject {
            KX_DTI_DECLARE(ClusterDriveInfo)

        public:
            // Every member to its default but mIndex.
            void reset();

            cAIFSMCluster* mpCluster = nullptr;
            ClusterWork* mpClusterWork = nullptr;
            cAIFSMNode* mpCurrentNode = nullptr;
            cAIFSMNode* mpNextNode = nullptr;
            bool mIsTransition = false;
            bool mIsTransitionFromAll = false;
            bool mIsHold = false;
            bool mIsEnterRequest = false;
            bool mIsEntered = false;
            uint32_t mWaitMask = 0;
            float mWaitTimer = -1.0f;
            uint32_t mIndex = 0;
            uint32_t mProcessIndex = 0;
        };

        // The transition-once log of one cluster.
        class ClusterWork : public cAIObject {
            KX_DTI_DECLARE(ClusterWork)

        public:
            ClusterWork() = default;
            ~ClusterWork() override;
            ClusterWork(const ClusterWork&) = delete;
            ClusterWork& operator=(const ClusterWork&) = delete;

            void registerProperties(KxPropertyList* list) override;
            bool contains(uint32_t uniqueId) const;

            cAIFSMCluster* mpCluster = nullptr;
            uint32_t mTransitionOnceStateMax = 0;
            uint32_t mTransitionOnceStateNum = 0;
            uint32_t* mTransitionOnceStateList = nullptr;
        };

        // Parameter of a process that clears transition-once logs.
        class ClearTransitionFromAllOnceParam : public cAICopiableParameter {
            KX_DTI_DECLARE(ClearTransitionFromAllOnceParam)

        public:
            void registerProperties(KxPropertyList* list) override;
            void copyFrom(cAICopiableParameter& source) override;

            uint32_t mType = 0;
            uint32_t mStateID = 0;
        };

        enum ProcessKind { KIND_UPDATE, KIND_STATE, KIND_EXIT, KIND_STATUS_CHANGE, KIND_EXPORT, KIND_IMPORT };

        Core() = default;
        ~Core() override;
        Core(const Core&) = delete;
        Core& operator=(const Core&) = delete;

        void registerProperties(KxPropertyList* list) override;
        // Sizes the levels and logs for mpResource and binds the evaluator.
        void setup();
        // Stores the status; a change runs the "statuschange" processes.
        void setStatus(uint32_t value);
        uint32_t getStatus() const { return mStatus; }
        // Called by a process on the core it receives: holds the current
        // level in its node (with the interpreter's time-out).
        void beginWait();
        void endWait();
        bool pushCluster(cAIFSMCluster* cluster);
        bool testLinks(uint32_t level);
        cAIFSMNode* testNodeLinks(cAIFSMCluster* cluster, cAIFSMNode* node);
        void runExit(uint32_t level);
        void callProcesses(uint32_t level, ProcessKind kind);
        // The passes and the wait timer of one level in one step.
        void stepLevel(uint32_t level);

        ClusterDriveInfo* getDrive(uint32_t i) const { return i < mDriveCapacity ? &mpDriveList[i] : nullptr; }
        ClusterWork* getClusterWork(uint32_t i) const { return i < mClusterWorkNum ? &mpClusterWorkList[i] : nullptr; }
        ClusterWork* findClusterWork(const cAIFSMCluster* cluster) const;

        uint32_t mIndex = 0;
        rAIFSM* mpResource = nullptr;
        bool mIsForceEnter = true;
        bool mIsEntered = false;
        bool mIsImportRequest = false;
        uint32_t mDriveCapacity = 0;
        ClusterDriveInfo* mpDriveList = nullptr;
        uint32_t mDepth = 0;
        ClusterDriveInfo* mpCurrentDrive = nullptr;
        uint32_t mClusterWorkNum = 0;
        ClusterWork* mpClusterWorkList = nullptr;
        cAIFSM* mpFSM = nullptr;
        cAIConditionTree mConditionTree;
        cAIUserProcessFunction mpEntryHook = nullptr;
        uint32_t mStatus = 0;
        uint32_t mAttribute = 3;
        int32_t mIFree[8] = {};
        float mFFree[8] = {};

    private:
        bool holds(uint32_t conditionId);
        void freeDrives();
        void freeClusterWorks();
        KxObject* getClusterWorkObject(uint32_t i) { return getClusterWork(i); }
        uint32_t getClusterWorkCount() { return mClusterWorkNum; }
        void ignoreObject(KxObject*, uint32_t) {}
        void ignoreResize(uint32_t) {}
    };

    cAIFSM();
    ~cAIFSM() override;
    cAIFSM(const cAIFSM&) = delete;
    cAIFSM& operator=(const cAIFSM&) = delete;

    void registerProperties(KxPropertyList* list) override;
    // Restarts core index from its root cluster; an invalid index is ignored.
    virtual void resetCore(uint32_t index);
    virtual void resetAll();
    // The per-frame step of every core.
    virtual void update();
    virtual void preUpdateCore(Core*) {}
    virtual void postUpdateCore(Core*) {}

    // Replaces the cores by count new ones; false when they cannot be had.
    bool setCoreNum(uint32_t count);
    // Binds script (null allowed) to core index; false out of range.
    bool setResource(rAIFSM* script, uint32_t index);
    rAIFSM* getResource(uint32_t index) const;
    void setEntryHook(cAIUserProcessFunction hook, uint32_t index);
    Core* getCore(uint32_t i) const { return i < mCoreNum ? &mpCoreList[i] : nullptr; }
    uint32_t getCoreNum() const { return mCoreNum; }

    KxObject* mpOwner = nullptr;
    Core* mpCurrentCore = nullptr;
    float mWaitTimeout = -1.0f;
    uint32_t mStatus = 0;
    int32_t mIFree[8] = {};
    float mFFree[8] = {};

private:
    KxObject* getCoreObject(uint32_t i) { return getCore(i); }
    uint32_t getCoreCount() { return mCoreNum; }
    void ignoreObject(KxObject*, uint32_t) {}
    void ignoreResize(uint32_t) {}

    uint32_t mCoreNum = 0;
    Core* mpCoreList = nullptr;
};
