#include "engine/ai/fsm/ai_fsm_resource.h"

#include <cstring>
#include <utility>
#include <vector>

#include "engine/ai/system/ai_enum.h"
#include "engine/core/property/property_list.h"

KX_DTI_DEFINE(cAIFSMLink, cAIResource, 0, 0)
KX_DTI_DEFINE(cAIFSMNodeProcess, cAIUserProcessReference, 0, 0)
KX_DTI_DEFINE(cAIFSMNode, cAIResource, 0, 0)
KX_DTI_DEFINE(cAIFSMCluster, cAIResource, 0, 0)
KX_DTI_DEFINE(rAIFSM, cResource, 0, 0)
KX_DTI_DEFINE(rAIFSMList, cResource, 0, 0)
KX_DTI_DEFINE_RECORD(rAIFSMList::Info, "rAIFSMList::Info", KxObject, 0, 0, KxDTIFor<rAIFSMList::Info>)

using P = KxProperty;

// ------------------------------------------------------------------ link

void cAIFSMLink::registerProperties(KxPropertyList* list)
{
    cAIResource::registerProperties(list);
    list->addProperty(P::member<P::TYPE_U32>(this, "mDestinationNodeId", mDestinationNodeId));
    list->addProperty(P::member<P::TYPE_BOOL>(this, "mExistCondition", mExistCondition));
    list->addProperty(P::member<P::TYPE_U32>(this, "mConditionId", mConditionId));
}

bool cAIFSMLink::copyFrom(const cAIFSMLink& source)
{
    mDestinationNodeId = source.mDestinationNodeId;
    mExistCondition = source.mExistCondition;
    mConditionId = source.mConditionId;
    return true;
}

// ------------------------------------------------------------------ node process

cAIFSMNodeProcess::cAIFSMNodeProcess(const char* containerName)
{
    mContainerName = containerName;
    mCategoryName = "cAIFSMProcessContainer";
}

void cAIFSMNodeProcess::registerProperties(KxPropertyList* list)
{
    cAIUserProcessReference::registerProperties(list);
    list->addProperty(P::accessor<P::TYPE_CLASSREF, &cAIFSMNodeProcess::getParameter, &cAIFSMNodeProcess::setParameter>(
        this, "mpParameter"));
}

bool cAIFSMNodeProcess::copyFrom(const cAIFSMNodeProcess& source)
{
    mContainerName = source.mContainerName;
    mpParameter.reset();
    cAICopiableParameter* from = source.mpParameter.get();
    if (!from)
        return true;
    KxObject* made = from->getDTI()->createInstance();
    if (!made)
        return false;
    mpParameter.set(made);
    if (!mpParameter)
        return false;
    mpParameter->copyFrom(*from);
    return true;
}

// ------------------------------------------------------------------ node

void cAIFSMNode::registerProperties(KxPropertyList* list)
{
    cAIResource::registerProperties(list);
    list->addProperty(P::member<P::TYPE_U32>(this, "mId", mId));
    list->addProperty(P::member<P::TYPE_U32>(this, "mUniqueId", mUniqueId));
    list->addProperty(P::member<P::TYPE_U32>(this, "mOwnerId", mOwnerId));
    list->addProperty(
        P::accessor<P::TYPE_CLASSREF, &cAIFSMNode::getSubCluster, &cAIFSMNode::setSubCluster>(this, "mpSubCluster"));
    list->addProperty(
        P::accessor<P::TYPE_CLASSREF, &cAIFSMNode::getLinkObject, &cAIFSMNode::setLinkObject, &cAIFSMNode::getLinkCount,
                    &cAIFSMNode::resizeLinks>(this, "mpLinkList", KX_PROP_ARRAY));
    list->addProperty(
        P::accessor<P::TYPE_CLASSREF, &cAIFSMNode::getProcessObject, &cAIFSMNode::setProcessObject,
                    &cAIFSMNode::getProcessCount, &cAIFSMNode::resizeProcesses>(this, "mpProcessList", KX_PROP_ARRAY));
    list->addProperty(P::member<P::TYPE_U32>(this, "mUIPos", mUIPos));
    list->addProperty(P::member<P::TYPE_U8>(this, "mColorType", mColorType));
    list->addProperty(P::member<P::TYPE_U32>(this, "mSetting", mSetting));
    list->addProperty(P::member<P::TYPE_U32>(this, "mUserAttribute", mUserAttribute));
    list->addProperty(
        P::member<P::TYPE_BOOL>(this, "mExistConditionTrainsitionFromAll", mExistConditionTrainsitionFromAll));
    list->addProperty(P::member<P::TYPE_U32>(this, "mConditionTrainsitionFromAllId", mConditionTrainsitionFromAllId));
}

KxObject* cAIFSMNode::getSubCluster()
{
    return mpSubCluster.get();
}

void cAIFSMNode::resolve()
{
    for (uint32_t i = 0; i < getProcessNum(); ++i) {
        cAIFSMNodeProcess* process = getProcess(i);
        if (!process)
            continue;
        if (cAIUserProcessContainer* container = process->findContainer()) {
            process->mpUpdateProcess = container->findProcess("update");
            process->mpStateProcess = container->findProcess("state");
            process->mpExitProcess = container->findProcess("exit");
            process->mpStatusChangeProcess = container->findProcess("statuschange");
            process->mpExportProcess = container->findProcess("export");
            process->mpImportProcess = container->findProcess("import");
        }
        // Enumeration values among the parameter's own fields.
        if (cAICopiableParameter* parameter = process->mpParameter.get()) {
            KxPropertyList list;
            parameter->registerProperties(&list);
            for (KxProperty* p = list.getTail(); p; p = p->mpPrev) {
                if (p->mType != P::TYPE_CLASS && p->mType != P::TYPE_CLASSREF)
                    continue;
                KxObject* object = p->getData();
                if (object && object->getDTI()->getID() == nAI::EnumProp::DTI().getID())
                    static_cast<nAI::EnumProp*>(object)->resolve();
            }
        }
    }
    if (mpSubCluster)
        mpSubCluster->resolve();
}

bool cAIFSMNode::copyFrom(const cAIFSMNode& source)
{
    mId = source.mId;
    mUniqueId = source.mUniqueId;
    mOwnerId = source.mOwnerId;
    mLinkList.clear();
    mpSubCluster.reset();
    mProcessList.clear();
    if (!mLinkList.resize(source.getLinkNum()))
        return false;
    for (uint32_t i = 0; i < source.getLinkNum(); ++i) {
        if (!source.getLink(i))
            continue;
        auto* link = new cAIFSMLink;
        if (!link)
            return false;
        mLinkList.set(i, link);
        link->copyFrom(*source.getLink(i));
    }
    if (source.mpSubCluster) {
        auto* cluster = new cAIFSMCluster;
        if (!cluster)
            return false;
        mpSubCluster.set(cluster);
        if (!cluster->copyFrom(*source.mpSubCluster.get()))
            return false;
    }
    if (!mProcessList.resize(source.getProcessNum()))
        return false;
    for (uint32_t i = 0; i < source.getProcessNum(); ++i) {
        if (!source.getProcess(i))
            continue;
        auto* process = new cAIFSMNodeProcess;
        if (!process)
            return false;
        mProcessList.set(i, process);
        if (!process->copyFrom(*source.getProcess(i)))
            return false;
    }
    mSetting = source.mSetting;
    mUserAttribute = source.mUserAttribute;
    mUIPos = source.mUIPos;
    mExistConditionTrainsitionFromAll = source.mExistConditionTrainsitionFromAll;
    mConditionTrainsitionFromAllId = source.mConditionTrainsitionFromAllId;
    return true;
}

// ------------------------------------------------------------------ cluster

void cAIFSMCluster::registerProperties(KxPropertyList* list)
{
    cAIResource::registerProperties(list);
    list->addProperty(P::member<P::TYPE_U32>(this, "mId", mId));
    list->addProperty(P::member<P::TYPE_U32>(this, "mOwnerNodeUniqueId", mOwnerNodeUniqueId));
    list->addProperty(P::member<P::TYPE_U32>(this, "mInitialStateId", mInitialStateId));
    list->addProperty(
        P::accessor<P::TYPE_CLASSREF, &cAIFSMCluster::getNodeObject, &cAIFSMCluster::setNodeObject,
                    &cAIFSMCluster::getNodeCount, &cAIFSMCluster::resizeNodes>(this, "mpNodeList", KX_PROP_ARRAY));
}

void cAIFSMCluster::resolve()
{
    for (uint32_t i = 0; i < getNodeNum(); ++i)
        if (cAIFSMNode* node = getNode(i))
            node->resolve();
}

bool cAIFSMCluster::copyFrom(const cAIFSMCluster& source)
{
    mId = source.mId;
    mInitialStateId = source.mInitialStateId;
    if (!mNodeList.resize(source.getNodeNum()))
        return false;
    for (uint32_t i = 0; i < source.getNodeNum(); ++i) {
        if (!source.getNode(i))
            continue;
        auto* node = new cAIFSMNode;
        if (!node)
            return false;
        mNodeList.set(i, node);
        if (!node->copyFrom(*source.getNode(i)))
            return false;
    }
    return true;
}

cAIFSMNode* cAIFSMCluster::findNode(uint32_t id) const
{
    for (uint32_t i = 0; i < getNodeNum(); ++i)
        if (cAIFSMNode* node = getNode(i); node && node->mId == id)
            return node;
    return nullptr;
}

uint32_t cAIFSMCluster::countNodeSetting(uint32_t mask) const
{
    uint32_t n = 0;
    for (uint32_t i = 0; i < getNodeNum(); ++i)
        if (const cAIFSMNode* node = getNode(i); node && (node->mSetting & mask) != 0)
            ++n;
    return n;
}

// ------------------------------------------------------------------ script

rAIFSM::rAIFSM()
{
    setAttr(18);
}

rAIFSM::~rAIFSM()
{
    unload();
}

void rAIFSM::registerProperties(KxPropertyList* list)
{
    cResource::registerProperties(list);
    list->addProperty(P::member<P::TYPE_STRING>(this, "mOwnerObjectName", mOwnerObjectName));
    list->addProperty(P::accessor<P::TYPE_CLASSREF, &rAIFSM::getRoot, &rAIFSM::setRoot>(this, "mpRootCluster"));
    list->addProperty(
        P::accessor<P::TYPE_CLASSREF, &rAIFSM::getConditionTree, &rAIFSM::setConditionTree>(this, "mpConditionTree"));
    list->addProperty(P::member<P::TYPE_U32>(this, "mFSMAttribute", mFSMAttribute));
}

bool rAIFSM::load(KxStream* stream)
{
    if (!nAI::loadOwnedTree(stream, kFormat, this, [](KxObject* root) { static_cast<rAIFSM*>(root)->unload(); }))
        return false;
    resolve();
    return true;
}

void rAIFSM::unload()
{
    mpRootCluster.reset();
    mpConditionTree.reset();
}

void rAIFSM::resolve()
{
    if (mpRootCluster)
        mpRootCluster->resolve();
}

uint32_t rAIFSM::collectClusters(KxArray* outClusters) const
{
    if (!mpRootCluster)
        return 0;
    // Depth-first pre-order without recursion: the tree is at most the
    // load's nesting cap deep, but scripts built in code are not.
    uint32_t depth = 0;
    std::vector<std::pair<cAIFSMCluster*, uint32_t>> stack{{mpRootCluster.get(), 1}};
    while (!stack.empty()) {
        auto [cluster, level] = stack.back();
        stack.pop_back();
        if (outClusters)
            outClusters->push(cluster);
        depth = level > depth ? level : depth;
        for (uint32_t i = cluster->getNodeNum(); i-- > 0;)
            if (cAIFSMNode* node = cluster->getNode(i); node && node->mpSubCluster)
                stack.emplace_back(node->mpSubCluster.get(), level + 1);
    }
    return depth;
}

const char* rAIFSM::getFileName() const
{
    const char* path = getPath();
    const char* slash = std::strrchr(path, '\\');
    return slash ? slash + 1 : path;
}

// ------------------------------------------------------------------ list

void rAIFSMList::Info::registerProperties(KxPropertyList* list)
{
    KxObject::registerProperties(list);
    list->addProperty(P::member<P::TYPE_STRING>(this, "mName", mName));
    list->addProperty(P::member<P::TYPE_U32>(this, "mAttribute", mAttribute));
    list->addProperty(P::accessor<P::TYPE_CLASSREF, &Info::getFSM, &Info::setFSM>(this, "mpFSM"));
}

rAIFSMList::rAIFSMList()
{
    setAttr(18);
}

rAIFSMList::~rAIFSMList()
{
    mInfoList.clear();
}

void rAIFSMList::registerProperties(KxPropertyList* list)
{
    cResource::registerProperties(list);
    list->addProperty(
        P::accessor<P::TYPE_CLASSREF, &rAIFSMList::getInfoObject, &rAIFSMList::setInfoObject, &rAIFSMList::getInfoCount,
                    &rAIFSMList::resizeInfos>(this, "mpInfoList", KX_PROP_SCENE | KX_PROP_ARRAY));
}

bool rAIFSMList::load(KxStream* stream)
{
    if (!nAI::loadOwnedTree(stream, kFormat, this, [](KxObject* root) { static_cast<rAIFSMList*>(root)->unload(); }))
        return false;
    resolve();
    return true;
}

void rAIFSMList::resolve()
{
    for (uint32_t i = 0; i < getInfoNum(); ++i)
        if (Info* info = getInfo(i); info && info->mpFSM)
            info->mpFSM->resolve();
}
