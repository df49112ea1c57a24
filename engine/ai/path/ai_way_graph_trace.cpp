#include "engine/ai/path/ai_way_graph_trace.h"

#include "engine/ai/path/ai_sv_way_point_graph.h"
#include "engine/ai/system/ai_system.h"
#include "engine/core/base/random.h"
#include "engine/math/geometry/geometry.h"

KX_DTI_DEFINE(cAIWayGraphTrace, cAIPathTrace, 0, 0)

namespace {

using WayNode = cAISvPathFinding::Node;

const WayNode* objectOf(const cAIGraph::Node* node)
{
    return node ? static_cast<const WayNode*>(node->mpObject) : nullptr;
}

float distanceSq(const cAIGraph::Node* a, const cAIGraph::Node* b)
{
    const WayNode* p = objectOf(a);
    const WayNode* q = objectOf(b);
    return p && q ? (p->mCenter - q->mCenter).lengthSq() : 0.0f;
}

// Of a and b the one nearer to; b on a tie or when a is missing.
cAIGraph::Node* nearerTo(cAIGraph::Node* a, cAIGraph::Node* b, const cAIGraph::Node* to)
{
    if (!a || !b)
        return a ? a : b;
    return distanceSq(a, to) < distanceSq(b, to) ? a : b;
}

// The link of from's object to the node object to; null when there is none.
const cAISvPathFinding::NodeLink* linkBetween(const WayNode* from, const WayNode* to)
{
    for (uint32_t k = 0; from && to && from->mpLink && k < from->mNumberOfLink; ++k)
        if (from->mpLink[k].mTarget == int32_t(to->mID))
            return &from->mpLink[k];
    return nullptr;
}

} // namespace

cAIWayGraphTrace::cAIWayGraphTrace()
{
    mRouteNode.setAutoDelete(false);
    mLowRoute.setAutoDelete(false);
}

void cAIWayGraphTrace::addJobs(cAITaskJobPrimList* list)
{
    using J = cAITaskJobPrim;
    list->append(J::create<&cAIWayGraphTrace::wayPointSearchJob>(this, J::KIND_NORMAL, PHASE_WAY_POINTS));
    list->append(J::create<&cAIWayGraphTrace::startLegJob>(this, J::KIND_NORMAL, PHASE_START_LEG));
    list->append(J::create<&cAIWayGraphTrace::segmentJob>(this, J::KIND_NORMAL, PHASE_SEGMENTS));
    list->append(J::create<&cAIWayGraphTrace::endLegJob>(this, J::KIND_NORMAL, PHASE_END_LEG));
    list->append(J::create<&cAIWayGraphTrace::buildPointsJob>(this, J::KIND_NORMAL, PHASE_POINTS));
}

cAISvPathFinding* cAIWayGraphTrace::getService() const
{
    if (mpService)
        return mpService;
    return sAI::mpInstance ? sAI::mpInstance->findService<cAISvWayPointGraph>() : nullptr;
}

cAISvWayPointGraph* cAIWayGraphTrace::graphService() const
{
    cAISvPathFinding* service = getService();
    if (service && service->isKindOf(&cAISvWayPointGraph::DTI()))
        return static_cast<cAISvWayPointGraph*>(service);
    return sAI::mpInstance ? sAI::mpInstance->findService<cAISvWayPointGraph>() : nullptr;
}

void cAIWayGraphTrace::reset(bool clearNodes)
{
    mSegmentIndex = 0;
    mPhase = PHASE_WAY_POINTS;
    mRouteNode.clear(true);
    mLowRoute.clear(true);
    cAIPathTrace::reset(clearNodes);
}

// ---- Route ----

bool cAIWayGraphTrace::setRoute(const KxVector3* start, const KxVector3* end, uint32_t)
{
    if (mbKeepProgress) {
        const bool inside = 0 < mProgressIndex && mProgressIndex < mRouteNode.getLength();
        const auto* current = inside ? static_cast<const WayNode*>(mRouteNode.get(mProgressIndex)) : nullptr;
        const auto* previous = inside ? static_cast<const WayNode*>(mRouteNode.get(mProgressIndex - 1)) : nullptr;
        mCurrentNodeID = current ? current->mID : 0;
        mPrevNodeID = previous ? previous->mID : 0;
    }
    reset(true);
    cAISvWayPointGraph* service = graphService();
    if (!service)
        return false;
    mpStartLow = mpStartWay = mpEndLink = mpStartLink = mpEndWay = mpEndLow = nullptr;
    mStartLowLink = mEndLowLink = -1;
    mpStartWay = service->findNodeAt(start, true);
    mpEndWay = service->findNodeAt(end, true);
    if (!mpStartWay || !mpEndWay)
        return false;
    // The two end low nodes of chain L.
    auto ends = [service](int32_t link, cAIGraph::Node** outFirst, cAIGraph::Node** outLast) {
        uint32_t first = 0, last = 0;
        if (link >= 0)
            service->getLowNodeRange(uint32_t(link), &first, &last);
        *outFirst = last > first ? service->getLowNodeArea(link, 0) : nullptr;
        *outLast = last > first ? service->getLowNodeArea(link, last - first - 1) : nullptr;
    };
    int32_t startLink = 0, endLink = 0;
    mpStartLow = service->findNearestLowNodeOnLinks(true, mpStartWay, start, &startLink);
    mpEndLow = service->findNearestLowNodeOnLinks(true, mpEndWay, end, &endLink);
    if (!mpStartLow || !mpEndLow)
        return false;
    mStartLowLink = startLink;
    mEndLowLink = endLink;
    cAIGraph::Node *a = nullptr, *b = nullptr;
    ends(startLink, &a, &b);
    mpStartLink = nearerTo(a, b, mpStartWay);
    ends(endLink, &a, &b);
    mpEndLink = nearerTo(a, b, mpEndWay);

    if (mpStartWay == mpEndWay) {
        if (startLink == endLink) {
            mpStartLink = nullptr;
            mpEndLink = mpStartLow;
        } else {
            cAIGraph::Node* end = nearerTo(a, b, mpStartLow);
            const WayNode* low = objectOf(mpStartLow);
            const WayNode* endObject = objectOf(end);
            if (low && low->mpGeometry && endObject && low->mpGeometry->testPoint(endObject->mCenter)) {
                mpStartLink = nullptr;
                mpEndLink = end;
            }
        }
    }
    mpStartNode = mpStartWay;
    mpEndNode = mpEndWay;
    const KxVector3 offset = service->mEnableWorldOffset ? service->mWorldOffset : KxVector3{};
    mStartPos = *start - offset;
    mEndPos = *end - offset;
    return true;
}

// ---- Jobs ----

bool cAIWayGraphTrace::atPhase(uint32_t phase)
{
    if (mPhase > phase) {
        nextJob();
        return false;
    }
    return true;
}

void cAIWayGraphTrace::enterPhase(uint32_t phase)
{
    mPhase = phase;
    mSegmentIndex = 0;
    mState = STATE_ROUTE_SET;
    mSearch = Search::None;
    nextJob();
}

bool cAIWayGraphTrace::beginLowSearch(cAIGraph::Node* from, cAIGraph::Node* to)
{
    cAISvPathFinding* service = getService();
    if (!service || !service->mpGraph)
        return false;
    mNodeNum = service->mpGraph->getAreaNum();
    if (!startSearch(from, to, STATE_ROUTE_SET, false))
        return false;
    mState = STATE_SEARCHING;
    mSearch = Search::Cell;
    return true;
}

void cAIWayGraphTrace::appendPath()
{
    for (uint32_t i = 0; i < getPathNum(); ++i)
        if (auto* object = static_cast<KxObject*>(getNodeObject(i, true)))
            mLowRoute.push(object);
}

bool cAIWayGraphTrace::lowSearchEnded()
{
    if (mState != STATE_SEARCHING) {
        finish();
        return false;
    }
    const uint32_t result = searchStep();
    if (result == RESULT_FOUND)
        appendPath();
    return result == RESULT_FOUND || (result & STATE_FAILED);
}

void cAIWayGraphTrace::wayPointSearchJob()
{
    if (!atPhase(PHASE_WAY_POINTS))
        return;
    if (mState == STATE_ROUTE_SET) {
        cAISvPathFinding* service = getService();
        if (!service || !service->mpGraph) {
            finish();
            return;
        }
        mNodeNum = service->mpGraph->getNodeNum();
        if (!beganSearch(startSearch(mpStartNode, mpEndNode, mState, false), Search::Cell))
            return;
    } else if (mState != STATE_SEARCHING) {
        finish();
        return;
    }
    const uint32_t result = searchStep();
    if (result != RESULT_FOUND) {
        takeSearchResult(result);
        return;
    }
    mRouteNode.clear(true);
    for (uint32_t i = 0; i < getPathNum(); ++i)
        if (auto* object = static_cast<KxObject*>(getNodeObject(i, true)))
            mRouteNode.push(object);
    const uint32_t n = mRouteNode.getLength();
    if (n > 1) {
        auto node = [this](uint32_t i) { return static_cast<const WayNode*>(mRouteNode.get(i)); };
        const cAISvPathFinding::NodeLink* first = linkBetween(node(0), node(1));
        if (first && first->mLowNodeLink == mStartLowLink)
            mpStartLink = nullptr;
        const cAISvPathFinding::NodeLink* last = linkBetween(node(n - 2), node(n - 1));
        if (last && last->mLowNodeLink == mEndLowLink)
            mpEndLink = nullptr;
    }
    enterPhase(PHASE_START_LEG);
}

void cAIWayGraphTrace::startLegJob()
{
    if (!atPhase(PHASE_START_LEG))
        return;
    if (mState == STATE_ROUTE_SET &&
        (!mpStartLow || !mpStartLink || mpStartLow == mpStartLink || !beginLowSearch(mpStartLow, mpStartLink))) {
        enterPhase(PHASE_SEGMENTS);
        return;
    }
    if (lowSearchEnded())
        enterPhase(PHASE_SEGMENTS);
}

void cAIWayGraphTrace::segmentJob()
{
    if (!atPhase(PHASE_SEGMENTS))
        return;
    cAISvWayPointGraph* service = graphService();
    while (mState == STATE_ROUTE_SET) {
        const uint32_t k = mSegmentIndex;
        const uint32_t n = mRouteNode.getLength();
        if (k + 1 >= n) {
            enterPhase(PHASE_END_LEG);
            return;
        }
        auto* from = static_cast<WayNode*>(mRouteNode.get(k));
        auto* to = static_cast<WayNode*>(mRouteNode.get(k + 1));
        const cAISvPathFinding::NodeLink* link = linkBetween(from, to);
        const int32_t chain = link ? link->mLowNodeLink : -1;
        uint32_t first = 0, last = 0;
        if (chain >= 0 && service)
            service->getLowNodeRange(uint32_t(chain), &first, &last);
        if (last <= first) {
            // No low nodes on this link: the way points stand for it.
            mLowRoute.push(from);
            mLowRoute.push(to);
            ++mSegmentIndex;
            continue;
        }
        cAIGraph::Node* a = service->getLowNodeArea(chain, 0);
        cAIGraph::Node* b = service->getLowNodeArea(chain, last - first - 1);
        cAIGraph::Node* wayK = service->mpGraph ? service->mpGraph->getNode(from->mID) : nullptr;
        cAIGraph::Node* begin = nearerTo(a, b, wayK);
        cAIGraph::Node* stop = begin == a ? b : a;
        auto inChain = [&](const cAIGraph::Node* low) { return low && first <= low->mID && low->mID < last; };
        if (k == 0 && inChain(mpStartLow))
            begin = mpStartLow;
        if (k + 2 == n && inChain(mpEndLow))
            stop = mpEndLow;
        if (!beginLowSearch(begin, stop)) {
            mState = STATE_CANNOT_BEGIN;
            finish();
            return;
        }
    }
    if (lowSearchEnded()) {
        // The next call goes on with the next segment.
        ++mSegmentIndex;
        mState = STATE_ROUTE_SET;
        mSearch = Search::None;
    }
}

void cAIWayGraphTrace::endLegJob()
{
    if (!atPhase(PHASE_END_LEG))
        return;
    if (mState == STATE_ROUTE_SET &&
        (!mpEndLink || !mpEndLow || mpEndLink == mpEndLow || !beginLowSearch(mpEndLink, mpEndLow))) {
        takeLowRoute();
        return;
    }
    if (lowSearchEnded())
        takeLowRoute();
}

void cAIWayGraphTrace::takeLowRoute()
{
    mRouteNode.clear(true);
    for (uint32_t i = 0; i < mLowRoute.getLength(); ++i)
        mRouteNode.push(mLowRoute.get(i));
    mLowRoute.clear(true);
    const uint32_t state = mRouteNode.getLength()  ? STATE_FOUND
                           : mpEndLink == mpEndLow ? STATE_SAME_NODE
                                                   : STATE_FAILED;
    enterPhase(PHASE_POINTS);
    mState = state;
}

void cAIWayGraphTrace::buildPointsJob()
{
    if (!atPhase(PHASE_POINTS))
        return;
    if (mState == STATE_FOUND && !mbSearchOnly)
        buildTracePoints();
    finish();
}

// ---- Points ----

void cAIWayGraphTrace::buildTracePoints()
{
    const uint32_t n = mRouteNode.getLength();
    auto nodeAt = [this](uint32_t j) { return static_cast<WayNode*>(mRouteNode.get(j)); };
    if (!appendRoutePoints(n, nodeAt, false))
        return;
    if (mbWidthKeep && mbAgentSize)
        spreadPoints(n);
    finishRoutePoints(n, mbStartRevision != 0, mbEndRevision != 0);
}

void cAIWayGraphTrace::spreadPoints(uint32_t n)
{
    const cAISvWayPointGraph* service = graphService();
    if (!service)
        return;
    KxRandom& random = sharedRandom();
    auto draw = [&](float h) {
        const float z = random.randf();
        const float x = random.randf();
        return KxVector3{(2.0f * x - 1.0f) * h, 0.0f, (2.0f * z - 1.0f) * h};
    };
    bool started = false;
    int32_t target = -1;
    float width = 0.0f;
    KxVector3 offset;
    uint32_t runStart = 0;
    for (uint32_t b = 0; b < n; ++b) {
        // Way points on the route have no link record: they stay out of the runs.
        const cAISvPathFinding::NodeLink* record = service->getLowNodeLink(static_cast<KxObject*>(mRouteNode.get(b)));
        if (!record)
            continue;
        if (!started) {
            started = true;
            width = record->mSize;
            offset = draw(width - mAgentWidth);
            runStart = b;
            target = record->mTarget;
            continue;
        }
        if (record->mTarget == target && b + 1 != n)
            continue;
        const float h = (width < record->mSize ? width : record->mSize) - mAgentWidth;
        width = record->mSize;
        const KxVector3 next = draw(h);
        const uint32_t m = b - runStart;
        for (uint32_t k = 0; k < m; ++k) {
            const float f = m > 1 ? float(k) / float(m - 1) : 0.0f;
            getPoint(runStart + k)->mPos += offset * (1.0f - f) + next * f;
        }
        offset = next;
        runStart = b;
        target = record->mTarget;
    }
}

// ---- Following ----

void* cAIWayGraphTrace::getPointNode(uint32_t pointIndex)
{
    if (!mEnableCurve)
        return mRouteNode.get(pointIndex);
    const TracePoint* point = getPoint(pointIndex);
    return point ? mRouteNode.get(point->mRouteIndex) : nullptr;
}

uint32_t cAIWayGraphTrace::getNextPosition(KxVector3* outTarget, const KxVector3* current, float arriveRadius,
                                           bool skipReached)
{
    cAISvPathFinding* service = getService();
    uint32_t result = NEXT_NONE;
    if (!readyToFollow(&result))
        return result;
    const KxVector3 offset = service && service->mEnableWorldOffset ? service->mWorldOffset : KxVector3{};
    return followPoints(outTarget, *current - offset, arriveRadius, skipReached, mbArriveInArea != 0, false,
                        [&](const TracePoint& point) { return point.mPos + offset; });
}

bool cAIWayGraphTrace::projectPosition(const KxVector3* position, KxVector3* out)
{
    return castOntoStaticCollision(position, out);
}
