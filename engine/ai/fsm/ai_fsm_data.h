#pragma once
#include <cstdint>

#include "engine/ai/fsm/ai_owned_tree.h"

// Snapshot records of an interpreter (free variables, per core a resource
// id, per level an id, a next id and a status, per cluster a
// transition-once log). Reflected for serialisation; nothing fills them yet.
class cAIFSMData : public cAIObject {
    KX_DTI_DECLARE(cAIFSMData)

public:
    class Cluster : public KxObject {
        KX_DTI_DECLARE(Cluster)

    public:
        void registerProperties(KxPropertyList* list) override;

        uint32_t mId = 0;
        uint32_t mNextId = 0;
        uint32_t mStatus = 0;
    };

    class ClusterLog : public KxObject {
        KX_DTI_DECLARE(ClusterLog)

    public:
        ClusterLog() = default;
        ~ClusterLog() override { resizeStates(0); }
        ClusterLog(const ClusterLog&) = delete;
        ClusterLog& operator=(const ClusterLog&) = delete;

        void registerProperties(KxPropertyList* list) override;
        uint32_t getState(uint32_t i) { return i < mStateNum ? mpStates[i] : 0; }
        void setState(uint32_t value, uint32_t i)
        {
            if (i < mStateNum)
                mpStates[i] = value;
        }
        uint32_t getStateNum() { return mStateNum; }
        // Frees the list and holds n zero entries (none past the object
        // table or when they cannot be had).
        void resizeStates(uint32_t n);

        uint32_t mClusterId = 0;

    private:
        uint32_t mStateNum = 0;
        uint32_t* mpStates = nullptr;
    };

    class Core : public KxObject {
        KX_DTI_DECLARE(Core)

    public:
        void registerProperties(KxPropertyList* list) override;

        uint64_t mResourceId = 0;
        int32_t mIFree[8] = {};
        float mFFree[8] = {};
        nAI::OwnedArray<Cluster> mpCluster;
        nAI::OwnedArray<ClusterLog> mpClusterLog;

    private:
        KxObject* getCluster(uint32_t i) { return mpCluster.get(i); }
        void setCluster(KxObject* object, uint32_t i) { mpCluster.set(i, object); }
        uint32_t getClusterNum() { return mpCluster.getNum(); }
        void resizeClusters(uint32_t n) { mpCluster.resize(n); }
        KxObject* getLog(uint32_t i) { return mpClusterLog.get(i); }
        void setLog(KxObject* object, uint32_t i) { mpClusterLog.set(i, object); }
        uint32_t getLogNum() { return mpClusterLog.getNum(); }
        void resizeLogs(uint32_t n) { mpClusterLog.resize(n); }
    };

    void registerProperties(KxPropertyList* list) override;

    int32_t mIFree[8] = {};
    float mFFree[8] = {};
    nAI::OwnedArray<Core> mpCore;

private:
    KxObject* getCore(uint32_t i) { return mpCore.get(i); }
    void setCore(KxObject* object, uint32_t i) { mpCore.set(i, object); }
    uint32_t getCoreNum() { return mpCore.getNum(); }
    void resizeCores(uint32_t n) { mpCore.resize(n); }
};
