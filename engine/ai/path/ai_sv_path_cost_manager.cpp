#include "engine/ai/path/ai_sv_path_cost_manager.h"

#include <atomic>

#include "engine/ai/path/ai_sv_path_finding.h"
#include "engine/ai/system/ai_system.h"
#include "engine/core/property/property_list.h"
#include "engine/framework/main_system.h"

KX_DTI_DEFINE(cAISvPathCostManager, cAIService, 0, 0)
KX_DTI_DEFINE(cAISvNavMeshCostManager, cAISvPathCostManager, 0, 0)
KX_DTI_DEFINE_RECORD(cAISvPathCostManager::CostInfo, "cAISvPathCostManager::CostInfo", KxObject, 0, 0,
                     KxDTIFor<cAISvPathCostManager::CostInfo>)
KX_DTI_DEFINE_RECORD(cAISvPathCostManager::CostInfoCounter, "cAISvPathCostManager::CostInfoCounter", KxObject, 0, 0,
                     KxDTIFor<cAISvPathCostManager::CostInfoCounter>)
KX_DTI_DEFINE_RECORD(cAISvPathCostManager::NodeCostInfo, "cAISvPathCostManager::NodeCostInfo", KxObject, 0, 0,
                     KxDTIFor<cAISvPathCostManager::NodeCostInfo>)
KX_DTI_DEFINE_RECORD(cAISvPathCostManager::NodeCostJobInfo, "cAISvPathCostManager::NodeCostJobInfo", KxObject, 0, 0,
                     KxDTIFor<cAISvPathCostManager::NodeCostJobInfo>)

namespace {

// The decay runs as this many jobs at most.
constexpr uint32_t kDecayJobs = 8;

int32_t loadCounter(const int32_t& counter)
{
    return std::atomic_ref<int32_t>(const_cast<int32_t&>(counter)).load(std::memory_order_relaxed);
}

void storeCounter(int32_t& counter, int32_t value)
{
    std::atomic_ref<int32_t>(counter).store(value, std::memory_order_relaxed);
}

float loadTime(const float& time)
{
    return std::atomic_ref<float>(const_cast<float&>(time)).load(std::memory_order_relaxed);
}

void storeTime(float& time, float value)
{
    std::atomic_ref<float>(time).store(value, std::memory_order_relaxed);
}

} // namespace

// ---- Records ----

void cAISvPathCostManager::CostInfo::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    KxObject::registerProperties(list);
    list->addProperty(P::member<P::TYPE_STRING>(this, "mName", mName));
    list->addProperty(P::member<P::TYPE_F32>(this, "mCost", mCost));
    list->addProperty(P::member<P::TYPE_S32>(this, "mMaxCount", mMaxCount));
    list->addProperty(P::member<P::TYPE_F32>(this, "mLifeTime", mLifeTime));
    list->addProperty(P::member<P::TYPE_U32>(this, "mAttribute", mAttribute));
}

cAISvPathCostManager::NodeCostInfo::~NodeCostInfo()
{
    nAI::deleteArray(DTI(), mpCounterList, mCounterListLength);
}

bool cAISvPathCostManager::NodeCostInfo::setCounterCount(uint32_t n)
{
    nAI::deleteArray(DTI(), mpCounterList, mCounterListLength);
    mCounterListLength = 0;
    if (n == 0)
        return true;
    mpCounterList = nAI::newArray<CostInfoCounter>(DTI(), n);
    if (!mpCounterList)
        return false;
    mCounterListLength = n;
    return true;
}

void cAISvPathCostManager::NodeCostJobInfo::registerProperties(KxPropertyList* list)
{
    KxObject::registerProperties(list);
    list->addProperty(KxProperty::member<KxProperty::TYPE_U32>(this, "mIndex", mIndex));
    list->addProperty(KxProperty::member<KxProperty::TYPE_U32>(this, "mCount", mCount));
}

// ---- Manager ----

cAISvPathCostManager::cAISvPathCostManager()
{
    mServiceFlags |= FLAG_PAUSABLE;
    // Raises come from any thread in every mode.
    mCostLock.setEnabled(true);
}

cAISvPathCostManager::~cAISvPathCostManager()
{
    releaseNodeCosts();
    nAI::deleteArray(DTI(), mpCostInfoList, mCostInfoListLength);
}

void cAISvPathCostManager::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    using M = cAISvPathCostManager;
    cAIService::registerProperties(list);
    list->addProperty(P::member<P::TYPE_F32>(this, "mMaxNodeCost", mMaxNodeCost));
    list->addProperty(P::accessor<P::TYPE_CLASS, &M::getCostInfoObject, &M::setListObject, &M::getCostInfoObjectCount,
                                  &M::resizeList>(this, "mCostInfoList", KX_PROP_ARRAY));
    list->addProperty(P::member<P::TYPE_U32>(this, "mNodeCostInfoListLength", mNodeCostInfoListLength));
    list->addProperty(
        P::accessor<P::TYPE_CLASS, &M::getJobObject, &M::setListObject, &M::getJobObjectCount, &M::resizeList>(
            this, "mNodeCostJobInfoList", KX_PROP_ARRAY));
    list->addProperty(P::member<P::TYPE_BOOL>(this, "mIsParallelUpdate", mIsParallelUpdate));
    list->addProperty(P::initEvent(this, P::TYPE_EVENT, "Clear Cost", P::eventFunction<&M::clearCostEvent>()));
}

bool cAISvPathCostManager::setup()
{
    return false;
}

int32_t cAISvPathCostManager::getNodeIndexAt(const KxVector3*)
{
    return -1;
}

void cAISvPathCostManager::gatherNodesInShape(KxArray*, const KxGeometry*, bool) {}

bool cAISvPathCostManager::setCostInfoCount(uint32_t n)
{
    nAI::deleteArray(DTI(), mpCostInfoList, mCostInfoListLength);
    mCostInfoListLength = 0;
    if (n == 0)
        return true;
    mpCostInfoList = nAI::newArray<CostInfo>(DTI(), n);
    if (!mpCostInfoList)
        return false;
    mCostInfoListLength = n;
    return true;
}

bool cAISvPathCostManager::setCostInfo(uint32_t i, const char* name, float cost, float lifeTime, int32_t maxCount,
                                       uint32_t attribute)
{
    if (i >= mCostInfoListLength)
        return false;
    CostInfo& info = mpCostInfoList[i];
    info.mName = KxString(name);
    info.mCost = cost;
    info.mLifeTime = lifeTime;
    info.mMaxCount = maxCount;
    info.mAttribute = attribute;
    return true;
}

void cAISvPathCostManager::releaseNodeCosts()
{
    nAI::deleteArray(DTI(), mpNodeCostInfo, mNodeCostInfoListLength);
    mNodeCostInfoListLength = 0;
    nAI::deleteArray(DTI(), mpNodeCostJobInfoList, mNodeCostJobInfoListLength);
    mNodeCostJobInfoListLength = 0;
}

bool cAISvPathCostManager::setJobInfoCount(uint32_t n)
{
    nAI::deleteArray(DTI(), mpNodeCostJobInfoList, mNodeCostJobInfoListLength);
    mNodeCostJobInfoListLength = 0;
    if (n == 0)
        return true;
    mpNodeCostJobInfoList = nAI::newArray<NodeCostJobInfo>(DTI(), n);
    if (!mpNodeCostJobInfoList)
        return false;
    mNodeCostJobInfoListLength = n;
    return true;
}

bool cAISvPathCostManager::setupNodeCosts(uint32_t n)
{
    releaseNodeCosts();
    if (n) {
        mpNodeCostInfo = nAI::newArray<NodeCostInfo>(DTI(), n);
        if (!mpNodeCostInfo)
            return false;
    }
    mNodeCostInfoListLength = n;
    for (uint32_t i = 0; i < n; ++i) {
        mpNodeCostInfo[i].mIndex = i;
        if (!mpNodeCostInfo[i].setCounterCount(mCostInfoListLength))
            return false;
    }
    // Jobs of ceil(n / 8) nodes cover every node for every n.
    const uint32_t per = (n + kDecayJobs - 1) / kDecayJobs;
    const uint32_t jobs = per ? (n + per - 1) / per : 0;
    if (!setJobInfoCount(jobs))
        return false;
    for (uint32_t j = 0; j < jobs; ++j) {
        mpNodeCostJobInfoList[j].mIndex = j * per;
        mpNodeCostJobInfoList[j].mCount = n - j * per < per ? n - j * per : per;
    }
    return true;
}

bool cAISvPathCostManager::addCost(uint32_t node, uint32_t kind)
{
    if (node >= mNodeCostInfoListLength || kind >= mCostInfoListLength)
        return false;
    NodeCostInfo& info = mpNodeCostInfo[node];
    mCostLock.enter();
    if (kind < info.mCounterListLength) {
        CostInfoCounter& counter = info.mpCounterList[kind];
        const CostInfo& cost = mpCostInfoList[kind];
        if (counter.mCounter < cost.mMaxCount)
            storeCounter(counter.mCounter, counter.mCounter + 1);
        storeTime(counter.mTimeLeft, cost.mLifeTime);
    }
    mCostLock.leave();
    return true;
}

bool cAISvPathCostManager::addCostAt(const KxVector3* pos, uint32_t kind)
{
    if (kind >= mCostInfoListLength)
        return false;
    const int32_t node = getNodeIndexAt(pos);
    return node >= 0 && addCost(uint32_t(node), kind);
}

int32_t cAISvPathCostManager::getCounter(uint32_t node, uint32_t kind) const
{
    if (node >= mNodeCostInfoListLength || kind >= mpNodeCostInfo[node].mCounterListLength)
        return 0;
    return loadCounter(mpNodeCostInfo[node].mpCounterList[kind].mCounter);
}

float cAISvPathCostManager::getTimeLeft(uint32_t node, uint32_t kind) const
{
    if (node >= mNodeCostInfoListLength || kind >= mpNodeCostInfo[node].mCounterListLength)
        return 0.0f;
    return loadTime(mpNodeCostInfo[node].mpCounterList[kind].mTimeLeft);
}

float cAISvPathCostManager::getNodeCost(uint32_t node, uint32_t kind) const
{
    if (kind >= mCostInfoListLength)
        return 0.0f;
    return float(getCounter(node, kind)) * mpCostInfoList[kind].mCost;
}

void cAISvPathCostManager::clearCost()
{
    mCostLock.enter();
    for (uint32_t i = 0; i < mNodeCostInfoListLength; ++i)
        for (uint32_t k = 0; k < mpNodeCostInfo[i].mCounterListLength; ++k) {
            storeCounter(mpNodeCostInfo[i].mpCounterList[k].mCounter, 0);
            storeTime(mpNodeCostInfo[i].mpCounterList[k].mTimeLeft, 0.0f);
        }
    mCostLock.leave();
}

float cAISvPathCostManager::deltaTime()
{
    return sMain::mpInstance ? sMain::mpInstance->getDeltaTime() : 1.0f;
}

void cAISvPathCostManager::decayNode(NodeCostInfo& node, float dt)
{
    mCostLock.enter();
    for (uint32_t k = 0; k < node.mCounterListLength && k < mCostInfoListLength; ++k) {
        CostInfoCounter& counter = node.mpCounterList[k];
        if (counter.mCounter == 0)
            continue;
        storeTime(counter.mTimeLeft, counter.mTimeLeft - dt);
        if (counter.mTimeLeft > 0.0f)
            continue;
        if (mpCostInfoList[k].mAttribute & CostInfo::ATTRIBUTE_RESET) {
            storeCounter(counter.mCounter, 0);
            storeTime(counter.mTimeLeft, 0.0f);
        } else if (counter.mCounter > 0) {
            storeCounter(counter.mCounter, counter.mCounter - 1);
        }
    }
    mCostLock.leave();
}

void cAISvPathCostManager::updateJob(uint32_t job)
{
    if (job >= mNodeCostJobInfoListLength)
        return;
    const NodeCostJobInfo& range = mpNodeCostJobInfoList[job];
    const float dt = deltaTime();
    for (uint32_t i = range.mIndex; i < range.mIndex + range.mCount && i < mNodeCostInfoListLength; ++i)
        decayNode(mpNodeCostInfo[i], dt);
}

void cAISvPathCostManager::update()
{
    if (!mpNodeCostInfo)
        return;
    sMain* main = sMain::mpInstance;
    if (mIsParallelUpdate && main) {
        for (uint32_t j = 0; j < mNodeCostJobInfoListLength; ++j)
            main->addJob<&cAISvPathCostManager::updateJob>(this, j);
        main->runJobs();
        return;
    }
    if (mIsParallelUpdate) {
        for (uint32_t j = 0; j < mNodeCostJobInfoListLength; ++j)
            updateJob(j);
        return;
    }
    const float dt = deltaTime();
    for (uint32_t i = 0; i < mNodeCostInfoListLength; ++i)
        decayNode(mpNodeCostInfo[i], dt);
}

// ---- Navigation form ----

bool cAISvNavMeshCostManager::setup()
{
    if (!mpService && sAI::mpInstance)
        mpService = sAI::mpInstance->findService<cAISvPathFinding>();
    if (!mpService)
        return false;
    return setupNodeCosts(mpService->mpGraph ? mpService->mpGraph->getNodeNum() : 0);
}

int32_t cAISvNavMeshCostManager::getNodeIndexAt(const KxVector3* pos)
{
    if (!mpService)
        return -1;
    const cAIGraph::Node* node =
        mpService->findNode(false, pos, 1, mpService->mSearchDepth, mpService->mSearchHeight, 0, 0, 0, 0);
    const auto* object = node ? static_cast<const cAISvPathFinding::Node*>(node->mpObject) : nullptr;
    return object ? int32_t(object->mID) : -1;
}

void cAISvNavMeshCostManager::gatherNodesInShape(KxArray* out, const KxGeometry* shape, bool precise)
{
    if (mpService)
        mpService->gatherNodesInShape(false, out, shape, precise);
}
