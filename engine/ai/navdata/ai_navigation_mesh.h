#pragma once
#include <cstdint>

#include "engine/ai/navdata/ai_path_base.h"
#include "engine/math/primitives.h"

class cAIQuadTree;

// The "nav" resource: a stage's navigation mesh. A vertex table, polygonal
// nodes that index it (attributes, a point, links to neighbours), node infos
// with boxes, the area hierarchy of rAIPathBase and a quad tree over the
// nodes. A loaded mesh keeps every node list in one index pool. Owns all of
// it.
class rNavigationMesh : public rAIPathBase {
    KX_DTI_DECLARE(rNavigationMesh)

public:
    // One link record: six words in the file and in the pool.
    struct nodeLink {
        int32_t mTarget = -1;
        uint32_t mAttribute = 0;
        uint32_t mSubIndex = 0;
        float mCost = 0.0f;
        float mSize = 0.0f;
        float mHeight = 0.0f;
    };
    static constexpr uint32_t kLinkWords = 6;

    // One polygonal node. Its lists lie in the mesh's pool (mPooled) unless
    // the node was made or resized through the properties, which gives it
    // lists of its own.
    class nodeData : public KxObject {
        KX_DTI_DECLARE(nodeData)

    public:
        nodeData() = default;
        ~nodeData() override;
        nodeData(const nodeData&) = delete;
        nodeData& operator=(const nodeData&) = delete;

        void registerProperties(KxPropertyList* list) override;

        // Word i; 0 out of range.
        uint32_t getAttribute(uint32_t i);
        // Below the count only.
        void setAttribute(uint32_t value, uint32_t i);
        // A new zero-filled list of n words keeping the first min(old, n);
        // a list in the pool is left there, not freed.
        void resizeAttribute(uint32_t n);
        uint32_t attributeCount() const
        {
            return mNumberOfAttribute < mAttributeCapacity ? mNumberOfAttribute : mAttributeCapacity;
        }
        // Link record k; a default record out of range.
        nodeLink getLink(uint32_t k) const;
        // Makes this node's lists its own copies of other's; pool lists
        // stay in the pool.
        void copyFrom(const nodeData& other);

        int32_t mIndex = -1;
        uint32_t* mpAttribute = nullptr;
        uint32_t mNumberOfAttribute = 0;
        uint8_t mFlag = 0;
        KxVector3 mPos{};
        float mParam = 0.0f;
        uint32_t* mpExtra = nullptr;
        uint32_t mNumberOfExtra = 0;
        int32_t* mpVertexIndex = nullptr;
        uint32_t mNumberOfVertexIndex = 0;
        // kLinkWords words per record.
        uint32_t* mpLink = nullptr;
        uint32_t mNumberOfLink = 0;
        uint8_t mPooled = 0;

    private:
        friend class rNavigationMesh;
        // Frees the lists this node owns and nulls every list.
        void releaseLists();

        uint32_t mAttributeCapacity = 0;
        // The attribute list was given its own block while the others stay
        // in the pool.
        bool mbOwnAttribute = false;
    };

    // One node info.
    class nodeInfo : public KxObject {
        KX_DTI_DECLARE(nodeInfo)

    public:
        void registerProperties(KxPropertyList* list) override;

        uint32_t mNodeOffset = 0;
        KxAABB mAABB{};
    };

    struct CoreHeader {
        uint32_t magic = 0;
        uint32_t version = 0;
        uint32_t type = 0;
    };

    static constexpr uint32_t kMagic = 0x0056414E; // "NAV"
    static constexpr uint32_t kVersion = 33;
    // A cell entry that names no node saves this node number.
    static constexpr uint32_t kNoNode = 0xFFFFFFFF;

    rNavigationMesh();
    ~rNavigationMesh() override;

    void registerProperties(KxPropertyList* list) override;
    const char* getExtension() override { return "nav"; }
    // False for a wrong magic or version (only the header words change) and
    // for a file whose counts the data cannot hold, whose lists overrun the
    // pool the header sizes or whose tree is deeper than eight levels (the
    // mesh is then empty).
    bool load(KxStream* stream) override;
    bool save(KxStream* stream) override;
    void unload() override;

    // Corner k of node; -1 when k is not below its corner count.
    int32_t getVertexIndex(const nodeData* node, uint32_t k) const;
    // The average of the node's corners; corners outside the vertex table
    // count as the origin, a node without corners gives the origin.
    KxVector3* getNodeCenter(KxVector3* out, uint32_t nodeIndex) const;

    nodeData* getNode(uint32_t i) { return i < mNumberOfNode ? &mpNode[i] : nullptr; }
    nodeInfo* getNodeInfo(uint32_t i) { return i < mNumberOfNodeInfo ? &mpNodeInfo[i] : nullptr; }
    // Copies node into position i (in range, mesh type 0); i gets lists of
    // its own.
    void setNode(nodeData* node, uint32_t i);
    void setNodeInfo(nodeInfo* info, uint32_t i);
    // n default nodes; tree entries lose their nodes.
    void resizeNode(uint32_t n);
    void resizeNodeInfo(uint32_t n);

    CoreHeader mCoreHeader;
    uint32_t mNumberOfIndex = 0;
    cAIQuadTree* mpQuadTree = nullptr;
    KxString mName;
    KxVector3* mpVertex = nullptr;
    uint8_t* mpVertexFlag = nullptr;
    uint16_t* mpVertexTag = nullptr;
    uint32_t mNumberOfVertex = 0;
    nodeData* mpNode = nullptr;
    uint32_t mNumberOfNode = 0;
    nodeInfo* mpNodeInfo = nullptr;
    uint32_t mNumberOfNodeInfo = 0;
    uint32_t mTotalNumberOfAttribute = 0;
    uint32_t mTotalNumberOfNodeLink = 0;
    uint32_t mTotalNumberOfVertexIndex = 0;
    uint32_t* mpIndexPool = nullptr;
    // The tree box as the file gave it (w words included); the run-time
    // tree spans it grown by a unit diagonal, saving writes it unchanged.
    KxVector4 mTreeBoxMin{};
    KxVector4 mTreeBoxMax{};

private:
    KxObject* getNodeObject(uint32_t i) { return getNode(i); }
    KxObject* getNodeInfoObject(uint32_t i) { return getNodeInfo(i); }
    uint32_t getNodeCount() { return mNumberOfNode; }
    uint32_t getNodeInfoCount() { return mNumberOfNodeInfo; }
    // Frees everything a load builds, the header words aside.
    void clearMesh();
    bool readBody(KxStreamReader& reader);
    bool readNodes(KxStreamReader& reader);
    bool readTree(KxStreamReader& reader);
};
