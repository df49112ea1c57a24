#include "engine/ai/navdata/ai_way_point_graph.h"

#include <cstring>
#include <functional>

#include "engine/ai/navdata/nav_read_limits.h"
#include "engine/ai/navdata/way_records.h"
#include "engine/ai/path/ai_quad_tree.h"
#include "engine/ai/system/ai_object.h"
#include "engine/core/property/property_list.h"
#include "engine/core/serial/stream_reader.h"
#include "engine/core/serial/stream_writer.h"
#include "engine/math/geometry/geom_obb.h"
#include "engine/math/geometry/geom_sphere.h"

using Graph = rAIWayPointGraph;

KX_DTI_DEFINE(rAIWayPointGraph, cResource, 0, 0)
KX_DTI_DEFINE_RECORD(rAIWayPointGraph::Link, "rAIWayPointGraph::Link", KxObject, 0, 0, KxDTIFor<rAIWayPointGraph::Link>)
KX_DTI_DEFINE_RECORD(rAIWayPointGraph::Node, "rAIWayPointGraph::Node", KxObject, 0, 0, KxDTIFor<rAIWayPointGraph::Node>)
KX_DTI_DEFINE_RECORD(rAIWayPointGraph::NodeGraph, "rAIWayPointGraph::NodeGraph", KxObject, 0, 0,
                     KxDTIFor<rAIWayPointGraph::NodeGraph>)

namespace {

// Smallest records the counts are checked against.
constexpr uint64_t kMinNodeRecord = 4 + 12 + 4 + 4 + 4 + 1;
constexpr uint64_t kMinLinkRecord = 2 + 4 + 4 + 2 + 1;
constexpr uint64_t kCellEntry = 8;
constexpr uint32_t kValueMask = 0xFFFF;
constexpr uint32_t kGraphShift = 16;

uint32_t* newWords(uint32_t n)
{
    if (n == 0)
        return nullptr;
    auto* words = static_cast<uint32_t*>(nAI::allocArray(Graph::DTI(), std::size_t(n) * sizeof(uint32_t)));
    if (words)
        std::memset(words, 0, std::size_t(n) * sizeof(uint32_t));
    return words;
}

// Replaces list by a zero-filled one of n words holding the first words of
// source; returns the new length.
uint32_t replaceWords(uint32_t*& list, uint32_t n, const uint32_t* source = nullptr, uint32_t sourceCount = 0)
{
    uint32_t* words = newWords(n);
    for (uint32_t k = 0; words && source && k < n && k < sourceCount; ++k)
        words[k] = source[k];
    nAI::freeArray(Graph::DTI(), list);
    list = words;
    return words ? n : 0;
}

template <class T>
uint32_t replaceArray(T*& array, uint32_t& capacity, uint32_t n)
{
    nAI::deleteArray(T::DTI(), array, capacity);
    array = n ? nAI::newArray<T>(T::DTI(), n) : nullptr;
    capacity = array ? n : 0;
    return capacity;
}

KxGeometry* copyShape(const KxGeometry* shape)
{
    if (shape && shape->isKindOf(&KxGeomSphere::DTI())) {
        KxGeomSphere* copy = KxGeomSphere::createInstance();
        if (copy)
            copy->mSphere = static_cast<const KxGeomSphere*>(shape)->mSphere;
        return copy;
    }
    if (shape && shape->isKindOf(&KxGeomOBB::DTI())) {
        KxGeomOBB* copy = KxGeomOBB::createInstance();
        if (copy)
            copy->mOBB = static_cast<const KxGeomOBB*>(shape)->mOBB;
        return copy;
    }
    return nullptr;
}

// Position of node in a node array of count elements; kNoNode when it is
// not one of them.
uint32_t positionIn(const void* node, const Graph::Node* array, uint32_t count)
{
    const std::less<const void*> before;
    if (!node || !array || before(node, array) || !before(node, array + count))
        return Graph::kNoNode;
    return static_cast<uint32_t>(static_cast<const Graph::Node*>(node) - array);
}

} // namespace

// ---- Link ----

Graph::Link::~Link()
{
    nAI::freeArray(Graph::DTI(), mpAttribute);
}

void Graph::Link::registerProperties(KxPropertyList* list)
{
    KxObject::registerProperties(list);
    using L = Link;
    list->addProperty(KxProperty::member<KxProperty::TYPE_U16>(this, "mIndex", mIndex));
    list->addProperty(KxProperty::member<KxProperty::TYPE_U32>(this, "mAttribute", mAttribute));
    list->addProperty(KxProperty::member<KxProperty::TYPE_U16>(this, "mSubIndex", mSubIndex));
    list->addProperty(KxProperty::member<KxProperty::TYPE_U8>(this, "mNumberOfAttribute", mNumberOfAttribute));
    list->addProperty(KxProperty::accessor<KxProperty::TYPE_U32, &L::getAttribute, &L::setAttribute, &L::attributeCount,
                                           &L::resizeAttribute>(this, "mpAttribute", KX_PROP_ARRAY));
    list->addProperty(KxProperty::member<KxProperty::TYPE_F32>(this, "mSize", mSize));
    list->addProperty(KxProperty::member<KxProperty::TYPE_F32>(this, "mHeight", mHeight));
}

void Graph::Link::setAttribute(uint32_t value, uint32_t i)
{
    if (i < attributeCount())
        mpAttribute[i] = value;
}

void Graph::Link::resizeAttribute(uint32_t n)
{
    mCapacity = replaceWords(mpAttribute, n & 0xFF);
    mNumberOfAttribute = static_cast<uint8_t>(mCapacity);
}

void Graph::Link::copyFrom(const Link& other)
{
    if (&other == this)
        return;
    mIndex = other.mIndex;
    mSubIndex = other.mSubIndex;
    mAttribute = other.mAttribute;
    mSize = other.mSize;
    mHeight = other.mHeight;
    mCapacity = replaceWords(mpAttribute, other.attributeCount(), other.mpAttribute, other.attributeCount());
    mNumberOfAttribute = static_cast<uint8_t>(mCapacity);
}

// ---- Node ----

Graph::Node::~Node()
{
    nAI::freeArray(Graph::DTI(), mpAttribute);
    resizeLinkPtr(0);
    resizeLinkEntry(0);
    delete mpGeometry;
}

void Graph::Node::registerProperties(KxPropertyList* list)
{
    KxObject::registerProperties(list);
    using N = Node;
    list->addProperty(KxProperty::member<KxProperty::TYPE_U32>(this, "mID", mID));
    list->addProperty(KxProperty::member<KxProperty::TYPE_VECTOR3>(this, "mPos", mPos));
    list->addProperty(KxProperty::member<KxProperty::TYPE_F32>(this, "mCost", mCost));
    list->addProperty(KxProperty::member<KxProperty::TYPE_U32>(this, "mNumberOfAttribute", mNumberOfAttribute));
    list->addProperty(KxProperty::member<KxProperty::TYPE_U32>(this, "mNumberOfLink", mNumberOfLink));
    list->addProperty(KxProperty::accessor<KxProperty::TYPE_U32, &N::getAttribute, &N::setAttribute, &N::attributeCount,
                                           &N::resizeAttribute>(this, "mpAttribute", KX_PROP_ARRAY));
    list->addProperty(KxProperty::accessor<KxProperty::TYPE_CLASS, &N::getLinkEntry, &N::setLinkEntry,
                                           &N::linkEntryCount, &N::resizeLinkEntry>(this, "mpLink", KX_PROP_ARRAY));
    list->addProperty(KxProperty::accessor<KxProperty::TYPE_CLASSREF, &N::getLinkPtr, &N::setLinkPtr, &N::linkCount,
                                           &N::resizeLinkPtr>(this, "mpLinkPtr", KX_PROP_ARRAY));
    list->addProperty(KxProperty::member<KxProperty::TYPE_U8>(this, "mType", mType));
    list->addProperty(
        KxProperty::accessor<KxProperty::TYPE_CLASSREF, &N::getGeometry, &N::setGeometry>(this, "mpGeometry"));
}

void Graph::Node::setAttribute(uint32_t value, uint32_t i)
{
    if (i < attributeCount())
        mpAttribute[i] = value;
}

void Graph::Node::resizeAttribute(uint32_t n)
{
    mNumberOfAttribute = mAttributeCapacity = replaceWords(mpAttribute, n);
}

void Graph::Node::setLinkEntry(Link* link, uint32_t i)
{
    if (link && i < linkEntryCount())
        mpLink[i].copyFrom(*link);
}

void Graph::Node::setLinkPtr(Link* link, uint32_t i)
{
    if (link && i < linkCount())
        mpLinkPtr[i].copyFrom(*link);
}

void Graph::Node::resizeLinkEntry(uint32_t n)
{
    mNumberOfLinkEntry = replaceArray(mpLink, mLinkEntryCapacity, n);
}

void Graph::Node::resizeLinkPtr(uint32_t n)
{
    mNumberOfLink = replaceArray(mpLinkPtr, mLinkPtrCapacity, n);
}

void Graph::Node::setGeometry(KxObject* shape)
{
    if ((shape && !shape->isKindOf(&KxGeometry::DTI())) || shape == mpGeometry)
        return;
    delete mpGeometry;
    mpGeometry = static_cast<KxGeometry*>(shape);
}

void Graph::Node::copyFrom(const Node& other)
{
    if (&other == this)
        return;
    mID = other.mID;
    mPos = other.mPos;
    mCost = other.mCost;
    mType = other.mType;
    mNumberOfAttribute = mAttributeCapacity =
        replaceWords(mpAttribute, other.attributeCount(), other.mpAttribute, other.attributeCount());
    resizeLinkPtr(other.linkCount());
    for (uint32_t k = 0; k < linkCount(); ++k)
        mpLinkPtr[k].copyFrom(other.mpLinkPtr[k]);
    resizeLinkEntry(other.linkEntryCount());
    for (uint32_t k = 0; k < linkEntryCount(); ++k)
        mpLink[k].copyFrom(other.mpLink[k]);
    setGeometry(copyShape(other.mpGeometry));
}

// ---- Node graph ----

Graph::NodeGraph::~NodeGraph()
{
    resizeNodePtr(0);
    resizeNodeEntry(0);
    resizeLowNode(0);
}

void Graph::NodeGraph::registerProperties(KxPropertyList* list)
{
    KxObject::registerProperties(list);
    using G = NodeGraph;
    list->addProperty(KxProperty::member<KxProperty::TYPE_U32>(this, "mNumberOfNode", mNumberOfNode));
    list->addProperty(KxProperty::accessor<KxProperty::TYPE_CLASS, &G::getNodeEntry, &G::setNodeEntry,
                                           &G::nodeEntryCount, &G::resizeNodeEntry>(this, "Node", KX_PROP_ARRAY));
    list->addProperty(KxProperty::accessor<KxProperty::TYPE_CLASSREF, &G::getNodePtr, &G::setNodePtr, &G::nodeCount,
                                           &G::resizeNodePtr>(this, "NodePtr", KX_PROP_ARRAY));
    list->addProperty(KxProperty::member<KxProperty::TYPE_U32>(this, "mNumberOfLowNode", mNumberOfLowNode));
    list->addProperty(KxProperty::accessor<KxProperty::TYPE_CLASSREF, &G::getLowNode, &G::setLowNode, &G::lowNodeCount,
                                           &G::resizeLowNode>(this, "LowNode", KX_PROP_ARRAY));
}

void Graph::NodeGraph::setNodeEntry(Node* node, uint32_t i)
{
    if (node && i < nodeEntryCount())
        mpNodeEntry[i].copyFrom(*node);
}

void Graph::NodeGraph::setNodePtr(Node* node, uint32_t i)
{
    if (node && i < nodeCount())
        mpNodePtr[i].copyFrom(*node);
}

void Graph::NodeGraph::resizeNodeEntry(uint32_t n)
{
    mNumberOfNodeEntry = replaceArray(mpNodeEntry, mNodeEntryCapacity, n);
}

void Graph::NodeGraph::resizeNodePtr(uint32_t n)
{
    mNumberOfNode = replaceArray(mpNodePtr, mNodePtrCapacity, n);
}

void Graph::NodeGraph::setLowNode(KxObject* graph, uint32_t i)
{
    if ((graph && !graph->isKindOf(&NodeGraph::DTI())) || i >= lowNodeCount() || mpLowNode[i] == graph || graph == this)
        return;
    delete mpLowNode[i];
    mpLowNode[i] = static_cast<NodeGraph*>(graph);
}

void Graph::NodeGraph::resizeLowNode(uint32_t n)
{
    for (uint32_t i = 0; i < mLowNodeCapacity; ++i)
        delete mpLowNode[i];
    nAI::freeArray(Graph::DTI(), mpLowNode);
    mpLowNode = nullptr;
    mLowNodeCapacity = 0;
    mNumberOfLowNode = 0;
    if (n == 0)
        return;
    mpLowNode = static_cast<NodeGraph**>(nAI::allocArray(Graph::DTI(), std::size_t(n) * sizeof(NodeGraph*)));
    if (!mpLowNode)
        return;
    for (uint32_t i = 0; i < n; ++i)
        mpLowNode[i] = nullptr;
    mNumberOfLowNode = mLowNodeCapacity = n;
}

bool Graph::NodeGraph::read(KxStreamReader* reader, NodeGraph* graph, uint32_t depth)
{
    if (!graph || depth > kMaxDepth)
        return false;
    const uint32_t nodes = reader->readU32();
    if (!nNavRead::fits(*reader, nodes, kMinNodeRecord))
        return false;
    graph->resizeNodePtr(nodes);
    if (graph->nodeCount() != nodes)
        return false;
    for (uint32_t i = 0; i < nodes; ++i) {
        Node& node = graph->mpNodePtr[i];
        node.mID = reader->readU32();
        reader->readVector3(node.mPos);
        node.mPos.w = 0.0f;
        node.mCost = reader->readF32();
        const uint32_t attributes = reader->readU32();
        if (!nNavRead::fits(*reader, attributes, sizeof(uint32_t)))
            return false;
        node.resizeAttribute(attributes);
        for (uint32_t k = 0; k < node.attributeCount(); ++k)
            node.mpAttribute[k] = reader->readU32();
        const uint32_t links = reader->readU32();
        if (!nNavRead::fits(*reader, links, kMinLinkRecord))
            return false;
        node.resizeLinkPtr(links);
        if (node.linkCount() != links)
            return false;
        for (uint32_t k = 0; k < links; ++k) {
            Link& link = node.mpLinkPtr[k];
            link.mIndex = reader->readU16();
            link.mSize = reader->readF32();
            link.mHeight = reader->readF32();
            link.mSubIndex = reader->readU16();
            link.resizeAttribute(reader->readU8());
            for (uint32_t w = 0; w < link.attributeCount(); ++w)
                link.mpAttribute[w] = reader->readU32();
        }
        node.mType = reader->readU8();
        KxGeometry* shape = nullptr;
        if (!nWayRecord::readShape(*reader, node.mType, &shape))
            return false;
        if (shape)
            node.setGeometry(shape);
    }
    graph->mTotalNumberOfLink = reader->readU32();
    graph->mTotalNumberOfAttribute = reader->readU32();
    graph->mTotalNumberOfLinkAttribute = reader->readU32();

    const uint32_t lower = reader->readU32();
    if (!nNavRead::fits(*reader, lower, 1))
        return false;
    graph->resizeLowNode(lower);
    if (graph->lowNodeCount() != lower)
        return false;
    for (uint32_t i = 0; i < lower; ++i) {
        if (reader->readU8() != 1)
            continue;
        auto* child = new NodeGraph;
        graph->mpLowNode[i] = child;
        if (!read(reader, child, depth + 1))
            return false;
    }
    graph->mNumberOfValidLowNode = reader->readU32();
    graph->mLowTotalNumberOfNode = reader->readU32();
    graph->mLowTotalNumberOfLink = reader->readU32();
    graph->mLowTotalNumberOfAttribute = reader->readU32();
    graph->mLowTotalNumberOfLinkAttribute = reader->readU32();
    return true;
}

void Graph::NodeGraph::write(KxStreamWriter* writer, NodeGraph* graph)
{
    if (!graph)
        return;
    const bool entries = graph->nodeEntryCount() != 0;
    const uint32_t nodes = entries ? graph->nodeEntryCount() : graph->nodeCount();
    const Node* list = entries ? graph->mpNodeEntry : graph->mpNodePtr;
    uint32_t links = 0, attributes = 0, linkAttributes = 0;
    writer->writeU32(nodes);
    for (uint32_t i = 0; i < nodes; ++i) {
        const Node& node = list[i];
        const uint32_t linkCount = entries ? node.linkEntryCount() : node.linkCount();
        const Link* nodeLinks = entries ? node.mpLink : node.mpLinkPtr;
        writer->writeU32(node.mID);
        writer->writeF32(node.mPos.x);
        writer->writeF32(node.mPos.y);
        writer->writeF32(node.mPos.z);
        writer->writeF32(node.mCost);
        writer->writeU32(node.attributeCount());
        for (uint32_t k = 0; k < node.attributeCount(); ++k)
            writer->writeU32(node.mpAttribute[k]);
        writer->writeU32(linkCount);
        for (uint32_t k = 0; k < linkCount; ++k) {
            const Link& link = nodeLinks[k];
            writer->writeU16(link.mIndex);
            writer->writeF32(link.mSize);
            writer->writeF32(link.mHeight);
            writer->writeU16(link.mSubIndex);
            if (link.attributeCount()) {
                writer->writeU8(static_cast<uint8_t>(link.attributeCount()));
                for (uint32_t w = 0; w < link.attributeCount(); ++w)
                    writer->writeU32(link.mpAttribute[w]);
                linkAttributes += link.attributeCount();
            } else {
                writer->writeU8(1);
                writer->writeU32(link.mAttribute);
                linkAttributes += 1;
            }
        }
        writer->writeU8(node.mType);
        nWayRecord::writeShape(*writer, node.mType, node.mpGeometry);
        links += linkCount;
        attributes += node.attributeCount();
    }
    graph->mTotalNumberOfLink = links;
    graph->mTotalNumberOfAttribute = attributes;
    graph->mTotalNumberOfLinkAttribute = linkAttributes;
    writer->writeU32(links);
    writer->writeU32(attributes);
    writer->writeU32(linkAttributes);

    uint32_t present = 0, lowNodes = 0, lowLinks = 0, lowAttributes = 0, lowLinkAttributes = 0;
    writer->writeU32(graph->lowNodeCount());
    for (uint32_t i = 0; i < graph->lowNodeCount(); ++i) {
        NodeGraph* child = graph->mpLowNode[i];
        writer->writeU8(child ? 1 : 0);
        if (!child)
            continue;
        write(writer, child);
        ++present;
        lowNodes += child->mNumberOfNode;
        lowLinks += child->mTotalNumberOfLink;
        lowAttributes += child->mTotalNumberOfAttribute;
        lowLinkAttributes += child->mTotalNumberOfLinkAttribute;
    }
    graph->mLowTotalNumberOfNode = lowNodes;
    graph->mLowTotalNumberOfLink = lowLinks;
    graph->mLowTotalNumberOfAttribute = lowAttributes;
    graph->mLowTotalNumberOfLinkAttribute = lowLinkAttributes;
    writer->writeU32(present);
    writer->writeU32(lowNodes);
    writer->writeU32(lowLinks);
    writer->writeU32(lowAttributes);
    writer->writeU32(lowLinkAttributes);
}

// ---- Resource ----

rAIWayPointGraph::rAIWayPointGraph()
{
    setAttr(0x16);
}

rAIWayPointGraph::~rAIWayPointGraph()
{
    clearGraph();
}

void rAIWayPointGraph::registerProperties(KxPropertyList* list)
{
    cResource::registerProperties(list);
    list->addProperty(
        KxProperty::accessor<KxProperty::TYPE_CLASSREF, &rAIWayPointGraph::getRoot, &rAIWayPointGraph::setRoot>(
            this, "mpRootNode"));
    list->addProperty(KxProperty::member<KxProperty::TYPE_STRING>(this, "mName", mName));
}

void rAIWayPointGraph::setRoot(KxObject* graph)
{
    if ((graph && !graph->isKindOf(&NodeGraph::DTI())) || graph == mpRootNode)
        return;
    delete mpRootNode;
    mpRootNode = static_cast<NodeGraph*>(graph);
}

void rAIWayPointGraph::unload()
{
    clearGraph();
}

void rAIWayPointGraph::clearGraph()
{
    delete mpQuadTree;
    mpQuadTree = nullptr;
    delete mpRootNode;
    mpRootNode = nullptr;
    mEntryGraphWords.clear();
    mTreeBoxMax = KxVector3{};
    mTreeBoxMin = KxVector3{};
}

rAIWayPointGraph::NodeGraph* rAIWayPointGraph::graphOf(uint32_t word, uint32_t validLowNodes) const
{
    if (!mpRootNode)
        return nullptr;
    if ((word & kValueMask) == validLowNodes)
        return mpRootNode;
    return mpRootNode->getLowNode(word >> kGraphShift);
}

uint32_t rAIWayPointGraph::getGraphWord(uint32_t cell, uint32_t j) const
{
    const cAITreeBase::Node* node = mpQuadTree ? mpQuadTree->getNode(cell) : nullptr;
    if (!node || j >= node->mNumberOfEntry)
        return 0;
    uint64_t flat = j;
    for (uint32_t c = 0; c < cell; ++c)
        flat += mpQuadTree->getNode(c)->mNumberOfEntry;
    return flat < mEntryGraphWords.size() ? mEntryGraphWords[flat] : node->mpEntry[j].mValue & kValueMask;
}

bool rAIWayPointGraph::load(KxStream* stream)
{
    KxStreamReader reader(stream, 4096);
    mCoreHeader.magic = reader.readU32();
    mCoreHeader.version = reader.readU32();
    if (mCoreHeader.magic != kMagic || mCoreHeader.version != kVersion)
        return false;
    clearGraph();
    mpRootNode = new NodeGraph;
    if (NodeGraph::read(&reader, mpRootNode) && readTree(reader))
        return true;
    clearGraph();
    return false;
}

bool rAIWayPointGraph::readTree(KxStreamReader& reader)
{
    return nWayRecord::readTree(reader, mpQuadTree, mTreeBoxMax, mTreeBoxMin, kCellEntry,
                                [this](KxStreamReader& in, uint32_t& value, void*& object) {
                                    const uint32_t number = in.readU32();
                                    const uint32_t word = in.readU32();
                                    NodeGraph* graph = graphOf(word, mpRootNode->mNumberOfValidLowNode);
                                    value = word & kValueMask;
                                    object = graph ? graph->getNodePtr(number) : nullptr;
                                    mEntryGraphWords.push_back(word);
                                });
}

bool rAIWayPointGraph::save(KxStream* stream)
{
    KxStreamWriter writer(stream, 4096, 4096);
    writer.writeU32(kMagic);
    writer.writeU32(kVersion);
    NodeGraph::write(&writer, mpRootNode);

    // Loading the file resolves entries against the present count the root
    // record now carries.
    uint32_t present = 0;
    for (uint32_t i = 0; mpRootNode && i < mpRootNode->lowNodeCount(); ++i)
        present += mpRootNode->mpLowNode[i] ? 1 : 0;

    const uint32_t cells = mpQuadTree ? mpQuadTree->getNodeNum() : 0;
    nWayRecord::writeTreeHead(writer, mpQuadTree, mTreeBoxMax, mTreeBoxMin);
    size_t flat = 0;
    for (uint32_t c = 0; c < cells; ++c) {
        const cAITreeBase::Node* cell = mpQuadTree->getNode(c);
        writer.writeU32(cell->mNumberOfEntry);
        for (uint32_t j = 0; j < cell->mNumberOfEntry; ++j, ++flat) {
            const uint32_t word =
                flat < mEntryGraphWords.size() ? mEntryGraphWords[flat] : cell->mpEntry[j].mValue & kValueMask;
            // The node's position in the graph the word names, which is
            // what loading reads; a number no node has when it is not there.
            const NodeGraph* graph = graphOf(word, present);
            const uint32_t number =
                graph ? positionIn(cell->mpEntry[j].mpObject, graph->mpNodePtr, graph->nodeCount()) : kNoNode;
            writer.writeU32(number);
            writer.writeU32(word);
        }
    }
    writer.flush();
    return !writer.hasError();
}
