#include "engine/ai/path/ai_path_trace.h"

#include <cmath>

#include "engine/ai/path/ai_sv_dynamic_path_finding.h"
#include "engine/ai/path/ai_sv_path_finding.h"
#include "engine/ai/system/ai_system.h"
#include "engine/core/property/property_list.h"
#include "engine/framework/main_system.h"

KX_DTI_DEFINE_ABSTRACT(cAIPathTrace, cAIAStar, 0, 0)
KX_DTI_DEFINE_RECORD(cAIPathTrace::TracePoint, "cAIPathTrace::TracePoint", KxObject, 0, 0,
                     KxDTIFor<cAIPathTrace::TracePoint>)

namespace {

// Property attribute of the task's group entry in a trace.
constexpr uint16_t kTaskGroupAttribute = 2;
// Link passages below this width or height set no limit.
constexpr float kNoPassageLimit = 0.001f;
constexpr float kHeuristicScale = 0.01f;

cAISvDynamicPathFinding* dynamicPathFinding()
{
    return sAI::mpInstance ? sAI::mpInstance->findService<cAISvDynamicPathFinding>() : nullptr;
}

} // namespace

cAIPathTrace::cAIPathTrace()
{
    mTracePoints.setAutoDelete(true);
    mDetourPoint.setAutoDelete(true);
    mCostCallback = {};
    cAIAStar::mCostCallback = {this, &cAIPathTrace::costThunk};
    mLinkFilter = {this, &cAIPathTrace::linkFilterThunk};
    mHeuristic = {this, &cAIPathTrace::heuristicThunk};
    mAreaSelector = {this, &cAIPathTrace::areaThunk};
    mRestrictInit = {this, &cAIPathTrace::restrictThunk};
    mLinkIndexFilter = {this, &cAIPathTrace::linkIndexThunk};
    if (cAISvDynamicPathFinding* service = dynamicPathFinding()) {
        mDynamicPathEnable = true;
        service->registerTrace(this);
    }
}

cAIPathTrace::~cAIPathTrace()
{
    clearPoints();
    mDetourPoint.clear(true);
    nAI::freeArray(DTI(), mpWorkBuffer);
    if (mDynamicPathEnable)
        if (cAISvDynamicPathFinding* service = dynamicPathFinding())
            service->unregisterTrace(this);
}

void cAIPathTrace::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    list->addProperty(P::member<P::TYPE_VECTOR3>(this, "mStartPos", mStartPos, 1));
    list->addProperty(
        P::accessor<P::TYPE_CLASSREF, &cAIPathTrace::getStartNodeObject, &cAIPathTrace::setStartNodeObject>(
            this, "mpStartNode", 2));
    list->addProperty(P::member<P::TYPE_VECTOR3>(this, "mEndPos", mEndPos, 1));
    list->addProperty(P::accessor<P::TYPE_CLASSREF, &cAIPathTrace::getEndNodeObject, &cAIPathTrace::setEndNodeObject>(
        this, "mpEndNode", 2));
    list->addProperty(P::member<P::TYPE_BOOL>(this, "mDynamicPathEnable", mDynamicPathEnable));
    list->addProperty(P::member<P::TYPE_F32>(this, "mWeight", mWeight));
    list->addProperty(P::member<P::TYPE_U32>(this, "mNumberOfCurvePoint", mNumberOfCurvePoint));
    list->addProperty(P::member<P::TYPE_F32>(this, "mSlope", mSlope));
    list->addProperty(P::member<P::TYPE_BOOL>(this, "mEnableCurve", mEnableCurve));
    list->addProperty(P::member<P::TYPE_BOOL>(this, "mEnableAxisY", mEnableAxisY));
    cAIAStar::registerProperties(list);
    if (KxProperty* group = list->findTyped(P::TYPE_GROUP, "AI Task"))
        group->mAttr = kTaskGroupAttribute;
}

// ---- Search callbacks ----

void cAIPathTrace::costThunk(void* user, void* nodeObject, float* ioCost)
{
    static_cast<cAIPathTrace*>(user)->adjustCost(nodeObject, ioCost);
}

bool cAIPathTrace::linkFilterThunk(void* user, void* neighbourObject, void* currentObject)
{
    return static_cast<cAIPathTrace*>(user)->filterLink(neighbourObject, currentObject);
}

float cAIPathTrace::heuristicThunk(void* user, void* goalObject, void* neighbourObject)
{
    return static_cast<cAIPathTrace*>(user)->estimateCost(goalObject, neighbourObject);
}

bool cAIPathTrace::linkIndexThunk(void* user, void* currentObject, uint32_t linkIndex)
{
    return static_cast<cAIPathTrace*>(user)->filterLinkIndex(currentObject, linkIndex);
}

bool cAIPathTrace::areaThunk(void* user, void* firstObject, void* secondObject, bool* inFirst, bool* inSecond,
                             void* areaObject)
{
    return static_cast<cAIPathTrace*>(user)->areaContains(firstObject, secondObject, inFirst, inSecond, areaObject);
}

void cAIPathTrace::restrictThunk(void* user, uint8_t* states, PathNode* path, uint32_t count)
{
    static_cast<cAIPathTrace*>(user)->openAreaNodes(states, path, count);
}

bool cAIPathTrace::isPathNode(const void* object)
{
    if (!object)
        return false;
    const KxDTI* type = static_cast<const KxObject*>(object)->getDTI();
    const KxDTI* node = &cAISvPathFinding::Node::DTI();
    return type == node || (type && type->getParent() == node);
}

bool cAIPathTrace::isExactPathNode(const void* object)
{
    return object && static_cast<const KxObject*>(object)->getDTI() == &cAISvPathFinding::Node::DTI();
}

void cAIPathTrace::adjustCost(void* nodeObject, float* ioCost)
{
    if (isPathNode(nodeObject) && mCostCallback.isSet())
        mCostCallback.mpFunction(mCostCallback.mpObject, nodeObject, ioCost);
}

bool cAIPathTrace::filterLink(void* nodeObject, void* fromObject)
{
    if (isPathNode(nodeObject) && mLinkFilterCallback.isSet())
        return mLinkFilterCallback.mpFunction(mLinkFilterCallback.mpObject, nodeObject, fromObject);
    return true;
}

float cAIPathTrace::estimateCost(void* goalObject, void* nodeObject)
{
    if (!goalObject || !nodeObject || !isPathNode(goalObject))
        return 0.0f;
    const auto* goal = static_cast<const cAISvPathFinding::Node*>(goalObject);
    const auto* node = static_cast<const cAISvPathFinding::Node*>(nodeObject);
    return (goal->mCenter - node->mCenter).length() * kHeuristicScale;
}

bool cAIPathTrace::areaContains(void*, void*, bool*, bool*, void*)
{
    return true;
}

void cAIPathTrace::openAreaNodes(uint8_t*, PathNode*, uint32_t) {}

bool cAIPathTrace::filterLinkIndex(void* fromObject, uint32_t linkIndex)
{
    if (!mbAgentSize || !isExactPathNode(fromObject))
        return true;
    const auto* from = static_cast<const cAISvPathFinding::Node*>(fromObject);
    if (!from->mpLink || linkIndex >= from->mNumberOfLink)
        return true;
    const cAISvPathFinding::NodeLink& link = from->mpLink[linkIndex];
    if (link.mSize < kNoPassageLimit || link.mHeight < kNoPassageLimit)
        return true;
    return link.mSize + kNoPassageLimit > mAgentWidth && link.mHeight + kNoPassageLimit > mAgentHeight;
}

// ---- Route and points ----

cAISvPathFinding* cAIPathTrace::getService() const
{
    if (mpService)
        return mpService;
    return sAI::mpInstance ? sAI::mpInstance->findService<cAISvPathFinding>() : nullptr;
}

void cAIPathTrace::setService(cAISvPathFinding* service, int32_t transformIndex)
{
    mpService = service;
    if (transformIndex >= 0)
        mTransformIndex = transformIndex;
}

bool cAIPathTrace::setRoute(const KxVector3* start, const KxVector3* end, uint32_t fallback)
{
    if (mbKeepProgress) {
        const auto* current = 0 < mProgressIndex && mProgressIndex < getPathNum()
                                  ? static_cast<const cAISvPathFinding::Node*>(getPointNode(mProgressIndex))
                                  : nullptr;
        const auto* previous =
            current ? static_cast<const cAISvPathFinding::Node*>(getPointNode(mProgressIndex - 1)) : nullptr;
        mCurrentNodeID = current ? current->mID : 0;
        mPrevNodeID = previous ? previous->mID : 0;
    }
    reset(true);
    cAISvPathFinding* service = getService();
    if (!service)
        return false;
    mpStartNode =
        service->findNode(true, start, uint8_t(fallback), service->mSearchDepth, service->mSearchHeight, 0, 0, 0, 0);
    mpEndNode =
        service->findNode(true, end, uint8_t(fallback), service->mSearchDepth, service->mSearchHeight, 0, 0, 0, 0);
    const KxVector3 offset = service->mEnableWorldOffset ? service->mWorldOffset : KxVector3{};
    mStartPos = *start - offset;
    mEndPos = *end - offset;
    return mpStartNode && mpEndNode;
}

void cAIPathTrace::clearPoints()
{
    mTracePoints.clear(true);
}

cAIPathTrace::TracePoint* cAIPathTrace::appendPoint(const KxVector3& pos, uint32_t info)
{
    return pushPoint(new TracePoint, pos, info);
}

cAIPathTrace::TracePoint* cAIPathTrace::pushPoint(TracePoint* point, const KxVector3& pos, uint32_t info)
{
    if (!point)
        return nullptr;
    point->mPos = pos;
    point->mInfo = info;
    if (!mTracePoints.push(point)) {
        delete point;
        return nullptr;
    }
    return point;
}

void cAIPathTrace::addPolylineLength()
{
    for (uint32_t i = 1; i < getPointNum(); ++i)
        mTotalLength += (getPoint(i)->mPos - getPoint(i - 1)->mPos).length();
}

void cAIPathTrace::reset(bool clearNodes)
{
    if (clearNodes) {
        mpStartNode = nullptr;
        mpEndNode = nullptr;
    }
    clearPoints();
    mTotalLength = 0.0f;
    mState = STATE_ROUTE_SET;
    mSearch = Search::None;
    clearPath();
    releaseSearch();
    mbDetour = 0;
    mbDetourReset = 0;
    mbEnteredBox = 1;
    mDetourIndex = 0;
    mDetourPoint.clear(true);
    nAI::freeArray(DTI(), mpWorkBuffer);
    mpWorkBuffer = nullptr;
    mWorkCount = 0;
    mBoxIndex = -1;
    finish();
}

void* cAIPathTrace::getPointNode(uint32_t)
{
    return nullptr;
}

const KxMatrix44* cAIPathTrace::placingTransform(const cAISvPathFinding* service)
{
    static const KxMatrix44 identity;
    if (!service || !service->mbUseLocalTransform)
        return nullptr;
    return service->mNumberOfTransform && service->mpTransform ? &service->mpTransform[0] : &identity;
}

KxVector3 cAIPathTrace::transformDivide(const KxMatrix44& m, const KxVector3& p)
{
    const KxVector4 r = m.transform(KxVector4{p, 1.0f});
    const float factor = r.w != 0.0f ? 1.0f / r.w : 0.0f;
    return {r.x * factor, r.y * factor, r.z * factor};
}

KxVector4* cAIPathTrace::getPointPosition(KxVector4* out, uint32_t pointIndex)
{
    *out = {};
    const uint32_t count = getPointNum();
    if (count == 0)
        return out;
    *out = {placeTarget(*getPoint(pointIndex < count ? pointIndex : count - 1)), 0.0f};
    return out;
}

void cAIPathTrace::assignCurvePointCells(uint32_t, uint32_t, uint32_t, KxArray*) {}

bool cAIPathTrace::skipPointsInsideBox(KxVector4* ioPosition, uint32_t* ioIndex, const KxAABB* box)
{
    auto inside = [box](const KxVector4& p) {
        return box->minpos.x <= p.x && p.x <= box->maxpos.x && box->minpos.y <= p.y && p.y <= box->maxpos.y &&
               box->minpos.z <= p.z && p.z <= box->maxpos.z;
    };
    while (inside(*ioPosition)) {
        if (++*ioIndex >= getPointNum())
            return false;
        *ioPosition = {getPoint(*ioIndex)->mPos, 0.0f};
    }
    return true;
}

bool cAIPathTrace::projectPosition(const KxVector3*, KxVector3*)
{
    return false;
}

bool cAIPathTrace::isOnMesh(const KxVector3*)
{
    return false;
}

bool cAIPathTrace::runSearchOnly()
{
    mbSearchOnly = 1;
    runAll();
    mbSearchOnly = 0;
    return (mState & STATE_FAILED) == 0;
}

int32_t cAIPathTrace::findPointWithAttribute(uint32_t value, uint32_t flags, int32_t word, uint32_t range)
{
    const int64_t start = mState == STATE_FOUND && mProgressIndex > 0 ? int64_t(mProgressIndex) - 1 : 0;
    int64_t last = start;
    int64_t step = 1;
    if (flags & ATTRIBUTE_START_ONLY) {
        last = start;
    } else if (flags & ATTRIBUTE_FORWARD) {
        last = start + int64_t(range);
    } else if (flags & ATTRIBUTE_BACKWARD) {
        last = start - int64_t(range) < 0 ? 0 : start - int64_t(range);
        step = -1;
    }
    auto matches = [&](uint32_t attribute) {
        if (flags & ATTRIBUTE_ANY_BIT)
            return (value & attribute) != 0;
        return (flags & ATTRIBUTE_EQUAL) && attribute == value;
    };
    for (int64_t i = start;; i += step) {
        const auto* node = static_cast<const cAISvPathFinding::Node*>(getPointNode(uint32_t(i)));
        if (!node)
            return -1;
        for (uint32_t k = 0; node->mpAttribute && k < node->mNumberOfAttribute; ++k) {
            if (word >= 0 && uint32_t(word) != k)
                continue;
            if (matches(cAISvPathFinding::loadWord(node->mpAttribute[k])))
                return int32_t(i);
        }
        if (i == last)
            return -1;
    }
}

// ---- Search job ----

void cAIPathTrace::passFound()
{
    if (mbSearchOnly)
        finish();
    else
        nextJob();
}

bool cAIPathTrace::beganSearch(bool started, Search kind)
{
    if (!started) {
        mState = mpStartNode && mpEndNode ? STATE_CANNOT_BEGIN : STATE_NODE_MISSING;
        finish();
        return false;
    }
    mState = STATE_SEARCHING;
    mSearch = kind;
    return true;
}

void cAIPathTrace::takeSearchResult(uint32_t result)
{
    mState = result;
    if (result == RESULT_FOUND) {
        mSearch = Search::None;
        passFound();
    } else if (result & STATE_FAILED) {
        mSearch = Search::None;
        if (mpStartNode == mpEndNode)
            mState = STATE_SAME_NODE;
        finish();
    }
}

void cAIPathTrace::searchJobOn(cAISvPathFinding* service, bool allowRestricted)
{
    searchJobOver(service && service->mpGraph, service && service->mpGraph ? service->mpGraph->getNodeNum() : 0,
                  allowRestricted);
}

void cAIPathTrace::searchJobOver(bool available, uint32_t nodeCount, bool allowRestricted)
{
    if (mState == STATE_ROUTE_SET || (allowRestricted && mState == STATE_RESTRICTED)) {
        if (!available) {
            finish();
            return;
        }
        mNodeNum = nodeCount;
        if (!beganSearch(startSearch(mpStartNode, mpEndNode, mState, false), Search::Cell))
            return;
    } else if (mState == STATE_FOUND) {
        passFound();
        return;
    } else if (mState != STATE_SEARCHING) {
        finish();
        return;
    }
    takeSearchResult(searchStep());
}

// ---- Following ----

bool cAIPathTrace::replanNodes(cAISvPathFinding* service, cAIGraph::Node** outFirst, cAIGraph::Node** outSecond)
{
    const auto* a = static_cast<const cAISvPathFinding::Node*>(getPointNode(mProgressIndex));
    const auto* b = static_cast<const cAISvPathFinding::Node*>(getPointNode(mProgressIndex + 1));
    if (!a || !b || !service->mpGraph)
        return false;
    *outFirst = service->mpGraph->getNode(a->mID);
    *outSecond = service->mpGraph->getNode(b->mID);
    return *outFirst && *outSecond;
}

bool cAIPathTrace::replanDue()
{
    if (mReplanFlags & REPLAN_DISABLED_LINK) {
        cAISvPathFinding* service = getService();
        cAIGraph::Node* first = nullptr;
        cAIGraph::Node* second = nullptr;
        if (service && replanNodes(service, &first, &second)) {
            cAIGraph::Link* link = first->mpLink;
            for (uint32_t i = 0; link && i < first->mNumberOfLink; ++i, link = link->mpNext)
                if (link->mpTarget == second && !nAI::isLinkEnabled(*link))
                    return true;
        }
        return false;
    }
    if (mReplanFlags & REPLAN_INTERVAL) {
        mReplanTimer += sMain::mpInstance ? sMain::mpInstance->getDeltaTime() : 1.0f;
        if (mReplanTimer > mReplanInterval) {
            mReplanTimer = 0.0f;
            return true;
        }
    }
    return false;
}

KxVector3 cAIPathTrace::placeTarget(const TracePoint& point)
{
    KxVector3 p = point.mPos;
    const cAISvPathFinding* service = getService();
    if (const KxMatrix44* m = placingTransform(service))
        p = transformDivide(*m, p);
    if (service && service->mEnableWorldOffset)
        p += service->mWorldOffset;
    return p;
}

void cAIPathTrace::checkDynamicBoxes(const KxVector3&) {}

uint32_t cAIPathTrace::getNextPosition(KxVector3*, const KxVector3*, float, bool)
{
    return NEXT_NONE;
}

bool cAIPathTrace::runIfDue()
{
    const bool running = (mState & (STATE_ROUTE_SET | STATE_SEARCHING)) != 0 || getTaskStatus() == STATUS_RUNNING ||
                         ((mState & STATE_FOUND) && getPointNum() == 0);
    if (!running)
        return true;
    if (!mpStartNode || !mpEndNode)
        return false;
    run();
    return true;
}

uint32_t cAIPathTrace::nextPositionSkeleton(KxVector3* outTarget, const KxVector3* current, float arriveRadius,
                                            bool skipReached)
{
    if (!runIfDue())
        return NEXT_NONE;
    if (getPointNum() == 0)
        return getTaskStatus() == STATUS_BUILDING ? NEXT_BUILDING : NEXT_NONE;
    if (mbReplan && replanDue()) {
        reset(true);
        return NEXT_REPLAN;
    }
    if (mDynamicPathEnable)
        checkDynamicBoxes(*current);

    auto target = [&]() {
        auto* point = mbDetour ? static_cast<TracePoint*>(mDetourPoint.get(mDetourIndex)) : getPoint(mProgressIndex);
        return point ? placeTarget(*point) : KxVector3{};
    };
    const float radiusSq = arriveRadius * arriveRadius;
    KxVector3 goal = target();
    for (;;) {
        if ((goal - *current).lengthSq() >= radiusSq) {
            *outTarget = goal;
            return NEXT_TARGET;
        }
        if (mbReplan)
            mReplanTimer = 0.0f;
        if (mbDetour) {
            if (++mDetourIndex >= mDetourPoint.getLength()) {
                mbDetour = 0;
                mDetourIndex = 0;
                mDetourPoint.clear(true);
            }
        } else {
            ++mProgressIndex;
            mDetourIndex = 0;
        }
        if (!mbDetour && mProgressIndex >= getPointNum()) {
            reset(true);
            return NEXT_ARRIVED;
        }
        if (!skipReached) {
            *outTarget = goal;
            return NEXT_TARGET;
        }
        goal = target();
    }
}
