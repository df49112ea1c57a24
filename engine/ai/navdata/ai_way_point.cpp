#include "engine/ai/navdata/ai_way_point.h"

#include <cstring>

#include "engine/ai/fsm/ai_owned_tree.h"
#include "engine/ai/navdata/nav_read_limits.h"
#include "engine/ai/navdata/way_records.h"
#include "engine/ai/path/ai_quad_tree.h"
#include "engine/ai/system/ai_object.h"
#include "engine/core/property/property_list.h"
#include "engine/core/serial/stream_reader.h"
#include "engine/core/serial/stream_writer.h"
#include "engine/math/geometry/geometry.h"

KX_DTI_DEFINE(rAIWayPoint, cResource, 0, 0)
KX_DTI_DEFINE_RECORD(rAIWayPoint::Link, "rAIWayPoint::Link", KxObject, 0, 0, KxDTIFor<rAIWayPoint::Link>)
KX_DTI_DEFINE_RECORD(rAIWayPoint::Node, "rAIWayPoint::Node", KxObject, 0, 0, KxDTIFor<rAIWayPoint::Node>)
KX_DTI_DEFINE_RECORD(rAIWayPoint::Group, "rAIWayPoint::Group", KxObject, 0, 0, KxDTIFor<rAIWayPoint::Group>)

namespace {

// Smallest records the counts are checked against.
constexpr uint64_t kMinNodeRecord = 2 + 12 + 2 + 2 + 1 + 1;
constexpr uint64_t kMinLinkRecord = 2 + 1 + 12;
constexpr uint64_t kCellEntry = 2 + 4;
constexpr uint64_t kMinGroupRecord = 4;

uint32_t* newWords(uint32_t n)
{
    if (n == 0)
        return nullptr;
    auto* words = static_cast<uint32_t*>(nAI::allocArray(rAIWayPoint::DTI(), std::size_t(n) * sizeof(uint32_t)));
    if (words)
        std::memset(words, 0, std::size_t(n) * sizeof(uint32_t));
    return words;
}

void freeWords(uint32_t* words)
{
    nAI::freeArray(rAIWayPoint::DTI(), words);
}

// Replaces a word list by a new zero-filled one of n words; a list that
// lies in a pool is only let go. Returns the new capacity.
uint32_t replaceWords(uint32_t*& list, bool owned, uint32_t n)
{
    if (owned)
        freeWords(list);
    list = newWords(n);
    return list ? n : 0;
}

} // namespace

// ---- Link ----

rAIWayPoint::Link::~Link()
{
    if (!mPooled || mbOwnAttribute)
        freeWords(mpAttribute);
}

void rAIWayPoint::Link::registerProperties(KxPropertyList* list)
{
    KxObject::registerProperties(list);
    using L = Link;
    list->addProperty(KxProperty::member<KxProperty::TYPE_U16>(this, "mID", mID));
    list->addProperty(KxProperty::member<KxProperty::TYPE_U8>(this, "mNumberOfAttribute", mNumberOfAttribute));
    list->addProperty(KxProperty::accessor<KxProperty::TYPE_U32, &L::getAttribute, &L::setAttribute, &L::attributeCount,
                                           &L::resizeAttribute>(this, "mpAttribute", KX_PROP_ARRAY));
    list->addProperty(KxProperty::member<KxProperty::TYPE_F32>(this, "mCost", mCost));
    list->addProperty(KxProperty::member<KxProperty::TYPE_F32>(this, "mSize", mSize));
    list->addProperty(KxProperty::member<KxProperty::TYPE_F32>(this, "mHeight", mHeight));
}

void rAIWayPoint::Link::setAttribute(uint32_t value, uint32_t i)
{
    if (i < attributeCount())
        mpAttribute[i] = value;
}

void rAIWayPoint::Link::resizeAttribute(uint32_t n)
{
    mAttributeCapacity = replaceWords(mpAttribute, !mPooled || mbOwnAttribute, n & 0xFF);
    mNumberOfAttribute = static_cast<uint8_t>(mAttributeCapacity);
    mbOwnAttribute = mPooled != 0;
}

void rAIWayPoint::Link::copyFrom(const Link& other)
{
    if (&other == this)
        return;
    mID = other.mID;
    resizeAttribute(other.attributeCount());
    for (uint32_t k = 0; k < attributeCount(); ++k)
        mpAttribute[k] = other.mpAttribute[k];
    mCost = other.mCost;
}

// ---- Node ----

rAIWayPoint::Node::~Node()
{
    if (!mPooled || mbOwnAttribute)
        freeWords(mpAttribute);
    if (!mPooled || mbOwnExpData)
        freeWords(mpExpData);
    resizeLink(0);
    resizeLinkPtr(0);
    nAI::releaseOwned(mpGeometry);
}

void rAIWayPoint::Node::registerProperties(KxPropertyList* list)
{
    KxObject::registerProperties(list);
    using N = Node;
    list->addProperty(KxProperty::member<KxProperty::TYPE_U16>(this, "mID", mID, KX_PROP_READONLY));
    list->addProperty(
        KxProperty::member<KxProperty::TYPE_U16>(this, "mNumberOfAttribute", mNumberOfAttribute, KX_PROP_READONLY));
    list->addProperty(KxProperty::member<KxProperty::TYPE_U16>(this, "mNumberOfLink", mNumberOfLink, KX_PROP_READONLY));
    list->addProperty(
        KxProperty::member<KxProperty::TYPE_U8>(this, "mNumberOfExpData", mNumberOfExpData, KX_PROP_READONLY));
    list->addProperty(KxProperty::member<KxProperty::TYPE_VECTOR3>(this, "mPos", mPos, KX_PROP_READONLY));
    list->addProperty(KxProperty::accessor<KxProperty::TYPE_U32, &N::getAttribute, &N::setAttribute, &N::attributeCount,
                                           &N::resizeAttribute>(this, "mpAttribute", KX_PROP_ARRAY));
    list->addProperty(KxProperty::accessor<KxProperty::TYPE_CLASS, &N::getLinkEntry, &N::setLink, &N::legacyLinkCount,
                                           &N::resizeLink>(this, "mpLink", KX_PROP_ARRAY));
    list->addProperty(KxProperty::accessor<KxProperty::TYPE_CLASSREF, &N::getLinkPtr, &N::setLinkPtr, &N::linkCount,
                                           &N::resizeLinkPtr>(this, "mpLinkPtr", KX_PROP_ARRAY));
    list->addProperty(
        KxProperty::accessor<KxProperty::TYPE_U32, &N::getExpData, &N::setExpData, &N::expDataCount, &N::resizeExpData>(
            this, "mpExpData", KX_PROP_ARRAY));
    list->addProperty(KxProperty::member<KxProperty::TYPE_U8>(this, "mType", mType));
    list->addProperty(
        KxProperty::accessor<KxProperty::TYPE_CLASSREF, &N::getGeometry, &N::setGeometry>(this, "mpGeometry"));
}

void rAIWayPoint::Node::setAttribute(uint32_t value, uint32_t i)
{
    if (i < attributeCount())
        mpAttribute[i] = value;
}

void rAIWayPoint::Node::resizeAttribute(uint32_t n)
{
    mAttributeCapacity = replaceWords(mpAttribute, !mPooled || mbOwnAttribute, n & 0xFFFF);
    mNumberOfAttribute = static_cast<uint16_t>(mAttributeCapacity);
    mbOwnAttribute = mPooled != 0;
}

void rAIWayPoint::Node::setExpData(uint32_t value, uint32_t i)
{
    if (i < expDataCount())
        mpExpData[i] = value;
}

void rAIWayPoint::Node::resizeExpData(uint32_t n)
{
    mExpDataCapacity = replaceWords(mpExpData, !mPooled || mbOwnExpData, n & 0xFF);
    mNumberOfExpData = static_cast<uint8_t>(mExpDataCapacity);
    mbOwnExpData = mPooled != 0;
}

void rAIWayPoint::Node::setLink(Link* link, uint32_t i)
{
    if (link && i < legacyLinkCount())
        mpLink[i].copyFrom(*link);
}

void rAIWayPoint::Node::setLinkPtr(Link* link, uint32_t i)
{
    if (link && i < linkCount())
        mpLinkPtr[i].copyFrom(*link);
}

void rAIWayPoint::Node::resizeLink(uint32_t n)
{
    nAI::deleteArray(Link::DTI(), mpLink, mLegacyLinkCapacity);
    n &= 0xFFFF;
    mpLink = n ? nAI::newArray<Link>(Link::DTI(), n) : nullptr;
    mLegacyLinkCapacity = mpLink ? n : 0;
    mNumberOfLegacyLink = static_cast<uint16_t>(mLegacyLinkCapacity);
}

void rAIWayPoint::Node::resizeLinkPtr(uint32_t n)
{
    nAI::deleteArray(Link::DTI(), mpLinkPtr, mLinkPtrCapacity);
    n &= 0xFFFF;
    mpLinkPtr = n ? nAI::newArray<Link>(Link::DTI(), n) : nullptr;
    mLinkPtrCapacity = mpLinkPtr ? n : 0;
    mNumberOfLink = static_cast<uint16_t>(mLinkPtrCapacity);
}

void rAIWayPoint::Node::setGeometry(KxObject* shape)
{
    if ((shape && !shape->isKindOf(&KxGeometry::DTI())) || shape == mpGeometry)
        return;
    nAI::releaseOwned(mpGeometry);
    mpGeometry = static_cast<KxGeometry*>(shape);
}

// ---- Group ----

rAIWayPoint::Group::~Group()
{
    if (!mPooled || mbOwnList)
        freeWords(mpNodeIndex);
}

void rAIWayPoint::Group::registerProperties(KxPropertyList* list)
{
    KxObject::registerProperties(list);
    using G = Group;
    list->addProperty(KxProperty::member<KxProperty::TYPE_U32>(this, "mNumberOfNode", mNumberOfNode));
    list->addProperty(KxProperty::accessor<KxProperty::TYPE_U32, &G::getNodeIndex, &G::setNodeIndex, &G::nodeCount,
                                           &G::resizeNodeIndex>(this, "mpNodeIndex", KX_PROP_ARRAY));
}

void rAIWayPoint::Group::setNodeIndex(uint32_t value, uint32_t i)
{
    if (i < nodeCount())
        mpNodeIndex[i] = value;
}

void rAIWayPoint::Group::resizeNodeIndex(uint32_t n)
{
    mCapacity = replaceWords(mpNodeIndex, !mPooled || mbOwnList, n);
    mNumberOfNode = mCapacity;
    mbOwnList = mPooled != 0;
}

// ---- Way points ----

rAIWayPoint::rAIWayPoint()
{
    setAttr(0x16);
}

rAIWayPoint::~rAIWayPoint()
{
    clearWayPoint();
}

void rAIWayPoint::registerProperties(KxPropertyList* list)
{
    cResource::registerProperties(list);
    list->addProperty(KxProperty::member<KxProperty::TYPE_U32>(this, "mCoreHeader.magic", mCoreHeader.magic));
    list->addProperty(KxProperty::member<KxProperty::TYPE_U32>(this, "mCoreHeader.version", mCoreHeader.version));
    list->addProperty(KxProperty::member<KxProperty::TYPE_U32>(this, "mCoreHeader.expansion", mCoreHeader.expansion));
}

void rAIWayPoint::unload()
{
    clearWayPoint();
}

void rAIWayPoint::clearWayPoint()
{
    delete mpQuadTree;
    mpQuadTree = nullptr;
    if (mpNodeTable && !mpNodeArray)
        for (uint32_t i = 0; i < mNumberOfNode; ++i)
            delete mpNodeTable[i];
    nAI::freeArray(DTI(), mpNodeTable);
    mpNodeTable = nullptr;
    freeWords(mpIndexPool);
    mpIndexPool = nullptr;
    nAI::deleteArray(Node::DTI(), mpNodeArray, mNumberOfNode);
    mNumberOfNode = 0;
    freeWords(mpGroupIndexPool);
    mpGroupIndexPool = nullptr;
    nAI::deleteArray(Group::DTI(), mpGroup, mNumberOfGroup);
    mNumberOfGroup = 0;
    resizeLegacyGroup(0);
    mTotalNumberOfAttribute = mTotalNumberOfLink = mTotalNumberOfLinkAttribute = mTotalNumberOfExpData = 0;
    mTreeBoxMax = KxVector3{};
    mTreeBoxMin = KxVector3{};
}

void rAIWayPoint::resizeLegacyGroup(uint32_t n)
{
    nAI::deleteArray(Group::DTI(), mpLegacyGroup, mNumberOfLegacyGroup);
    mNumberOfLegacyGroup = 0;
    mpLegacyGroup = n ? nAI::newArray<Group>(Group::DTI(), n) : nullptr;
    mNumberOfLegacyGroup = mpLegacyGroup ? n : 0;
}

bool rAIWayPoint::load(KxStream* stream)
{
    KxStreamReader reader(stream, 4096);
    mCoreHeader.magic = reader.readU32();
    mCoreHeader.version = reader.readU32();
    mCoreHeader.expansion = reader.readU32();
    mNumberOfIndex = reader.readU32();
    mNumberOfGroupIndex = reader.readU32();
    if (mCoreHeader.magic != kMagic || mCoreHeader.version != kVersion)
        return false;
    clearWayPoint();
    if (readBody(reader))
        return true;
    clearWayPoint();
    return false;
}

bool rAIWayPoint::readBody(KxStreamReader& reader)
{
    const uint32_t nodes = reader.readU32();
    mTotalNumberOfLink = reader.readU32();
    mTotalNumberOfAttribute = reader.readU32();
    mTotalNumberOfLinkAttribute = reader.readU32();
    mTotalNumberOfExpData = reader.readU32();
    if (!nNavRead::fits(reader, nodes, kMinNodeRecord) || !nNavRead::fits(reader, mNumberOfIndex, 4))
        return false;
    mpNodeTable = static_cast<Node**>(nAI::allocArray(DTI(), std::size_t(nodes) * sizeof(Node*)));
    mpIndexPool = newWords(mNumberOfIndex);
    mpNodeArray = nAI::newArray<Node>(Node::DTI(), nodes);
    if (nodes && (!mpNodeTable || !mpNodeArray))
        return false;
    if (mNumberOfIndex && !mpIndexPool)
        return false;
    mNumberOfNode = nodes;
    uint64_t used = 0;
    for (uint32_t i = 0; i < nodes; ++i) {
        mpNodeTable[i] = &mpNodeArray[i];
        if (!readNode(reader, mpNodeArray[i], used))
            return false;
    }
    return readTree(reader) && readGroups(reader);
}

bool rAIWayPoint::readNode(KxStreamReader& reader, Node& node, uint64_t& used)
{
    // The next n words of the pool into list (null when the pool is
    // empty); false when they would overrun it.
    auto take = [&](uint64_t n, uint32_t*& list) {
        if (used + n > mNumberOfIndex)
            return false;
        list = mpIndexPool ? mpIndexPool + used : nullptr;
        for (uint64_t k = 0; k < n; ++k)
            list[k] = reader.readU32();
        used += n;
        return true;
    };
    node.mPooled = 1;
    node.mID = reader.readU16();
    reader.readVector3(node.mPos);
    node.mPos.w = 0.0f;
    const uint16_t attributes = reader.readU16();
    const uint16_t links = reader.readU16();
    if (!nNavRead::fits(reader, links, kMinLinkRecord))
        return false;
    node.resizeLinkPtr(links);
    if (links && !node.mpLinkPtr)
        return false;
    uint32_t* words = nullptr;
    if (!take(attributes, words))
        return false;
    node.mpAttribute = attributes ? words : nullptr;
    node.mNumberOfAttribute = attributes;
    node.mAttributeCapacity = attributes;
    for (uint32_t k = 0; k < links; ++k) {
        Link& link = node.mpLinkPtr[k];
        link.mPooled = 1;
        link.mID = reader.readU16();
        link.mNumberOfAttribute = reader.readU8();
        // Every link points into the pool, even without words.
        if (!take(link.mNumberOfAttribute, link.mpAttribute))
            return false;
        link.mAttributeCapacity = link.mNumberOfAttribute;
        link.mCost = reader.readF32();
        link.mSize = reader.readF32();
        link.mHeight = reader.readF32();
    }
    node.mType = reader.readU8();
    KxGeometry* shape = nullptr;
    if (!nWayRecord::readShape(reader, node.mType, &shape))
        return false;
    if (shape)
        node.setGeometry(shape);
    node.mNumberOfExpData = reader.readU8();
    uint32_t* expansion = nullptr;
    if (!take(node.mNumberOfExpData, expansion))
        return false;
    node.mpExpData = node.mNumberOfExpData ? expansion : nullptr;
    node.mExpDataCapacity = node.mNumberOfExpData;
    return true;
}

bool rAIWayPoint::readTree(KxStreamReader& reader)
{
    return nWayRecord::readTree(reader, mpQuadTree, mTreeBoxMax, mTreeBoxMin, kCellEntry,
                                [this](KxStreamReader& in, uint32_t& value, void*& object) {
                                    const uint16_t node = in.readU16();
                                    value = in.readU32();
                                    object = node < mNumberOfNode ? mpNodeTable[node] : nullptr;
                                });
}

bool rAIWayPoint::readGroups(KxStreamReader& reader)
{
    const uint32_t groups = reader.readU32();
    if (groups == 0)
        return true;
    if (!nNavRead::fits(reader, groups, kMinGroupRecord) || !nNavRead::fits(reader, mNumberOfGroupIndex, 4))
        return false;
    mpGroupIndexPool = newWords(mNumberOfGroupIndex);
    mpGroup = nAI::newArray<Group>(Group::DTI(), groups);
    if (!mpGroup || (mNumberOfGroupIndex && !mpGroupIndexPool))
        return false;
    mNumberOfGroup = groups;
    uint64_t used = 0;
    for (uint32_t g = 0; g < groups; ++g) {
        Group& group = mpGroup[g];
        group.mPooled = 1;
        group.mNumberOfNode = reader.readU32();
        if (used + group.mNumberOfNode > mNumberOfGroupIndex)
            return false;
        group.mpNodeIndex = mpGroupIndexPool ? mpGroupIndexPool + used : nullptr;
        group.mCapacity = group.mNumberOfNode;
        for (uint32_t k = 0; k < group.mNumberOfNode; ++k)
            group.mpNodeIndex[k] = reader.readU32();
        used += group.mNumberOfNode;
    }
    return true;
}

bool rAIWayPoint::save(KxStream* stream)
{
    const bool legacy = mCoreHeader.version <= kLastLegacyVersion;
    auto linkCountOf = [&](const Node& node) { return legacy ? node.legacyLinkCount() : node.linkCount(); };
    auto linksOf = [&](const Node& node) { return legacy ? node.mpLink : node.mpLinkPtr; };
    const uint32_t groupCount = legacy ? mNumberOfLegacyGroup : mNumberOfGroup;
    const Group* groups = legacy ? mpLegacyGroup : mpGroup;

    uint32_t attributes = 0, links = 0, linkAttributes = 0, expansion = 0, groupWords = 0;
    for (uint32_t i = 0; i < mNumberOfNode; ++i) {
        const Node* node = mpNodeTable[i];
        if (!node)
            continue;
        attributes += node->attributeCount();
        links += linkCountOf(*node);
        for (uint32_t k = 0; k < linkCountOf(*node); ++k)
            linkAttributes += linksOf(*node)[k].attributeCount();
        expansion += node->expDataCount();
    }
    for (uint32_t g = 0; g < groupCount; ++g)
        groupWords += groups[g].nodeCount();

    KxStreamWriter writer(stream, 4096, 4096);
    writer.writeU32(kMagic);
    writer.writeU32(kVersion);
    writer.writeU32(mCoreHeader.expansion);
    writer.writeU32(linkAttributes + expansion + attributes);
    writer.writeU32(groupWords);
    writer.writeU32(mNumberOfNode);
    mTotalNumberOfLink = links;
    mTotalNumberOfAttribute = attributes;
    mTotalNumberOfLinkAttribute = linkAttributes;
    mTotalNumberOfExpData = expansion;
    writer.writeU32(links);
    writer.writeU32(attributes);
    writer.writeU32(linkAttributes);
    writer.writeU32(expansion);

    for (uint32_t i = 0; i < mNumberOfNode; ++i) {
        Node empty;
        const Node& node = mpNodeTable[i] ? *mpNodeTable[i] : empty;
        writer.writeU16(node.mID);
        writer.writeF32(node.mPos.x);
        writer.writeF32(node.mPos.y);
        writer.writeF32(node.mPos.z);
        writer.writeU16(static_cast<uint16_t>(node.attributeCount()));
        writer.writeU16(static_cast<uint16_t>(linkCountOf(node)));
        for (uint32_t k = 0; k < node.attributeCount(); ++k)
            writer.writeU32(node.mpAttribute[k]);
        for (uint32_t k = 0; k < linkCountOf(node); ++k) {
            const Link& link = linksOf(node)[k];
            writer.writeU16(link.mID);
            writer.writeU8(static_cast<uint8_t>(link.attributeCount()));
            for (uint32_t w = 0; w < link.attributeCount(); ++w)
                writer.writeU32(link.mpAttribute[w]);
            writer.writeF32(link.mCost);
            writer.writeF32(link.mSize);
            writer.writeF32(link.mHeight);
        }
        writer.writeU8(node.mType);
        nWayRecord::writeShape(writer, node.mType, node.mpGeometry);
        writer.writeU8(static_cast<uint8_t>(node.expDataCount()));
        for (uint32_t k = 0; k < node.expDataCount(); ++k)
            writer.writeU32(node.mpExpData[k]);
    }

    const uint32_t cells = mpQuadTree ? mpQuadTree->getNodeNum() : 0;
    nWayRecord::writeTreeHead(writer, mpQuadTree, mTreeBoxMax, mTreeBoxMin);
    for (uint32_t c = 0; c < cells; ++c) {
        const cAITreeBase::Node* cell = mpQuadTree->getNode(c);
        writer.writeU32(cell->mNumberOfEntry);
        for (uint32_t j = 0; j < cell->mNumberOfEntry; ++j) {
            // The node's number in the table, which loading reads; its mID
            // in every well-formed file. An entry without node saves a
            // number no node has.
            const auto* node = static_cast<const Node*>(cell->mpEntry[j].mpObject);
            uint32_t number = 0xFFFF;
            if (node && mpNodeArray && node >= mpNodeArray && node < mpNodeArray + mNumberOfNode &&
                mpNodeTable[node - mpNodeArray] == node)
                number = static_cast<uint32_t>(node - mpNodeArray);
            for (uint32_t i = 0; number == 0xFFFF && node && i < mNumberOfNode; ++i)
                if (mpNodeTable[i] == node)
                    number = i;
            writer.writeU16(static_cast<uint16_t>(number));
            writer.writeU32(cell->mpEntry[j].mValue);
        }
    }

    writer.writeU32(groupCount);
    for (uint32_t g = 0; g < groupCount; ++g) {
        writer.writeU32(groups[g].nodeCount());
        for (uint32_t k = 0; k < groups[g].nodeCount(); ++k)
            writer.writeU32(groups[g].mpNodeIndex[k]);
    }
    writer.flush();
    return !writer.hasError();
}
