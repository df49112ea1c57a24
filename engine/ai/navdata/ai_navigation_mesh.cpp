#include "engine/ai/navdata/ai_navigation_mesh.h"

#include <cmath>
#include <cstring>

#include "engine/ai/navdata/nav_read_limits.h"
#include "engine/ai/path/ai_quad_tree.h"
#include "engine/ai/system/ai_object.h"
#include "engine/core/property/property_list.h"
#include "engine/core/serial/stream_reader.h"
#include "engine/core/serial/stream_writer.h"
#include "engine/math/geometry/geom_aabb.h"

KX_DTI_DEFINE(rNavigationMesh, rAIPathBase, 0, 0)
KX_DTI_DEFINE_RECORD(rNavigationMesh::nodeData, "rNavigationMesh::nodeData", KxObject, 0, 0,
                     KxDTIFor<rNavigationMesh::nodeData>)
KX_DTI_DEFINE_RECORD(rNavigationMesh::nodeInfo, "rNavigationMesh::nodeInfo", KxObject, 0, 0,
                     KxDTIFor<rNavigationMesh::nodeInfo>)

namespace {

// Smallest records the counts are checked against.
constexpr uint64_t kMinNodeRecord = 4 + 4 + 1 + 12 + 4 + 1 + 4 + 4;
constexpr uint64_t kMinNodeInfoRecord = 4 + 32;
constexpr uint64_t kVertexRecord = 12;
constexpr uint64_t kVertexDataRecord = 12 + 1 + 2;
constexpr uint64_t kMinCellRecord = 4;
constexpr uint64_t kCellEntry = 8;
constexpr uint32_t kNameBuffer = 256;
constexpr float kEpsilon = 1.1920929e-07f;

template <class T>
T* allocZeroed(uint64_t n)
{
    if (n == 0)
        return nullptr;
    auto* p = static_cast<T*>(nAI::allocArray(rNavigationMesh::DTI(), std::size_t(n) * sizeof(T)));
    if (p)
        std::memset(static_cast<void*>(p), 0, std::size_t(n) * sizeof(T));
    return p;
}

void freeBlock(void* p)
{
    nAI::freeArray(rNavigationMesh::DTI(), p);
}

template <class T>
T* copyList(const T* source, uint32_t n)
{
    T* list = allocZeroed<T>(n);
    if (list && source)
        std::memcpy(list, source, std::size_t(n) * sizeof(T));
    return list;
}

float asFloat(uint32_t word)
{
    float f;
    std::memcpy(&f, &word, sizeof(f));
    return f;
}

void writeLink(KxStreamWriter& writer, const rNavigationMesh::nodeLink& link)
{
    writer.writeS32(link.mTarget);
    writer.writeU32(link.mAttribute);
    writer.writeU32(link.mSubIndex);
    writer.writeF32(link.mCost);
    writer.writeF32(link.mSize);
    writer.writeF32(link.mHeight);
}

// A box corner with its fourth word, kept as the file gave it.
void readCorner(KxStreamReader& reader, KxVector3& v)
{
    v.x = reader.readF32();
    v.y = reader.readF32();
    v.z = reader.readF32();
    v.w = reader.readF32();
}

void writeCorner(KxStreamWriter& writer, const KxVector3& v)
{
    writer.writeF32(v.x);
    writer.writeF32(v.y);
    writer.writeF32(v.z);
    writer.writeF32(v.w);
}

// A link record the saver keeps: targets below -1 are dropped.
bool isSaved(const rNavigationMesh::nodeLink& link)
{
    return link.mTarget >= -1;
}

uint32_t savedLinkCount(const rNavigationMesh::nodeData& node)
{
    uint32_t count = 0;
    for (uint32_t k = 0; k < node.mNumberOfLink; ++k)
        count += isSaved(node.getLink(k)) ? 1 : 0;
    return count;
}

} // namespace

// ---- Node ----

rNavigationMesh::nodeData::~nodeData()
{
    releaseLists();
}

void rNavigationMesh::nodeData::releaseLists()
{
    if (!mPooled || mbOwnAttribute)
        freeBlock(mpAttribute);
    if (!mPooled) {
        freeBlock(mpExtra);
        freeBlock(mpVertexIndex);
        freeBlock(mpLink);
    }
    mpAttribute = nullptr;
    mpExtra = nullptr;
    mpVertexIndex = nullptr;
    mpLink = nullptr;
    mNumberOfAttribute = mNumberOfExtra = mNumberOfVertexIndex = mNumberOfLink = 0;
    mAttributeCapacity = 0;
    mbOwnAttribute = false;
}

void rNavigationMesh::nodeData::registerProperties(KxPropertyList* list)
{
    KxObject::registerProperties(list);
    using N = nodeData;
    list->addProperty(KxProperty::member<KxProperty::TYPE_S32>(this, "mIndex", mIndex));
    list->addProperty(KxProperty::member<KxProperty::TYPE_U32>(this, "mNumberOfAttribute", mNumberOfAttribute));
    list->addProperty(KxProperty::accessor<KxProperty::TYPE_U32, &N::getAttribute, &N::setAttribute, &N::attributeCount,
                                           &N::resizeAttribute>(this, "mpAttribute", KX_PROP_ARRAY));
}

uint32_t rNavigationMesh::nodeData::getAttribute(uint32_t i)
{
    return i < attributeCount() ? mpAttribute[i] : 0;
}

void rNavigationMesh::nodeData::setAttribute(uint32_t value, uint32_t i)
{
    if (i < attributeCount())
        mpAttribute[i] = value;
}

void rNavigationMesh::nodeData::resizeAttribute(uint32_t n)
{
    uint32_t* list = allocZeroed<uint32_t>(n);
    const uint32_t kept = attributeCount() < n ? attributeCount() : n;
    if (list && kept)
        std::memcpy(list, mpAttribute, kept * sizeof(uint32_t));
    if (!mPooled || mbOwnAttribute)
        freeBlock(mpAttribute);
    mpAttribute = list;
    mAttributeCapacity = list ? n : 0;
    mNumberOfAttribute = mAttributeCapacity;
    mbOwnAttribute = mPooled != 0;
}

rNavigationMesh::nodeLink rNavigationMesh::nodeData::getLink(uint32_t k) const
{
    nodeLink link;
    if (k >= mNumberOfLink || !mpLink)
        return link;
    const uint32_t* w = mpLink + std::size_t(k) * kLinkWords;
    link.mTarget = static_cast<int32_t>(w[0]);
    link.mAttribute = w[1];
    link.mSubIndex = w[2];
    link.mCost = asFloat(w[3]);
    link.mSize = asFloat(w[4]);
    link.mHeight = asFloat(w[5]);
    return link;
}

void rNavigationMesh::nodeData::copyFrom(const nodeData& other)
{
    if (&other == this)
        return;
    releaseLists();
    mPooled = 0;
    mIndex = other.mIndex;
    mFlag = other.mFlag;
    mPos = other.mPos;
    mParam = other.mParam;
    const uint32_t attributes = other.attributeCount();
    mpAttribute = copyList(other.mpAttribute, attributes);
    mNumberOfAttribute = mAttributeCapacity = mpAttribute ? attributes : 0;
    mpExtra = copyList(other.mpExtra, other.mNumberOfExtra);
    mNumberOfExtra = mpExtra ? other.mNumberOfExtra : 0;
    mpVertexIndex = copyList(other.mpVertexIndex, other.mNumberOfVertexIndex);
    mNumberOfVertexIndex = mpVertexIndex ? other.mNumberOfVertexIndex : 0;
    mpLink = copyList(other.mpLink, other.mNumberOfLink * kLinkWords);
    mNumberOfLink = mpLink ? other.mNumberOfLink : 0;
}

void rNavigationMesh::nodeInfo::registerProperties(KxPropertyList* list)
{
    KxObject::registerProperties(list);
    list->addProperty(KxProperty::member<KxProperty::TYPE_U32>(this, "mNodeOffset", mNodeOffset));
    list->addProperty(KxProperty::member<KxProperty::TYPE_AABB>(this, "mAABB", mAABB));
}

// ---- Mesh ----

rNavigationMesh::rNavigationMesh()
{
    setAttr(0x16);
}

rNavigationMesh::~rNavigationMesh()
{
    clearMesh();
}

void rNavigationMesh::registerProperties(KxPropertyList* list)
{
    rAIPathBase::registerProperties(list);
    using M = rNavigationMesh;
    list->addProperty(KxProperty::member<KxProperty::TYPE_U32>(this, "mCoreHeader.magic", mCoreHeader.magic));
    list->addProperty(KxProperty::member<KxProperty::TYPE_U32>(this, "mCoreHeader.version", mCoreHeader.version));
    list->addProperty(KxProperty::member<KxProperty::TYPE_U32>(this, "mCoreHeader.type", mCoreHeader.type));
    list->addProperty(KxProperty::accessor<KxProperty::TYPE_CLASSREF, &M::getNodeObject, &M::setNode, &M::getNodeCount,
                                           &M::resizeNode>(this, "mpNode", KX_PROP_ARRAY));
    list->addProperty(
        KxProperty::accessor<KxProperty::TYPE_CLASSREF, &M::getNodeInfoObject, &M::setNodeInfo, &M::getNodeInfoCount,
                             &M::resizeNodeInfo>(this, "mpNodeInfo", KX_PROP_ARRAY));
}

void rNavigationMesh::unload()
{
    clearMesh();
}

void rNavigationMesh::clearMesh()
{
    delete mpQuadTree;
    mpQuadTree = nullptr;
    nAI::deleteArray(DTI(), mpNode, mNumberOfNode);
    mNumberOfNode = 0;
    nAI::deleteArray(DTI(), mpNodeInfo, mNumberOfNodeInfo);
    mNumberOfNodeInfo = 0;
    freeBlock(mpIndexPool);
    mpIndexPool = nullptr;
    freeBlock(mpVertex);
    freeBlock(mpVertexFlag);
    freeBlock(mpVertexTag);
    mpVertex = nullptr;
    mpVertexFlag = nullptr;
    mpVertexTag = nullptr;
    mNumberOfVertex = 0;
    mName.release();
    mTotalNumberOfAttribute = mTotalNumberOfNodeLink = mTotalNumberOfVertexIndex = 0;
    mTreeBoxMin = KxVector4{};
    mTreeBoxMax = KxVector4{};
    clearArea();
}

int32_t rNavigationMesh::getVertexIndex(const nodeData* node, uint32_t k) const
{
    return node && k < node->mNumberOfVertexIndex && node->mpVertexIndex ? node->mpVertexIndex[k] : -1;
}

KxVector3* rNavigationMesh::getNodeCenter(KxVector3* out, uint32_t nodeIndex) const
{
    if (!out)
        return out;
    *out = KxVector3{};
    if (nodeIndex >= mNumberOfNode)
        return out;
    const nodeData& node = mpNode[nodeIndex];
    if (node.mNumberOfVertexIndex == 0 || !node.mpVertexIndex)
        return out;
    KxVector3 sum{};
    for (uint32_t k = 0; k < node.mNumberOfVertexIndex; ++k) {
        const uint32_t v = static_cast<uint32_t>(node.mpVertexIndex[k]);
        if (v < mNumberOfVertex)
            sum = sum + mpVertex[v];
    }
    *out = sum * (1.0f / static_cast<float>(node.mNumberOfVertexIndex));
    return out;
}

void rNavigationMesh::setNode(nodeData* node, uint32_t i)
{
    if (node && i < mNumberOfNode && mCoreHeader.type == 0)
        mpNode[i].copyFrom(*node);
}

void rNavigationMesh::setNodeInfo(nodeInfo* info, uint32_t i)
{
    if (!info || i >= mNumberOfNodeInfo)
        return;
    mpNodeInfo[i].mNodeOffset = info->mNodeOffset;
    mpNodeInfo[i].mAABB = info->mAABB;
    mpNodeInfo[i].mAABB.minpos.w = 0.0f;
    mpNodeInfo[i].mAABB.maxpos.w = 0.0f;
}

void rNavigationMesh::resizeNode(uint32_t n)
{
    // The tree's entries point into the array about to go.
    for (uint32_t c = 0; mpQuadTree && c < mpQuadTree->getNodeNum(); ++c) {
        cAITreeBase::Node* cell = mpQuadTree->getNode(c);
        for (uint32_t j = 0; j < cell->mNumberOfEntry; ++j)
            cell->mpEntry[j].mpObject = nullptr;
    }
    nAI::deleteArray(DTI(), mpNode, mNumberOfNode);
    mNumberOfNode = 0;
    if (n == 0)
        return;
    mpNode = nAI::newArray<nodeData>(DTI(), n);
    mNumberOfNode = mpNode ? n : 0;
}

void rNavigationMesh::resizeNodeInfo(uint32_t n)
{
    nodeInfo* infos = n ? nAI::newArray<nodeInfo>(DTI(), n) : nullptr;
    if (n && !infos)
        return;
    for (uint32_t i = 0; i < n && i < mNumberOfNodeInfo; ++i) {
        infos[i].mNodeOffset = mpNodeInfo[i].mNodeOffset;
        infos[i].mAABB = mpNodeInfo[i].mAABB;
    }
    nAI::deleteArray(DTI(), mpNodeInfo, mNumberOfNodeInfo);
    mpNodeInfo = infos;
    mNumberOfNodeInfo = n;
}

bool rNavigationMesh::load(KxStream* stream)
{
    KxStreamReader reader(stream, 4096);
    mCoreHeader.magic = reader.readU32();
    mCoreHeader.version = reader.readU32();
    mCoreHeader.type = reader.readU32();
    mNumberOfIndex = reader.readU32();
    if (mCoreHeader.magic != kMagic || mCoreHeader.version != kVersion)
        return false;
    clearMesh();
    if (readBody(reader))
        return true;
    clearMesh();
    return false;
}

bool rNavigationMesh::readBody(KxStreamReader& reader)
{
    const uint32_t length = reader.readU32();
    char name[kNameBuffer];
    const uint32_t stored = reader.readString(name, sizeof(name));
    if (length < stored)
        name[length] = '\0';
    mName = name;

    const uint32_t vertices = reader.readU32();
    const uint32_t nodes = reader.readU32();
    const uint32_t infos = reader.readU32();
    const bool vertexData = reader.readU8() == 1;
    if (!nNavRead::fits(reader, vertices, vertexData ? kVertexDataRecord : kVertexRecord) ||
        !nNavRead::fits(reader, nodes, kMinNodeRecord) || !nNavRead::fits(reader, infos, kMinNodeInfoRecord) ||
        !nNavRead::fits(reader, mNumberOfIndex, sizeof(uint32_t)))
        return false;

    mpVertex = allocZeroed<KxVector3>(vertices);
    mpVertexFlag = allocZeroed<uint8_t>(vertices);
    mpVertexTag = allocZeroed<uint16_t>(vertices);
    if (vertices && (!mpVertex || !mpVertexFlag || !mpVertexTag))
        return false;
    mNumberOfVertex = vertices;
    for (uint32_t v = 0; v < vertices; ++v) {
        reader.readVector3(mpVertex[v]);
        if (vertexData) {
            mpVertexFlag[v] = reader.readU8() == 1 ? 1 : 0;
            mpVertexTag[v] = reader.readU16();
        }
    }

    mpNode = nAI::newArray<nodeData>(DTI(), nodes);
    mpIndexPool = allocZeroed<uint32_t>(mNumberOfIndex);
    if ((nodes && !mpNode) || (mNumberOfIndex && !mpIndexPool))
        return false;
    mNumberOfNode = nodes;
    if (!readNodes(reader) || !readArea(&reader))
        return false;

    mTotalNumberOfNodeLink = reader.readU32();
    mTotalNumberOfAttribute = reader.readU32();
    mTotalNumberOfVertexIndex = reader.readU32();

    if (!nNavRead::fits(reader, infos, kMinNodeInfoRecord))
        return false;
    mpNodeInfo = nAI::newArray<nodeInfo>(DTI(), infos);
    if (infos && !mpNodeInfo)
        return false;
    mNumberOfNodeInfo = infos;
    for (uint32_t i = 0; i < infos; ++i) {
        mpNodeInfo[i].mNodeOffset = reader.readU32();
        readCorner(reader, mpNodeInfo[i].mAABB.minpos);
        readCorner(reader, mpNodeInfo[i].mAABB.maxpos);
    }
    return readTree(reader);
}

bool rNavigationMesh::readNodes(KxStreamReader& reader)
{
    uint64_t used = 0;
    // Takes n words of the pool for a list, or refuses the file.
    auto take = [&](uint64_t n, uint32_t*& list) {
        if (used + n > mNumberOfIndex)
            return false;
        list = mpIndexPool ? mpIndexPool + used : nullptr;
        for (uint64_t k = 0; k < n; ++k)
            list[k] = reader.readU32();
        used += n;
        return true;
    };
    for (uint32_t i = 0; i < mNumberOfNode; ++i) {
        nodeData& node = mpNode[i];
        node.mPooled = 1;
        node.mIndex = reader.readS32();
        node.mNumberOfAttribute = reader.readU32();
        uint32_t* attributes = nullptr;
        if (!take(node.mNumberOfAttribute, attributes))
            return false;
        node.mpAttribute = node.mNumberOfAttribute ? attributes : nullptr;
        node.mAttributeCapacity = node.mNumberOfAttribute;
        node.mFlag = reader.readU8() == 1 ? 1 : 0;
        reader.readVector3(node.mPos);
        node.mPos.w = 0.0f;
        node.mParam = reader.readF32();
        node.mNumberOfExtra = reader.readU8();
        uint32_t* extras = nullptr;
        if (!take(node.mNumberOfExtra, extras))
            return false;
        node.mpExtra = node.mNumberOfExtra ? extras : nullptr;
        node.mNumberOfVertexIndex = reader.readU32();
        uint32_t* corners = nullptr;
        if (!take(node.mNumberOfVertexIndex, corners))
            return false;
        node.mpVertexIndex = reinterpret_cast<int32_t*>(corners);
        node.mNumberOfLink = reader.readU32();
        if (!take(uint64_t(node.mNumberOfLink) * kLinkWords, node.mpLink))
            return false;
    }
    return true;
}

bool rNavigationMesh::readTree(KxStreamReader& reader)
{
    const uint8_t depth = reader.readU8();
    const uint32_t cells = reader.readU32();
    reader.readVector4(mTreeBoxMin);
    reader.readVector4(mTreeBoxMax);
    if (depth > nNavRead::kMaxTreeDepth || !nNavRead::fits(reader, cells, kMinCellRecord))
        return false;

    KxVector3 min{mTreeBoxMin.x, mTreeBoxMin.y, mTreeBoxMin.z};
    KxVector3 max{mTreeBoxMax.x, mTreeBoxMax.y, mTreeBoxMax.z};
    KxVector3 half = max - (min + max) * 0.5f;
    const float length = std::sqrt(half.x * half.x + half.y * half.y + half.z * half.z);
    if (length >= kEpsilon)
        half = half * (1.0f / length);
    KxGeomAABB box;
    box.mAABB.minpos = min - half;
    box.mAABB.maxpos = max + half;
    mpQuadTree = new cAIQuadTree;
    mpQuadTree->init(&box, depth, cells, 1);
    if (cells && mpQuadTree->getNodeNum() != cells)
        return false;

    for (uint32_t c = 0; c < cells; ++c) {
        const uint32_t count = reader.readU32();
        if (!nNavRead::fits(reader, count, kCellEntry))
            return false;
        cAITreeBase::Node* cell = mpQuadTree->getNode(c);
        if (!cell->setEntryCount(count))
            return false;
        for (uint32_t j = 0; j < count; ++j) {
            const uint32_t node = reader.readU32();
            cell->mpEntry[j].mValue = reader.readU32();
            cell->mpEntry[j].mpObject = node < mNumberOfNode ? &mpNode[node] : nullptr;
        }
    }
    return true;
}

bool rNavigationMesh::save(KxStream* stream)
{
    KxStreamWriter writer(stream, 4096, 4096);
    uint32_t links = 0;
    uint32_t attributes = 0;
    uint32_t corners = 0;
    uint32_t words = 0;
    for (uint32_t i = 0; i < mNumberOfNode; ++i) {
        const nodeData& node = mpNode[i];
        const uint32_t saved = savedLinkCount(node);
        links += saved;
        attributes += node.attributeCount();
        corners += node.mNumberOfVertexIndex;
        words += node.mNumberOfVertexIndex + kLinkWords * saved + node.mNumberOfExtra + node.attributeCount();
    }
    writer.writeU32(mCoreHeader.magic);
    writer.writeU32(mCoreHeader.version);
    writer.writeU32(mCoreHeader.type);
    writer.writeU32(words);
    writer.writeU32(mName.getLength());
    writer.writeString(mName.getText());

    writer.writeU32(mNumberOfVertex);
    writer.writeU32(mNumberOfNode);
    writer.writeU32(mNumberOfNodeInfo);
    const bool vertexData = mpVertexFlag && mpVertexTag;
    writer.writeU8(vertexData ? 1 : 0);
    for (uint32_t v = 0; v < mNumberOfVertex; ++v) {
        writer.writeF32(mpVertex[v].x);
        writer.writeF32(mpVertex[v].y);
        writer.writeF32(mpVertex[v].z);
        if (vertexData) {
            writer.writeU8(mpVertexFlag[v] == 1 ? 1 : 0);
            writer.writeU16(mpVertexTag[v]);
        }
    }

    for (uint32_t i = 0; i < mNumberOfNode; ++i) {
        const nodeData& node = mpNode[i];
        writer.writeS32(node.mIndex);
        writer.writeU32(node.attributeCount());
        for (uint32_t k = 0; k < node.attributeCount(); ++k)
            writer.writeU32(node.mpAttribute[k]);
        writer.writeU8(node.mFlag == 1 ? 1 : 0);
        writer.writeF32(node.mPos.x);
        writer.writeF32(node.mPos.y);
        writer.writeF32(node.mPos.z);
        writer.writeF32(node.mParam);
        writer.writeU8(static_cast<uint8_t>(node.mNumberOfExtra));
        for (uint32_t k = 0; k < static_cast<uint8_t>(node.mNumberOfExtra); ++k)
            writer.writeU32(node.mpExtra[k]);
        writer.writeU32(node.mNumberOfVertexIndex);
        for (uint32_t k = 0; k < node.mNumberOfVertexIndex; ++k)
            writer.writeS32(node.mpVertexIndex[k]);
        writer.writeU32(savedLinkCount(node));
        for (uint32_t k = 0; k < node.mNumberOfLink; ++k)
            if (isSaved(node.getLink(k)))
                writeLink(writer, node.getLink(k));
    }

    writeArea(&writer);
    mTotalNumberOfNodeLink = links;
    mTotalNumberOfAttribute = attributes;
    mTotalNumberOfVertexIndex = corners;
    writer.writeU32(links);
    writer.writeU32(attributes);
    writer.writeU32(corners);

    for (uint32_t i = 0; i < mNumberOfNodeInfo; ++i) {
        writer.writeU32(mpNodeInfo[i].mNodeOffset);
        writeCorner(writer, mpNodeInfo[i].mAABB.minpos);
        writeCorner(writer, mpNodeInfo[i].mAABB.maxpos);
    }

    const uint32_t cells = mpQuadTree ? mpQuadTree->getNodeNum() : 0;
    writer.writeU8(mpQuadTree ? mpQuadTree->getLevelNum() : 0);
    writer.writeU32(cells);
    writer.writeVector4(mTreeBoxMin);
    writer.writeVector4(mTreeBoxMax);
    for (uint32_t c = 0; c < cells; ++c) {
        const cAITreeBase::Node* cell = mpQuadTree->getNode(c);
        writer.writeU32(cell->mNumberOfEntry);
        for (uint32_t j = 0; j < cell->mNumberOfEntry; ++j) {
            // The node's position, which loading reads the number as; it
            // is the node's mIndex in every well-formed file.
            const auto* node = static_cast<const nodeData*>(cell->mpEntry[j].mpObject);
            const bool held = node && node >= mpNode && node < mpNode + mNumberOfNode;
            writer.writeU32(held ? static_cast<uint32_t>(node - mpNode) : kNoNode);
            writer.writeU32(cell->mpEntry[j].mValue);
        }
    }
    writer.flush();
    return !writer.hasError();
}
