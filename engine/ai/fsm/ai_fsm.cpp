#include "engine/ai/fsm/ai_fsm.h"

#include <algorithm>

#include "engine/ai/fsm/ai_sv_fsm.h"
#include "engine/ai/system/ai_system.h"
#include "engine/core/base/array.h"
#include "engine/core/property/property_list.h"
#include "engine/framework/main_system.h"

KX_DTI_DEFINE(cAIFSM, cAIObject, 0, 0)
KX_DTI_DEFINE_RECORD(cAIFSM::Core, "cAIFSM::Core", KxObject, 0, 0, KxDTIFor<cAIFSM::Core>)
KX_DTI_DEFINE_RECORD(cAIFSM::Core::ClusterDriveInfo, "cAIFSM::Core::ClusterDriveInfo", cAIObject, 0, 0,
                     KxDTIFor<cAIFSM::Core::ClusterDriveInfo>)
KX_DTI_DEFINE_RECORD(cAIFSM::Core::ClusterWork, "cAIFSM::Core::ClusterWork", cAIObject, 0, 0,
                     KxDTIFor<cAIFSM::Core::ClusterWork>)
KX_DTI_DEFINE_RECORD(cAIFSM::Core::ClearTransitionFromAllOnceParam, "cAIFSM::Core::ClearTransitionFromAllOnceParam",
                     cAICopiableParameter, 0, 0, KxDTIFor<cAIFSM::Core::ClearTransitionFromAllOnceParam>)

using P = KxProperty;

namespace {

cAISvFSM* findFSMService()
{
    return sAI::mpInstance ? sAI::mpInstance->findService<cAISvFSM>() : nullptr;
}

cAIUserProcess* processOf(const cAIFSMNodeProcess& p, cAIFSM::Core::ProcessKind kind)
{
    switch (kind) {
        case cAIFSM::Core::KIND_UPDATE:
            return p.mpUpdateProcess;
        case cAIFSM::Core::KIND_STATE:
            return p.mpStateProcess;
        case cAIFSM::Core::KIND_EXIT:
            return p.mpExitProcess;
        case cAIFSM::Core::KIND_STATUS_CHANGE:
            return p.mpStatusChangeProcess;
        case cAIFSM::Core::KIND_EXPORT:
            return p.mpExportProcess;
        default:
            return p.mpImportProcess;
    }
}

} // namespace

// ------------------------------------------------------------------ level and log

void cAIFSM::Core::ClusterDriveInfo::reset()
{
    const uint32_t index = mIndex;
    *this = ClusterDriveInfo();
    mIndex = index;
}

cAIFSM::Core::ClusterWork::~ClusterWork()
{
    nAI::freeArray(DTI(), mTransitionOnceStateList);
    mTransitionOnceStateList = nullptr;
}

void cAIFSM::Core::ClusterWork::registerProperties(KxPropertyList* list)
{
    cAIObject::registerProperties(list);
    list->addProperty(P::initMember(this, P::TYPE_U32, "mTransitionOnceStateList", mTransitionOnceStateList,
                                    KX_PROP_ARRAY | KX_PROP_READONLY, mTransitionOnceStateMax));
    list->addProperty(
        P::member<P::TYPE_U32>(this, "mTransitionOnceStateNum", mTransitionOnceStateNum, KX_PROP_READONLY));
}

bool cAIFSM::Core::ClusterWork::contains(uint32_t uniqueId) const
{
    return std::find(mTransitionOnceStateList, mTransitionOnceStateList + mTransitionOnceStateNum, uniqueId) !=
           mTransitionOnceStateList + mTransitionOnceStateNum;
}

void cAIFSM::Core::ClearTransitionFromAllOnceParam::registerProperties(KxPropertyList* list)
{
    cAICopiableParameter::registerProperties(list);
    list->addProperty(P::member<P::TYPE_U32>(this, "mType", mType));
    list->addProperty(P::member<P::TYPE_U32>(this, "mStateID", mStateID, KX_PROP_READONLY));
}

void cAIFSM::Core::ClearTransitionFromAllOnceParam::copyFrom(cAICopiableParameter& source)
{
    if (!source.isKindOf(&DTI()))
        return;
    const auto& from = static_cast<const ClearTransitionFromAllOnceParam&>(source);
    mType = from.mType;
    mStateID = from.mStateID;
}

// ------------------------------------------------------------------ core

cAIFSM::Core::~Core()
{
    if (mpResource)
        mpResource->release();
    mpResource = nullptr;
    freeDrives();
    freeClusterWorks();
}

void cAIFSM::Core::registerProperties(KxPropertyList* list)
{
    KxObject::registerProperties(list);
    list->addProperty(KxProperty(this, "mpResource", "resource", &mpResource, 0, 0));
    list->addProperty(P::accessor<P::TYPE_U32, &Core::getStatus, &Core::setStatus>(this, "mStatus"));
    list->addProperty(P::member<P::TYPE_U32>(this, "mAttribute", mAttribute));
    list->addProperty(P::member<P::TYPE_S32>(this, "mIFree", mIFree));
    list->addProperty(P::member<P::TYPE_F32>(this, "mFFree", mFFree));
    list->addProperty(
        P::accessor<P::TYPE_CLASSREF, &Core::getClusterWorkObject, &Core::ignoreObject, &Core::getClusterWorkCount,
                    &Core::ignoreResize>(this, "mClusterWorkList", KX_PROP_ARRAY));
}

void cAIFSM::Core::freeDrives()
{
    nAI::deleteArray(DTI(), mpDriveList, mDriveCapacity);
    mDriveCapacity = 0;
    mDepth = 0;
    mpCurrentDrive = nullptr;
}

void cAIFSM::Core::freeClusterWorks()
{
    nAI::deleteArray(DTI(), mpClusterWorkList, mClusterWorkNum);
    mClusterWorkNum = 0;
}

void cAIFSM::Core::setup()
{
    KxArray clusters;
    if (mpResource) {
        const uint32_t depth = mpResource->collectClusters(&clusters);
        if (depth != mDriveCapacity) {
            freeDrives();
            mpDriveList = nAI::newArray<ClusterDriveInfo>(DTI(), depth);
            if (mpDriveList) {
                mDriveCapacity = depth;
                for (uint32_t i = 0; i < depth; ++i)
                    mpDriveList[i].mIndex = i;
            }
        }
    }
    mDepth = 0;
    mpCurrentDrive = nullptr;
    if (mpResource)
        mConditionTree.setResource(mpResource->mpConditionTree.get());
    freeClusterWorks();
    if (mpResource && (mpResource->mFSMAttribute & rAIFSM::kAttrTransitionOnceLog) && clusters.getLength() > 0) {
        const uint32_t n = clusters.getLength();
        mpClusterWorkList = nAI::newArray<ClusterWork>(DTI(), n);
        if (mpClusterWorkList) {
            mClusterWorkNum = n;
            for (uint32_t i = 0; i < n; ++i) {
                ClusterWork& work = mpClusterWorkList[i];
                work.mpCluster = static_cast<cAIFSMCluster*>(clusters.get(i));
                const uint32_t max = work.mpCluster->countNodeSetting(cAIFSMNode::SETTING_TRANSITION_ONCE);
                if (max == 0)
                    continue;
                work.mTransitionOnceStateList =
                    static_cast<uint32_t*>(nAI::allocArray(ClusterWork::DTI(), std::size_t(max) * sizeof(uint32_t)));
                if (work.mTransitionOnceStateList)
                    work.mTransitionOnceStateMax = max;
            }
        }
    }
    if (mpFSM)
        mConditionTree.setOwner(mpFSM->mpOwner);
}

cAIFSM::Core::ClusterWork* cAIFSM::Core::findClusterWork(const cAIFSMCluster* cluster) const
{
    for (uint32_t i = 0; i < mClusterWorkNum; ++i)
        if (mpClusterWorkList[i].mpCluster &&
            mpClusterWorkList[i].mpCluster->mOwnerNodeUniqueId == cluster->mOwnerNodeUniqueId)
            return &mpClusterWorkList[i];
    return nullptr;
}

bool cAIFSM::Core::pushCluster(cAIFSMCluster* cluster)
{
    if (!mpDriveList || mDepth >= mDriveCapacity || !cluster)
        return false;
    ClusterDriveInfo& level = mpDriveList[mDepth];
    level.reset();
    level.mpCluster = cluster;
    level.mpClusterWork = findClusterWork(cluster);
    level.mIsEnterRequest = true;
    level.mIsEntered = false;
    level.mpCurrentNode = cluster->findNode(cluster->mInitialStateId);
    ++mDepth;
    if (level.mpCurrentNode && level.mpCurrentNode->mpSubCluster)
        pushCluster(level.mpCurrentNode->mpSubCluster.get());
    return true;
}

bool cAIFSM::Core::holds(uint32_t conditionId)
{
    return mConditionTree.select(conditionId) && mConditionTree.getResult();
}

cAIFSMNode* cAIFSM::Core::testNodeLinks(cAIFSMCluster* cluster, cAIFSMNode* node)
{
    if (!cluster || !node)
        return nullptr;
    for (uint32_t i = 0; i < node->getLinkNum(); ++i) {
        const cAIFSMLink* link = node->getLink(i);
        if (link && link->mExistCondition && holds(link->mConditionId))
            return cluster->findNode(link->mDestinationNodeId);
    }
    return nullptr;
}

bool cAIFSM::Core::testLinks(uint32_t index)
{
    ClusterDriveInfo& level = mpDriveList[index];
    if (level.mWaitMask != 0)
        return false;
    level.mIsTransitionFromAll = false;
    cAIFSMNode* destination = nullptr;
    if ((mAttribute & 2) && level.mpCluster) {
        for (uint32_t i = 0; i < level.mpCluster->getNodeNum() && !destination; ++i) {
            cAIFSMNode* node = level.mpCluster->getNode(i);
            if (!node || node == level.mpCurrentNode || !node->mExistConditionTrainsitionFromAll)
                continue;
            if ((node->mSetting & cAIFSMNode::SETTING_TRANSITION_ONCE) && level.mpClusterWork &&
                level.mpClusterWork->contains(node->mUniqueId))
                continue;
            if (holds(node->mConditionTrainsitionFromAllId)) {
                destination = node;
                level.mIsTransitionFromAll = true;
            }
        }
    }
    if (!destination && (mAttribute & 1))
        destination = testNodeLinks(level.mpCluster, level.mpCurrentNode);
    if (!level.mIsHold) {
        if (destination) {
            level.mpNextNode = destination;
            level.mIsTransition = true;
        } else {
            level.mIsTransition = false;
        }
    }
    level.mIsHold = false;
    return level.mIsTransition;
}

void cAIFSM::Core::callProcesses(uint32_t index, ProcessKind kind)
{
    ClusterDriveInfo& level = mpDriveList[index];
    mpCurrentDrive = &level;
    cAIFSMNode* node = level.mpCurrentNode;
    if (!node)
        return;
    KxObject* owner = mpFSM ? mpFSM->mpOwner : nullptr;
    for (uint32_t k = 0; k < node->getProcessNum(); ++k) {
        level.mProcessIndex = k;
        const cAIFSMNodeProcess* process = node->getProcess(k);
        if (!process)
            continue;
        if (cAIUserProcess* user = processOf(*process, kind))
            user->run(owner, process->mpParameter.get(), this, true);
    }
}

void cAIFSM::Core::runExit(uint32_t index)
{
    for (uint32_t d = index; d < mDepth; ++d)
        if (mpDriveList[d].mIsEntered)
            callProcesses(d, KIND_EXIT);
}

void cAIFSM::Core::setStatus(uint32_t value)
{
    const uint32_t old = mStatus;
    mStatus = value;
    if (old == value)
        return;
    for (uint32_t d = 0; d < mDepth; ++d)
        callProcesses(d, KIND_STATUS_CHANGE);
}

void cAIFSM::Core::beginWait()
{
    if (!mpCurrentDrive)
        return;
    mpCurrentDrive->mWaitMask |= 1u << (mpCurrentDrive->mProcessIndex % 32);
    if (mpFSM) {
        mpCurrentDrive->mWaitTimer = mpFSM->mWaitTimeout;
        mpFSM->mStatus |= kStatusWaiting;
    }
}

void cAIFSM::Core::endWait()
{
    if (!mpCurrentDrive)
        return;
    mpCurrentDrive->mWaitMask &= ~(1u << (mpCurrentDrive->mProcessIndex % 32));
    if (mpCurrentDrive->mWaitMask == 0 && mpFSM)
        mpFSM->mStatus &= ~kStatusWaiting;
}

void cAIFSM::Core::stepLevel(uint32_t index)
{
    ClusterDriveInfo& level = mpDriveList[index];
    // A node asking to repeat its level does so at most once per node of
    // the cluster (plus one) in a step; the rest waits for the next frame.
    const uint32_t maxPasses = (level.mpCluster ? level.mpCluster->getNodeNum() : 0) + 1;
    for (uint32_t pass = 0; pass < maxPasses && level.mpCurrentNode; ++pass) {
        bool found = false;
        if (!(level.mpCurrentNode->mSetting & cAIFSMNode::SETTING_LATE_LINK_TEST))
            found = testLinks(index);
        if (level.mIsTransition || level.mIsEnterRequest || mIsForceEnter) {
            if (level.mpNextNode) {
                runExit(index);
                cAIFSMNode* destination = level.mpNextNode;
                if (destination != level.mpCurrentNode) {
                    level.mpCurrentNode = destination;
                    level.mpNextNode = nullptr;
                    mDepth = index + 1;
                    if (destination->mpSubCluster)
                        pushCluster(destination->mpSubCluster.get());
                }
                level.mIsEntered = false;
                level.mpNextNode = nullptr;
            }
            level.mIsEntered = true;
            mpCurrentDrive = &level;
            if (mpEntryHook)
                mpEntryHook(mpFSM ? mpFSM->mpOwner : nullptr, nullptr, this);
            callProcesses(index, KIND_UPDATE);
            mIsEntered = true;
            level.mIsEnterRequest = false;
            cAIFSMNode* entered = level.mpCurrentNode;
            ClusterWork* log = level.mpClusterWork;
            if (level.mIsTransitionFromAll && entered && (entered->mSetting & cAIFSMNode::SETTING_TRANSITION_ONCE) &&
                log && !log->contains(entered->mUniqueId) &&
                log->mTransitionOnceStateNum < log->mTransitionOnceStateMax)
                log->mTransitionOnceStateList[log->mTransitionOnceStateNum++] = entered->mUniqueId;
        }
        level.mIsTransition = false;
        mpCurrentDrive = &level;
        cAIFSMNode* current = level.mpCurrentNode;
        callProcesses(index, KIND_STATE);
        if (!current)
            break;
        if (current->mSetting & cAIFSMNode::SETTING_LATE_LINK_TEST)
            found = testLinks(index);
        mIsForceEnter = false;
        const bool again = (current->mSetting & cAIFSMNode::SETTING_REPEAT) ||
                           ((current->mSetting & cAIFSMNode::SETTING_REPEAT_ON_TRANSITION) && found);
        if (!again)
            break;
    }
    if (level.mWaitMask != 0 && level.mWaitTimer >= 0.0f) {
        level.mWaitTimer -= sMain::mpInstance ? sMain::mpInstance->getDeltaTime() : 1.0f;
        if (level.mWaitTimer <= 0.0f) {
            if (mpFSM)
                mpFSM->mStatus = (mpFSM->mStatus & ~kStatusWaiting) | kStatusTimedOut;
            level.mWaitMask = 0;
        }
    }
}

// ------------------------------------------------------------------ interpreter

cAIFSM::cAIFSM()
{
    setCoreNum(1);
    if (cAISvFSM* service = findFSMService())
        service->addFSM(this);
}

cAIFSM::~cAIFSM()
{
    nAI::deleteArray(DTI(), mpCoreList, mCoreNum);
    mCoreNum = 0;
    if (cAISvFSM* service = findFSMService())
        service->removeFSM(this);
}

void cAIFSM::registerProperties(KxPropertyList* list)
{
    cAIObject::registerProperties(list);
    list->addProperty(P::member<P::TYPE_U32>(this, "mStatus", mStatus));
    list->addProperty(P::accessor<P::TYPE_CLASSREF, &cAIFSM::getCoreObject, &cAIFSM::ignoreObject,
                                  &cAIFSM::getCoreCount, &cAIFSM::ignoreResize>(this, "mCoreList", KX_PROP_ARRAY));
    list->addProperty(P::member<P::TYPE_S32>(this, "mIFree", mIFree));
    list->addProperty(P::member<P::TYPE_F32>(this, "mFFree", mFFree));
}

bool cAIFSM::setCoreNum(uint32_t count)
{
    nAI::deleteArray(DTI(), mpCoreList, mCoreNum);
    mCoreNum = 0;
    mpCurrentCore = nullptr;
    if (count == 0)
        return true;
    mpCoreList = nAI::newArray<Core>(DTI(), count);
    if (!mpCoreList)
        return false;
    mCoreNum = count;
    for (uint32_t i = 0; i < count; ++i) {
        mpCoreList[i].mIndex = i;
        mpCoreList[i].mpFSM = this;
    }
    return true;
}

bool cAIFSM::setResource(rAIFSM* script, uint32_t index)
{
    Core* core = getCore(index);
    if (!core)
        return false;
    if (script)
        script->addRef();
    if (core->mpResource)
        core->mpResource->release();
    core->mpResource = script;
    core->setup();
    return true;
}

rAIFSM* cAIFSM::getResource(uint32_t index) const
{
    const Core* core = getCore(index);
    return core ? core->mpResource : nullptr;
}

void cAIFSM::setEntryHook(cAIUserProcessFunction hook, uint32_t index)
{
    if (Core* core = getCore(index))
        core->mpEntryHook = hook;
}

void cAIFSM::resetCore(uint32_t index)
{
    Core* core = getCore(index);
    if (!core)
        return;
    mStatus = 0;
    core->mDepth = 0;
    if (core->mpResource && core->mpResource->mpRootCluster)
        core->pushCluster(core->mpResource->mpRootCluster.get());
    core->mIsImportRequest = false;
    core->mIsForceEnter = true;
}

void cAIFSM::resetAll()
{
    for (uint32_t i = 0; i < mCoreNum; ++i)
        resetCore(i);
}

void cAIFSM::update()
{
    for (uint32_t i = 0; i < mCoreNum; ++i) {
        Core& core = mpCoreList[i];
        mpCurrentCore = &core;
        preUpdateCore(&core);
        core.mIsEntered = false;
        if (core.mStatus != 1) {
            if (core.mIsImportRequest) {
                for (uint32_t d = 0; d < core.mDepth; ++d)
                    core.callProcesses(d, Core::KIND_IMPORT);
                core.mIsImportRequest = false;
            }
            for (uint32_t d = 0; d < core.mDepth; ++d)
                core.stepLevel(d);
        }
        postUpdateCore(&core);
    }
}
