#pragma once
#include <cfloat>
#include <cstdint>

#include "engine/ai/system/ai_service.h"
#include "engine/core/base/string.h"
#include "engine/core/object/critical_section.h"
#include "engine/math/vector.h"

class KxArray;
class KxGeometry;
class cAISvPathFinding;

// Temporary extra costs on the nodes of a path-finding service: per node
// and cost kind a counter that game code raises and that decays once the
// kind's life time runs out. Searches of cost-managed traces add the
// counters of the kinds they select. Created by the stage set-up through
// the AI system, which owns it.
//
// Threads: counters are raised from any thread and decayed by the AI step
// (as jobs on the workers): every change holds mCostLock, searches read
// counters atomically.
class cAISvPathCostManager : public cAIService {
    KX_DTI_DECLARE(cAISvPathCostManager)

public:
    // One cost kind.
    class CostInfo : public KxObject {
        KX_DTI_DECLARE(CostInfo)

    public:
        // Bit 0 of mAttribute: an expired counter drops to 0 at once.
        static constexpr uint32_t ATTRIBUTE_RESET = 0x1;

        void registerProperties(KxPropertyList* list) override;

        KxString mName;
        float mCost = 0.0f;
        float mLifeTime = 0.0f;
        int32_t mMaxCount = INT32_MAX;
        uint32_t mAttribute = 0;
    };

    class CostInfoCounter : public KxObject {
        KX_DTI_DECLARE(CostInfoCounter)

    public:
        int32_t mCounter = 0;
        float mTimeLeft = 0.0f;
    };

    // The counters of one node, one per kind.
    class NodeCostInfo : public KxObject {
        KX_DTI_DECLARE(NodeCostInfo)

    public:
        NodeCostInfo() = default;
        ~NodeCostInfo() override;
        NodeCostInfo(const NodeCostInfo&) = delete;
        NodeCostInfo& operator=(const NodeCostInfo&) = delete;

        // n zeroed counters; false (none) when they cannot be had.
        bool setCounterCount(uint32_t n);

        uint32_t mIndex = 0;
        CostInfoCounter* mpCounterList = nullptr;
        uint32_t mCounterListLength = 0;
    };

    // The node range of one decay job.
    class NodeCostJobInfo : public KxObject {
        KX_DTI_DECLARE(NodeCostJobInfo)

    public:
        void registerProperties(KxPropertyList* list) override;

        uint32_t mIndex = 0;
        uint32_t mCount = 0;
    };

    cAISvPathCostManager();
    ~cAISvPathCostManager() override;
    cAISvPathCostManager(const cAISvPathCostManager&) = delete;
    cAISvPathCostManager& operator=(const cAISvPathCostManager&) = delete;

    void registerProperties(KxPropertyList* list) override;
    // The per-frame decay.
    void update() override;
    virtual bool setup();
    // The node under a position; -1 for none.
    virtual int32_t getNodeIndexAt(const KxVector3* pos);
    virtual void gatherNodesInShape(KxArray* out, const KxGeometry* shape, bool precise);

    bool setCostInfoCount(uint32_t n);
    bool setCostInfo(uint32_t i, const char* name, float cost, float lifeTime, int32_t maxCount, uint32_t attribute);
    bool setupNodeCosts(uint32_t n);
    void releaseNodeCosts();
    bool setJobInfoCount(uint32_t n);
    bool addCost(uint32_t node, uint32_t kind);
    bool addCostAt(const KxVector3* pos, uint32_t kind);
    float getNodeCost(uint32_t node, uint32_t kind) const;
    float clampNodeCost(float x) const { return x >= mMaxNodeCost ? mMaxNodeCost : x; }
    void clearCost();
    // The decay of one job's node range.
    void updateJob(uint32_t job);

    uint32_t getCostInfoCount() const { return mCostInfoListLength; }
    const CostInfo* getCostInfo(uint32_t i) const { return i < mCostInfoListLength ? &mpCostInfoList[i] : nullptr; }
    uint32_t getNodeCount() const { return mNodeCostInfoListLength; }
    const NodeCostInfo* getNode(uint32_t i) const { return i < mNodeCostInfoListLength ? &mpNodeCostInfo[i] : nullptr; }
    uint32_t getJobCount() const { return mNodeCostJobInfoListLength; }
    const NodeCostJobInfo* getJob(uint32_t i) const
    {
        return i < mNodeCostJobInfoListLength ? &mpNodeCostJobInfoList[i] : nullptr;
    }
    // A counter's value as a search reads it.
    int32_t getCounter(uint32_t node, uint32_t kind) const;
    float getTimeLeft(uint32_t node, uint32_t kind) const;

    float mMaxNodeCost = FLT_MAX;
    bool mIsParallelUpdate = true;

protected:
    // Decays the counters of one node with the frame's delta time.
    void decayNode(NodeCostInfo& node, float dt);
    static float deltaTime();

    NodeCostInfo* mpNodeCostInfo = nullptr;
    uint32_t mNodeCostInfoListLength = 0;
    CostInfo* mpCostInfoList = nullptr;
    uint32_t mCostInfoListLength = 0;
    NodeCostJobInfo* mpNodeCostJobInfoList = nullptr;
    uint32_t mNodeCostJobInfoListLength = 0;
    // Held while a counter changes.
    KxCriticalSection mCostLock;

private:
    void clearCostEvent() { clearCost(); }
    KxObject* getCostInfoObject(uint32_t i) { return i < mCostInfoListLength ? &mpCostInfoList[i] : nullptr; }
    uint32_t getCostInfoObjectCount() { return mCostInfoListLength; }
    KxObject* getJobObject(uint32_t i) { return i < mNodeCostJobInfoListLength ? &mpNodeCostJobInfoList[i] : nullptr; }
    uint32_t getJobObjectCount() { return mNodeCostJobInfoListLength; }
    void setListObject(KxObject*, uint32_t) {}
    void resizeList(uint32_t) {}
};

// The cost manager of one navigation path-finding service.
class cAISvNavMeshCostManager : public cAISvPathCostManager {
    KX_DTI_DECLARE(cAISvNavMeshCostManager)

public:
    bool setup() override;
    int32_t getNodeIndexAt(const KxVector3* pos) override;
    void gatherNodesInShape(KxArray* out, const KxGeometry* shape, bool precise) override;

    // Not owned; the first path-finding service when not set.
    cAISvPathFinding* mpService = nullptr;
};
