#include "engine/ai/system/ai_sv_way_point.h"

#include "engine/core/property/property_list.h"

KX_DTI_DEFINE(cAISvWayPoint, cAIService, 0, 0)
KX_DTI_DEFINE(cAISvWayPointExpand, cAISvWayPoint, 0, 0)

namespace {

// The expansion number lies in the low half of a node's first word.
constexpr uint32_t kExpandNumberMask = 0xFFFF;
// Nodes with fewer attribute words carry no expansion number.
constexpr uint32_t kExpandWords = 2;
// "mpWayPointExpand" is read-only and not stored.
constexpr uint16_t kExpandPropertyAttr = KX_PROP_READONLY | KX_PROP_TRANSIENT;

} // namespace

// ---- Way-point service ----

cAISvWayPoint::cAISvWayPoint() = default;

cAISvWayPoint::~cAISvWayPoint()
{
    if (mpWayPoint)
        mpWayPoint->release();
}

void cAISvWayPoint::moveWorldOffset(const KxVector3* delta, const KxVector3* origin)
{
    if (origin->x == 0.0f && origin->y == 0.0f && origin->z == 0.0f)
        mWorldOffset += *delta;
    else
        mWorldOffset = *origin;
}

void cAISvWayPoint::setWayPoint(rAIWayPoint* way)
{
    if (way)
        way->addRef();
    if (mpWayPoint)
        mpWayPoint->release();
    mpWayPoint = way;
}

void cAISvWayPoint::makeNodeRecord(cAISvWayPoint*, NodeRecord* record, rAIWayPoint::Node* node)
{
    record->mNodeNumber = node->mID;
    record->mPos = {node->mPos, 0.0f};
    record->mZero = 0;
    record->mNumberOfAttribute = node->attributeCount();
    record->mpAttribute = record->mNumberOfAttribute ? node->mpAttribute : nullptr;
    record->mpExpandInfo = nullptr;
}

// ---- Expansion service ----

cAISvWayPointExpand::cAISvWayPointExpand()
{
    mpNodeRecordFunc = &cAISvWayPointExpand::makeNodeRecord;
}

cAISvWayPointExpand::~cAISvWayPointExpand()
{
    dropWayPoint();
    if (mpWayPointExpand)
        mpWayPointExpand->release();
    mpWayPointExpand = nullptr;
}

void cAISvWayPointExpand::registerProperties(KxPropertyList* list)
{
    cAIService::registerProperties(list);
    list->addProperty(
        KxProperty::accessor<KxProperty::TYPE_CLASSREF, &cAISvWayPointExpand::getExpandObject,
                             &cAISvWayPointExpand::setExpandObject>(this, "mpWayPointExpand", kExpandPropertyAttr));
}

void cAISvWayPointExpand::dropWayPoint()
{
    if (mpWayPoint && !mIsBorrowedWayPoint)
        mpWayPoint->release();
    mpWayPoint = nullptr;
}

void cAISvWayPointExpand::setWayPointExpand(rAIWayPointExpand* resource)
{
    dropWayPoint();
    if (resource)
        resource->addRef();
    if (mpWayPointExpand)
        mpWayPointExpand->release();
    mpWayPointExpand = resource;
    if (resource)
        mpWayPoint = resource->getWayPoint();
    mIsBorrowedWayPoint = 1;
}

void cAISvWayPointExpand::makeNodeRecord(cAISvWayPoint* service, NodeRecord* record, rAIWayPoint::Node* node)
{
    cAISvWayPoint::makeNodeRecord(service, record, node);
    if (!record->mpAttribute || record->mNumberOfAttribute < kExpandWords)
        return;
    const uint32_t number = record->mpAttribute[0] & kExpandNumberMask;
    const rAIWayPointExpand* resource = static_cast<cAISvWayPointExpand*>(service)->mpWayPointExpand;
    if (resource && number != 0)
        record->mpExpandInfo = resource->getExpandInfo(number - 1);
    else
        record->mpAttribute[0] = 0;
}
