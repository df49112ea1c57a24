#include "engine/ai/path/ai_field_path_trace.h"

#include "engine/ai/path/ai_sv_open_field.h"
#include "engine/ai/system/ai_system.h"
#include "engine/math/geometry/geom_aabb.h"

KX_DTI_DEFINE(cAIFieldPathTrace, cAIWayPathTrace, 0, 0)
KX_DTI_DEFINE_RECORD(cAIFieldPathTrace::FieldTracePoint, "cAIFieldPathTrace::FieldTracePoint", cAIPathTrace::TracePoint,
                     0, 0, KxDTIFor<cAIFieldPathTrace::FieldTracePoint>)

namespace {

using FieldPoint = cAIFieldPathTrace::FieldTracePoint;

const FieldPoint* asField(const cAIPathTrace::TracePoint* point)
{
    return point && point->isKindOf(&FieldPoint::DTI()) ? static_cast<const FieldPoint*>(point) : nullptr;
}

} // namespace

void cAIFieldPathTrace::addJobs(cAITaskJobPrimList* list)
{
    list->append(cAITaskJobPrim::create<&cAIFieldPathTrace::fieldSearchJob>(this, cAITaskJobPrim::KIND_NORMAL, 0));
    list->append(cAITaskJobPrim::create<&cAIFieldPathTrace::buildFieldPointsJob>(this, cAITaskJobPrim::KIND_NORMAL, 1));
}

cAISvOpenField* cAIFieldPathTrace::openField() const
{
    if (mpOpenField)
        return mpOpenField;
    return sAI::mpInstance ? sAI::mpInstance->findService<cAISvOpenField>() : nullptr;
}

cAISvPathFinding* cAIFieldPathTrace::getService() const
{
    const cAISvOpenField* field = openField();
    if (!field || !field->mpCell || field->mNumberOfCell == 0)
        return nullptr;
    return field->mpCell[field->mNumberOfCell / 2].mpService;
}

// ---- Route ----

bool cAIFieldPathTrace::setRoute(const KxVector3* start, const KxVector3* end, uint32_t)
{
    cAISvOpenField* field = openField();
    if (mbKeepProgress) {
        bool keep = false;
        if (field && field->mResetCount != 0 && field->mResetCount != mLastResetCount) {
            mLastResetCount = field->mResetCount;
        } else if (field && getPointNum() && 0 < mProgressIndex && mProgressIndex < getPathNum()) {
            const FieldPoint* previous = asField(getPoint(mProgressIndex - 1));
            const FieldPoint* current = asField(getPoint(mProgressIndex));
            keep = previous && current && field->hasBlock(previous->mBlock) && field->hasBlock(current->mBlock);
        }
        const auto* current = keep ? static_cast<const cAISvPathFinding::Node*>(getPointNode(mProgressIndex)) : nullptr;
        const auto* previous =
            keep ? static_cast<const cAISvPathFinding::Node*>(getPointNode(mProgressIndex - 1)) : nullptr;
        mCurrentNodeID = current ? current->mID : 0;
        mPrevNodeID = previous ? previous->mID : 0;
    }
    reset(true);
    if (!field)
        return false;
    mLastResetCount = field->mResetCount;
    mRouteCenterBlock = field->mCenterBlock;
    const KxVector3 origin = mbUseOrigin ? mOrigin : KxVector3{};
    mStartPos = *start - origin;
    mEndPos = *end - origin;
    mpStartNode = field->findNode(&mStartPos, 0, false);
    mpEndNode = field->findNode(&mEndPos, 0, false);
    return mpStartNode && mpEndNode;
}

void cAIFieldPathTrace::fieldSearchJob()
{
    const cAISvOpenField* field = openField();
    searchJobOver(field != nullptr, field ? field->mTotalNumberOfNode : 0, true);
}

void cAIFieldPathTrace::buildFieldPointsJob()
{
    if (mState == STATE_FOUND && !mbSearchOnly)
        buildTracePoints();
    finish();
}

cAIPathTrace::TracePoint* cAIFieldPathTrace::newRoutePoint(uint32_t routeIndex)
{
    auto* point = new FieldPoint;
    const auto* node = static_cast<const cAIGraph::Node*>(getNodeObject(routeIndex, false));
    if (point && node && node->mpOwner) {
        const uint32_t index = node->mpOwner->mGraphIndex;
        point->mCellIndex = uint8_t(cAISvOpenField::cellOfGraph(index));
        point->mBlock = uint16_t(cAISvOpenField::blockOfGraph(index));
    }
    return point;
}

cAIPathTrace::TracePoint* cAIFieldPathTrace::newPointLike(const TracePoint& source)
{
    auto* point = new FieldPoint;
    if (const FieldPoint* field = asField(&source); point && field) {
        point->mCellIndex = field->mCellIndex;
        point->mBlock = field->mBlock;
    }
    return point;
}

// ---- Following ----

KxVector3 cAIFieldPathTrace::placePoint(const TracePoint& point) const
{
    KxVector3 p = point.mPos;
    const cAISvOpenField* field = openField();
    const FieldPoint* fieldPoint = asField(&point);
    if (field && fieldPoint && fieldPoint->mCellIndex < field->mNumberOfCell)
        if (const KxMatrix44* m = placingTransform(field->mpCell[fieldPoint->mCellIndex].mpService))
            p = transformDivide(*m, p);
    return mbUseOrigin ? p + mOrigin : p;
}

KxVector4* cAIFieldPathTrace::getPointPosition(KxVector4* out, uint32_t pointIndex)
{
    *out = {};
    if (const TracePoint* point = getPoint(pointIndex))
        *out = {placePoint(*point), 0.0f};
    return out;
}

bool cAIFieldPathTrace::replanNodes(cAISvPathFinding*, cAIGraph::Node** outFirst, cAIGraph::Node** outSecond)
{
    const TracePoint* a = getPoint(mProgressIndex);
    const TracePoint* b = getPoint(mProgressIndex + 1);
    const uint32_t first = mEnableCurve && a ? a->mRouteIndex : mProgressIndex;
    const uint32_t second = mEnableCurve && b ? b->mRouteIndex : mProgressIndex + 1;
    *outFirst = static_cast<cAIGraph::Node*>(getNodeObject(first, false));
    *outSecond = static_cast<cAIGraph::Node*>(getNodeObject(second, false));
    return *outFirst && *outSecond;
}

bool cAIFieldPathTrace::routeBlocksLoaded(const cAISvOpenField& field) const
{
    for (uint32_t i = mProgressIndex ? mProgressIndex - 1 : 0; i < getPointNum(); ++i) {
        const FieldPoint* point = asField(getPoint(i));
        if (!point || !field.hasBlock(point->mBlock))
            return false;
    }
    return true;
}

uint32_t cAIFieldPathTrace::dropRoute()
{
    reset(true);
    return NEXT_REPLAN;
}

uint32_t cAIFieldPathTrace::getNextPosition(KxVector3* outTarget, const KxVector3* current, float arriveRadius,
                                            bool skipReached)
{
    cAISvOpenField* field = openField();
    // A reset since the route was set freed the graphs its nodes lie in:
    // drop it before the search touches them.
    if (field && mpStartNode && field->mResetCount != 0 && field->mResetCount != mLastResetCount) {
        mLastResetCount = field->mResetCount;
        return dropRoute();
    }
    // So does a shift while the route has no points yet: the cells that left
    // the window were rebuilt.
    if (field && mpStartNode && getPointNum() == 0 && field->mCenterBlock != mRouteCenterBlock)
        return dropRoute();
    const bool hadPoints = getPointNum() != 0;
    if (!runIfDue())
        return NEXT_NONE;
    if (!hadPoints)
        keepProgress();
    if (getPointNum() == 0 || !field)
        return getTaskStatus() == STATUS_BUILDING ? NEXT_BUILDING : NEXT_NONE;
    const KxVector3 here = mbUseOrigin ? *current - mOrigin : *current;
    KxGeomAABB bounds;
    const KxAABB& b = field->getBounds(&bounds)->mAABB;
    if (here.x < b.minpos.x || here.x > b.maxpos.x || here.y < b.minpos.y || here.y > b.maxpos.y ||
        here.z < b.minpos.z || here.z > b.maxpos.z)
        return dropRoute();
    if (!routeBlocksLoaded(*field))
        return dropRoute();
    if (field->mResetCount == 0) {
        mLastResetCount = 0;
    } else if (field->mResetCount != mLastResetCount) {
        mLastResetCount = field->mResetCount;
        return dropRoute();
    }
    if (mbReplan && replanDue())
        return dropRoute();
    return followPoints(outTarget, *current, arriveRadius, skipReached, false, true,
                        [this](const TracePoint& point) { return placePoint(point); });
}
