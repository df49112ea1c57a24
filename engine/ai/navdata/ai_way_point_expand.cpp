#include "engine/ai/navdata/ai_way_point_expand.h"

#include <algorithm>

#include "engine/core/property/property_list.h"

KX_DTI_DEFINE(rAIWayPointExpand, cResource, 0, 0)
KX_DTI_DEFINE_RECORD(rAIWayPointExpand::WayPoint, "rAIWayPointExpand::WayPoint", rAIWayPoint, 0, 0,
                     KxDTIFor<rAIWayPointExpand::WayPoint>)
KX_DTI_DEFINE_RECORD(rAIWayPointExpand::ExpandInfo, "rAIWayPointExpand::ExpandInfo", cAIResource, 0, 0,
                     KxDTIFor<rAIWayPointExpand::ExpandInfo>)

namespace {

constexpr uint32_t kWayPointAttr = 0x8;
constexpr uint32_t kExpandAttr = 0x12;

} // namespace

// ---- Way point ----

rAIWayPointExpand::WayPoint::WayPoint()
{
    setAttr(kWayPointAttr);
}

void rAIWayPointExpand::WayPoint::registerProperties(KxPropertyList* list)
{
    rAIWayPoint::registerProperties(list);
    list->addProperty(
        KxProperty::accessor<KxProperty::TYPE_CLASSREF, &WayPoint::getNode, &WayPoint::setNode, &WayPoint::getNodeCount,
                             &WayPoint::resizeNodes>(this, "mpNode", KX_PROP_ARRAY));
}

rAIWayPointExpand::WayPoint::~WayPoint()
{
    resizeNodes(0);
}

void rAIWayPointExpand::WayPoint::setNode(KxObject* node, uint32_t i)
{
    if (i >= mNumberOfNode || !mpNodeTable || mpNodeTable[i] == node)
        return;
    if (node && !node->isKindOf(&rAIWayPoint::Node::DTI()))
        return;
    KxObject* old = mpNodeTable[i];
    mpNodeTable[i] = static_cast<rAIWayPoint::Node*>(node);
    nAI::releaseOwned(old);
}

void rAIWayPointExpand::WayPoint::resizeNodes(uint32_t n)
{
    Node** table = mpNodeTable;
    const uint32_t count = mNumberOfNode;
    mpNodeTable = nullptr;
    mNumberOfNode = 0;
    for (uint32_t i = 0; table && i < count; ++i)
        nAI::releaseOwned(table[i]);
    nAI::freeArray(rAIWayPoint::DTI(), table);
    // A file holds at most one object per table entry.
    if (n == 0 || n > kObjectTable)
        return;
    mpNodeTable = static_cast<Node**>(nAI::allocArray(rAIWayPoint::DTI(), std::size_t(n) * sizeof(Node*)));
    if (!mpNodeTable)
        return;
    std::fill_n(mpNodeTable, n, nullptr);
    mNumberOfNode = n;
}

// ---- Expansion record ----

void rAIWayPointExpand::ExpandInfo::registerProperties(KxPropertyList* list)
{
    cAIResource::registerProperties(list);
    list->addProperty(KxProperty::member<KxProperty::TYPE_U32>(this, "mNodeAttribute", mNodeAttribute));
}

void rAIWayPointExpand::ExpandInfo::copyFrom(ExpandInfo& source)
{
    copyProperties(source);
}

// ---- Resource ----

rAIWayPointExpand::rAIWayPointExpand()
{
    setAttr(kExpandAttr);
}

rAIWayPointExpand::~rAIWayPointExpand()
{
    clear();
}

void rAIWayPointExpand::clear()
{
    mpWayPoint.reset();
    mExpandInfoList.clear();
}

void rAIWayPointExpand::registerProperties(KxPropertyList* list)
{
    cResource::registerProperties(list);
    list->addProperty(KxProperty::accessor<KxProperty::TYPE_CLASSREF, &rAIWayPointExpand::getWayPointObject,
                                           &rAIWayPointExpand::setWayPointObject>(this, "mpWayPoint"));
    list->addProperty(
        KxProperty::accessor<KxProperty::TYPE_CLASSREF, &rAIWayPointExpand::getInfo, &rAIWayPointExpand::setInfo,
                             &rAIWayPointExpand::getInfoCount, &rAIWayPointExpand::resizeInfos>(
            this, "mExpandInfoList", KX_PROP_ARRAY | KX_PROP_SCENE));
}

bool rAIWayPointExpand::load(KxStream* stream)
{
    return nAI::loadOwnedTree(stream, kFormat, this, &rAIWayPointExpand::clearRoot);
}
