#pragma once
#include <cstdint>

#include "engine/ai/fsm/ai_condition_tree_resource.h"
#include "engine/ai/fsm/ai_owned_tree.h"
#include "engine/ai/fsm/ai_user_process.h"
#include "engine/core/base/array.h"
#include "engine/framework/resource.h"

class cAIFSMCluster;

// An outgoing link of a state node, guarded by a condition tree.
class cAIFSMLink : public cAIResource {
    KX_DTI_DECLARE(cAIFSMLink)

public:
    void registerProperties(KxPropertyList* list) override;
    virtual bool copyFrom(const cAIFSMLink& source);

    uint32_t mDestinationNodeId = 0;
    bool mExistCondition = false;
    uint32_t mConditionId = 0;
};

// A node process: a named container whose processes run for the node, with
// the parameter object they receive. Owns the parameter.
class cAIFSMNodeProcess : public cAIUserProcessReference {
    KX_DTI_DECLARE(cAIFSMNodeProcess)

public:
    explicit cAIFSMNodeProcess(const char* containerName = nullptr);

    void registerProperties(KxPropertyList* list) override;
    virtual bool copyFrom(const cAIFSMNodeProcess& source);

    nAI::OwnedPtr<cAICopiableParameter> mpParameter;
    cAIUserProcess* mpUpdateProcess = nullptr;
    cAIUserProcess* mpStateProcess = nullptr;
    cAIUserProcess* mpExitProcess = nullptr;
    cAIUserProcess* mpStatusChangeProcess = nullptr;
    cAIUserProcess* mpExportProcess = nullptr;
    cAIUserProcess* mpImportProcess = nullptr;

private:
    KxObject* getParameter() { return mpParameter.get(); }
    void setParameter(KxObject* object) { mpParameter.set(object); }
};

// A state node: links, node processes and an optional sub-cluster.
class cAIFSMNode : public cAIResource {
    KX_DTI_DECLARE(cAIFSMNode)

public:
    // Bits of mSetting.
    enum Setting : uint32_t {
        SETTING_LATE_LINK_TEST = 1,
        SETTING_REPEAT = 2,
        SETTING_REPEAT_ON_TRANSITION = 4,
        SETTING_TRANSITION_ONCE = 8,
    };

    void registerProperties(KxPropertyList* list) override;
    // Resolves the node processes (and the sub-cluster's) against the
    // containers registered now.
    virtual void resolve();
    virtual bool copyFrom(const cAIFSMNode& source);

    cAIFSMLink* getLink(uint32_t i) const { return mLinkList.get(i); }
    uint32_t getLinkNum() const { return mLinkList.getNum(); }
    cAIFSMNodeProcess* getProcess(uint32_t i) const { return mProcessList.get(i); }
    uint32_t getProcessNum() const { return mProcessList.getNum(); }
    nAI::OwnedArray<cAIFSMLink>& links() { return mLinkList; }
    nAI::OwnedArray<cAIFSMNodeProcess>& processes() { return mProcessList; }

    uint32_t mId = 0;
    uint32_t mUniqueId = 0;
    uint32_t mOwnerId = 0;
    nAI::OwnedPtr<cAIFSMCluster> mpSubCluster;
    uint32_t mSetting = SETTING_LATE_LINK_TEST;
    uint32_t mUserAttribute = 0;
    uint32_t mUIPos = 0;
    uint8_t mColorType = 0;
    bool mExistConditionTrainsitionFromAll = false;
    uint32_t mConditionTrainsitionFromAllId = 0;

private:
    KxObject* getSubCluster();
    void setSubCluster(KxObject* object) { mpSubCluster.set(object); }
    KxObject* getLinkObject(uint32_t i) { return mLinkList.get(i); }
    void setLinkObject(KxObject* object, uint32_t i) { mLinkList.set(i, object); }
    uint32_t getLinkCount() { return mLinkList.getNum(); }
    void resizeLinks(uint32_t n) { mLinkList.resize(n); }
    KxObject* getProcessObject(uint32_t i) { return mProcessList.get(i); }
    void setProcessObject(KxObject* object, uint32_t i) { mProcessList.set(i, object); }
    uint32_t getProcessCount() { return mProcessList.getNum(); }
    void resizeProcesses(uint32_t n) { mProcessList.resize(n); }

    nAI::OwnedArray<cAIFSMLink> mLinkList;
    nAI::OwnedArray<cAIFSMNodeProcess> mProcessList;
};

// A set of state nodes with one initial node.
class cAIFSMCluster : public cAIResource {
    KX_DTI_DECLARE(cAIFSMCluster)

public:
    void registerProperties(KxPropertyList* list) override;
    virtual void resolve();
    virtual bool copyFrom(const cAIFSMCluster& source);

    // The first node with that id; null when none.
    cAIFSMNode* findNode(uint32_t id) const;
    cAIFSMNode* getNode(uint32_t i) const { return mNodeList.get(i); }
    uint32_t getNodeNum() const { return mNodeList.getNum(); }
    // Nodes whose setting has any bit of mask.
    uint32_t countNodeSetting(uint32_t mask) const;
    nAI::OwnedArray<cAIFSMNode>& nodes() { return mNodeList; }

    uint32_t mId = 0;
    uint32_t mOwnerNodeUniqueId = 0;
    uint32_t mInitialStateId = 0xFFFFFFFF;

private:
    KxObject* getNodeObject(uint32_t i) { return mNodeList.get(i); }
    void setNodeObject(KxObject* object, uint32_t i) { mNodeList.set(i, object); }
    uint32_t getNodeCount() { return mNodeList.getNum(); }
    void resizeNodes(uint32_t n) { mNodeList.resize(n); }

    nAI::OwnedArray<cAIFSMNode> mNodeList;
};

// The "fsm" state-machine script: a tree of clusters and the condition
// trees its links test. Immutable while interpreters run it, apart from the
// process pointers resolved at load.
class rAIFSM : public cResource {
    KX_DTI_DECLARE(rAIFSM)

public:
    static constexpr uint32_t kFormat = 2;
    // mFSMAttribute bit: keep transition-once logs per cluster.
    static constexpr uint32_t kAttrTransitionOnceLog = 2;

    rAIFSM();
    ~rAIFSM() override;

    void registerProperties(KxPropertyList* list) override;
    const char* getExtension() override { return "fsm"; }
    // Reads the file and resolves the node processes; false for a file that
    // cannot be read or whose objects are shared or nested past the cap.
    bool load(KxStream* stream) override;
    bool save(KxStream*) override { return false; }
    void unload() override;
    virtual void resolve();

    // Appends every cluster to outClusters (when given) in depth-first
    // pre-order; returns the nesting depth (0 without a root).
    uint32_t collectClusters(KxArray* outClusters) const;
    // The path after its last backslash.
    const char* getFileName() const;

    KxString mOwnerObjectName;
    nAI::OwnedPtr<cAIFSMCluster> mpRootCluster;
    nAI::OwnedPtr<rAIConditionTree> mpConditionTree;
    uint32_t mFSMAttribute = 0;

private:
    KxObject* getRoot() { return mpRootCluster.get(); }
    void setRoot(KxObject* object) { mpRootCluster.set(object); }
    KxObject* getConditionTree() { return mpConditionTree.get(); }
    void setConditionTree(KxObject* object) { mpConditionTree.set(object); }
};

// The "fsl" script list: complete scripts under names.
class rAIFSMList : public cResource {
    KX_DTI_DECLARE(rAIFSMList)

public:
    static constexpr uint32_t kFormat = 1;

    class Info : public KxObject {
        KX_DTI_DECLARE(Info)

    public:
        void registerProperties(KxPropertyList* list) override;

        KxString mName;
        uint32_t mAttribute = 0;
        nAI::OwnedPtr<rAIFSM> mpFSM;

    private:
        KxObject* getFSM() { return mpFSM.get(); }
        void setFSM(KxObject* object) { mpFSM.set(object); }
    };

    rAIFSMList();
    ~rAIFSMList() override;

    void registerProperties(KxPropertyList* list) override;
    const char* getExtension() override { return "fsl"; }
    bool load(KxStream* stream) override;
    bool save(KxStream*) override { return false; }
    void unload() override { mInfoList.clear(); }
    virtual void resolve();

    Info* getInfo(uint32_t i) const { return mInfoList.get(i); }
    uint32_t getInfoNum() const { return mInfoList.getNum(); }
    nAI::OwnedArray<Info>& infos() { return mInfoList; }

private:
    KxObject* getInfoObject(uint32_t i) { return mInfoList.get(i); }
    void setInfoObject(KxObject* object, uint32_t i) { mInfoList.set(i, object); }
    uint32_t getInfoCount() { return mInfoList.getNum(); }
    void resizeInfos(uint32_t n) { mInfoList.resize(n); }

    nAI::OwnedArray<Info> mInfoList;
};
