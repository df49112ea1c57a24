#pragma once
#include <cstdint>

#include "engine/ai/fsm/ai_owned_tree.h"
#include "engine/ai/subsystem/ai_component_controller.h"
#include "engine/ai/subsystem/ai_subsystem_component.h"

namespace nAISubsystem {

class cAIHierarchicalPlanningController;
class cAIQueueCommand;
class cAIQueueCommandController;
class cAIMsgQueueCommand;

// One subgoal a level of a planning controller may take up. Owned by its
// level record.
class cAISubgoalInfo : public cAIObject {
    KX_DTI_DECLARE(cAISubgoalInfo)

public:
    virtual bool isAvailable(cAIHierarchicalPlanningController* /*controller*/) { return false; }
    virtual cAIObject* query() { return nullptr; }
    // Queues the subgoal's command on the level below; true when it did.
    virtual bool apply(cAIHierarchicalPlanningController* /*controller*/) { return false; }

    int32_t mSubgoalPriority = 0;
    bool mbSubgoalEnable = true;
};

// Breaks a goal into subgoals over a stack of levels, each a queue-command
// controller with its subgoal infos. A subgoal that applies queues a
// command on the level below and the planner descends; a level whose work
// is done ascends again. Owns its levels, their controllers and subgoal
// infos, and its filter chain.
class cAIHierarchicalPlanningController : public cAISubsystemComponent {
    KX_DTI_DECLARE(cAIHierarchicalPlanningController)

public:
    // One level: its controller and its subgoals.
    class HierarchyInfo : public cAIObject {
        KX_DTI_DECLARE(HierarchyInfo)

    public:
        ~HierarchyInfo() override;
        void registerProperties(KxPropertyList* list) override;
        // Deletes the previous controller.
        void setController(cAIQueueCommandController* controller);
        // Deletes the present infos and makes room for n (all null).
        bool resizeSubgoalInfoList(uint32_t n) { return mSubgoalInfoList.resize(n); }
        void setSubgoalInfo(uint32_t i, cAISubgoalInfo* info) { mSubgoalInfoList.set(i, info); }
        cAISubgoalInfo* getSubgoalInfo(uint32_t i) const { return mSubgoalInfoList.get(i); }
        uint32_t getSubgoalInfoNum() const { return mSubgoalInfoList.getNum(); }

        cAIQueueCommandController* mpController = nullptr;

    private:
        KxObject* getControllerObject();
        void setControllerObject(cAIQueueCommandController* controller) { setController(controller); }
        KxObject* getSubgoalObject(uint32_t i) { return getSubgoalInfo(i); }
        void setSubgoalObject(cAISubgoalInfo* info, uint32_t i) { setSubgoalInfo(i, info); }
        uint32_t getSubgoalCount() { return getSubgoalInfoNum(); }
        void resizeSubgoals(uint32_t n) { resizeSubgoalInfoList(n); }

        nAI::OwnedArray<cAISubgoalInfo> mSubgoalInfoList;
    };

    // What the filter chain fills in.
    class SubgoalEvaluateInfo : public cAIObject {
        KX_DTI_DECLARE(SubgoalEvaluateInfo)

    public:
        cAISubgoalInfo* mpChosenSubgoal = nullptr;
    };

    explicit cAIHierarchicalPlanningController(uint32_t id = 0xFFFFFFFFu);
    ~cAIHierarchicalPlanningController() override;

    void registerProperties(KxPropertyList* list) override;
    void init() override;
    // Level 0 becomes pending and begins at the next step.
    void reset() override;
    void step() override;
    void postStep() override;
    void auxStep() override;

    // Builds n empty level records (the old ones deleted); false when the
    // storage cannot be had.
    bool setLevelNum(uint32_t n);
    // Installs controller (owned) as level i's and adopts it as a level of
    // the hierarchy; its parent becomes this planner.
    void setLevelController(uint32_t i, cAIQueueCommandController* controller);
    HierarchyInfo* getLevel(uint32_t i) const { return mQueueHierarchy.get(i); }
    uint32_t getLevelNum() const { return mQueueHierarchy.getNum(); }
    // Installs the filter chain (owned), deleting the old one.
    void setSubgoalEvaluatePipeline(cAISubsystemFilter* pipeline);

    cAIQueueCommandController* getCurrentLevelController() const;
    uint32_t getSubgoalInfoNum() const;
    cAISubgoalInfo* getSubgoalInfo(uint32_t j) const;
    cAIQueueCommand* createCommandBelow(uint32_t childId);
    // False at the last level (the caller keeps the command).
    bool enqueueBelow(cAIQueueCommand* command);
    // From level 0 down, the first level that has the child makes it.
    cAIQueueCommand* createCommandAnyLevel(uint32_t childId);

    // Handlers of the planner's listeners.
    bool enqueueAtTop(cAIMsgQueueCommand* message);
    void flushSafeLevels();
    // A subgoal of level controller ended: it ends its command and, when
    // its queue is empty, the planner ascends.
    void subgoalEnded(cAIQueueCommandController* controller, uint32_t result);
    // The level whose controller is controller, or -1.
    int32_t findLevelOf(const cAIQueueCommandController* controller) const;

    cAISubsystemFilter* mpSubgoalEvaluatePipeline = nullptr;
    bool mbSkipPlanning = false;
    cAISubsystemComponentControllerHierarchy mQueueController;

private:
    KxObject* getLevelObject(uint32_t i) { return getLevel(i); }
    uint32_t getLevelCount() { return getLevelNum(); }

    nAI::OwnedArray<HierarchyInfo> mQueueHierarchy;
};

// The movement form: its levels are movement-layer controllers, it hands
// out movement commands of any level and chooses subgoals by priority.
class cAIMovementPlanningController : public cAIHierarchicalPlanningController {
    KX_DTI_DECLARE(cAIMovementPlanningController)

public:
    // Chooses the enabled, available subgoal of the current level with the
    // highest priority. Only the first kCandidateNum in list order compete.
    class SubgoalFilter : public cAISubsystemFilter {
        KX_DTI_DECLARE(SubgoalFilter)

    public:
        static constexpr uint32_t kCandidateNum = 8;

        bool filter(cAIObject* info, cAIObject* context) override;

        cAISubgoalInfo* mpCandidates[kCandidateNum] = {};
    };

    explicit cAIMovementPlanningController(uint32_t id = 0xFFFFFFFFu);

    void init() override;

    uint32_t mMovementControllerID = 0xFFFFFFFFu;
    uint32_t mActionControllerID = 0xFFFFFFFFu;
};

} // namespace nAISubsystem
