#include "engine/ai/path/ai_graph.h"

#include "engine/core/property/property_list.h"

KX_DTI_DEFINE(cAIGraph, cAITask, 0, 0)
KX_DTI_DEFINE_RECORD(cAIGraph::Node, "cAIGraph::Node", KxObject, 0, 0, KxDTIFor<cAIGraph::Node>)
KX_DTI_DEFINE_RECORD(cAIGraph::Area, "cAIGraph::Area", cAIGraph::Node, 0, 0, KxDTIFor<cAIGraph::Area>)

void nAI::freeLinkChain(cAIGraph::Link* link)
{
    while (link) {
        cAIGraph::Link* next = link->mpNext;
        nAI::freeArray(cAIGraph::DTI(), link);
        link = next;
    }
}

// ---- Nodes ----

cAIGraph::Node::~Node()
{
    if (mbOwnLink)
        nAI::freeLinkChain(mpLink);
    mpLink = nullptr;
}

void cAIGraph::Node::registerProperties(KxPropertyList* list)
{
    KxObject::registerProperties(list);
    list->addProperty(KxProperty::member<KxProperty::TYPE_U16>(this, "mID", mID, KX_PROP_READONLY));
    list->addProperty(KxProperty::member<KxProperty::TYPE_U8>(this, "mNumberOfLink", mNumberOfLink, KX_PROP_READONLY));
}

cAIGraph::Area::~Area()
{
    if (mbOwnChildLink)
        nAI::freeLinkChain(mpChildLink);
    mpChildLink = nullptr;
}

// ---- Graph ----

cAIGraph::~cAIGraph()
{
    releaseNodes();
    releaseAreas();
    freeLinkPool(mpNodeLinkPool);
    freeLinkPool(mpAreaLinkPool);
    freeLinkPool(mpAreaChildLinkPool);
}

template <class T>
void cAIGraph::releaseArray(T*& array, uint32_t n, bool ownObjects)
{
    for (uint32_t i = 0; array && ownObjects && i < n; ++i)
        delete static_cast<KxObject*>(array[i].mpObject);
    nAI::deleteArray(DTI(), array, n);
}

void cAIGraph::releaseNodes()
{
    releaseArray(mpNode, mNodeNum, mbOwnNodeObject);
}

void cAIGraph::releaseAreas()
{
    releaseArray(mpArea, mAreaNum, mbOwnAreaObject);
}

void cAIGraph::setNodeNum(uint32_t n)
{
    releaseNodes();
    mNodeNum = n;
    mpNode = nAI::newArray<Node>(DTI(), n);
}

void cAIGraph::setAreaNum(uint16_t n)
{
    releaseAreas();
    mAreaNum = n;
    mpArea = nAI::newArray<Area>(DTI(), n);
}

void cAIGraph::assign(Node* node, void* object, uint32_t i, bool ownObject)
{
    if (!node)
        return;
    if (ownObject && node->mpObject != object)
        delete static_cast<KxObject*>(node->mpObject);
    node->mpObject = object;
    node->mID = static_cast<uint16_t>(i);
    node->mpOwner = this;
}

void cAIGraph::setNode(void* object, uint32_t i)
{
    assign(getNode(i), object, i, mbOwnNodeObject);
}

void cAIGraph::setArea(void* object, uint32_t i)
{
    assign(getArea(i), object, i, mbOwnAreaObject);
}

cAIGraph::Link* cAIGraph::allocLinkPool(uint32_t n)
{
    auto* pool = static_cast<Link*>(nAI::allocArray(DTI(), std::size_t(n) * sizeof(Link)));
    for (uint32_t i = 0; pool && i < n; ++i)
        pool[i] = Link{nullptr, 0.0f, nullptr, 0, 1, 0, 0};
    return pool;
}

void cAIGraph::freeLinkPool(Link*& pool)
{
    nAI::freeArray(DTI(), pool);
    pool = nullptr;
}

void cAIGraph::setNodeLinkPool(uint32_t n)
{
    freeLinkPool(mpNodeLinkPool);
    mpNodeLinkPool = allocLinkPool(n);
    mNodeLinkPoolNum = n;
}

void cAIGraph::setAreaLinkPool(uint16_t n)
{
    freeLinkPool(mpAreaLinkPool);
    mpAreaLinkPool = allocLinkPool(n);
    mAreaLinkPoolNum = n;
}

void cAIGraph::setAreaChildLinkPool(uint16_t n)
{
    freeLinkPool(mpAreaChildLinkPool);
    mpAreaChildLinkPool = allocLinkPool(n);
    mAreaChildLinkPoolNum = n;
}

cAIGraph::Link* cAIGraph::takeLink(LinkSource& source)
{
    if (source.mPoolNum) {
        if (!source.mpPool || source.mTaken >= source.mPoolNum)
            return nullptr;
        return &source.mpPool[source.mTaken++];
    }
    auto* link = static_cast<Link*>(nAI::allocArray(DTI(), sizeof(Link)));
    if (link)
        *link = Link{nullptr, 0.0f, nullptr, 0, 1, 0, 0};
    return link;
}

template <class Target, class Call>
void cAIGraph::buildList(LinkSource& source, Target&& target, Link*& list, uint8_t& count, uint8_t& own,
                         bool countIterator, Call&& call)
{
    uint32_t iterator = 0;
    uint32_t targetIndex = 0;
    float cost = 0.0f;
    uint32_t userData = 0;
    uint32_t made = 0;
    Link* last = list;
    while (last && last->mpNext)
        last = last->mpNext;
    while (call(&iterator, &targetIndex, &cost, &userData)) {
        if (Link* link = takeLink(source)) {
            link->mpTarget = target(targetIndex);
            link->mCost = cost;
            link->mUserData = userData;
            link->mpNext = nullptr;
            (last ? last->mpNext : list) = link;
            last = link;
            ++made;
            if (!source.mPoolNum)
                own = 1;
        }
        targetIndex = 0;
        cost = 0.0f;
        userData = 0;
    }
    count = static_cast<uint8_t>(countIterator ? iterator : count + made);
}

void cAIGraph::buildNodeLists(NodeLinkFn nodeFn, void* nodeUser, bool countIterator)
{
    if (!nodeFn)
        return;
    LinkSource source{mpNodeLinkPool, mNodeLinkPoolNum, 0};
    for (uint32_t i = 0; mpNode && i < mNodeNum; ++i) {
        Node& node = mpNode[i];
        buildList(
            source, [this](uint32_t t) { return getNode(t); }, node.mpLink, node.mNumberOfLink, node.mbOwnLink,
            countIterator,
            [&](uint32_t* it, uint32_t* target, float* cost, uint32_t* user) {
                return nodeFn(nodeUser, node.mpObject, it, target, cost, user);
            });
    }
}

void cAIGraph::buildNodeLinks(NodeLinkFn nodeFn, void* nodeUser)
{
    buildNodeLists(nodeFn, nodeUser, true);
}

void cAIGraph::buildLinks(NodeLinkFn nodeFn, AreaLinkFn areaFn, void* nodeUser, void* areaUser)
{
    if (areaFn) {
        LinkSource neighbours{mpAreaLinkPool, mAreaLinkPoolNum, 0};
        LinkSource children{mpAreaChildLinkPool, mAreaChildLinkPoolNum, 0};
        auto area = [this](uint32_t t) -> Node* { return getArea(t); };
        for (uint32_t i = 0; mpArea && i < mAreaNum; ++i) {
            Area& a = mpArea[i];
            buildList(neighbours, area, a.mpLink, a.mNumberOfLink, a.mbOwnLink, false,
                      [&](uint32_t* it, uint32_t* target, float* cost, uint32_t* user) {
                          return areaFn(areaUser, a.mpObject, it, target, cost, user, true);
                      });
            buildList(children, area, a.mpChildLink, a.mNumberOfChildLink, a.mbOwnChildLink, false,
                      [&](uint32_t* it, uint32_t* target, float* cost, uint32_t* user) {
                          return areaFn(areaUser, a.mpObject, it, target, cost, user, false);
                      });
        }
    }
    buildNodeLists(nodeFn, nodeUser, false);
}

void cAIGraph::appendLink(Node* node, Link* link)
{
    if (!node || !link)
        return;
    link->mpNext = nullptr;
    Link** place = &node->mpLink;
    while (*place)
        place = &(*place)->mpNext;
    *place = link;
    ++node->mNumberOfLink;
}

void cAIGraph::removeLink(Node* node, Link* link)
{
    if (!node || !link)
        return;
    for (Link** place = &node->mpLink; *place; place = &(*place)->mpNext) {
        if (*place == link) {
            *place = link->mpNext;
            link->mpNext = nullptr;
            --node->mNumberOfLink;
            return;
        }
    }
}
