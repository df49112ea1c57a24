#pragma once
#include <cstdint>
#include <vector>

#include "engine/core/base/string.h"
#include "engine/framework/resource.h"
#include "engine/math/vector.h"

class KxGeometry;
class KxStreamReader;
class KxStreamWriter;
class cAIQuadTree;

// The "gway" resource: a hierarchical way-point graph. A root node graph
// whose nodes have positions, costs, words, a shape and links, and which
// holds lower node graphs to any depth; a quad tree whose entries point at
// nodes of the root or of its lower graphs. Every list is owned by its
// node, link or graph.
class rAIWayPointGraph : public cResource {
    KX_DTI_DECLARE(rAIWayPointGraph)

public:
    // A link of a node; owns its words.
    class Link : public KxObject {
        KX_DTI_DECLARE(Link)

    public:
        Link() = default;
        ~Link() override;
        Link(const Link&) = delete;
        Link& operator=(const Link&) = delete;

        void registerProperties(KxPropertyList* list) override;

        uint32_t getAttribute(uint32_t i) { return i < attributeCount() ? mpAttribute[i] : 0; }
        void setAttribute(uint32_t value, uint32_t i);
        // A new zero-filled list of n words.
        void resizeAttribute(uint32_t n);
        uint32_t attributeCount() const { return mNumberOfAttribute < mCapacity ? mNumberOfAttribute : mCapacity; }
        // Every member of other; the words are copied.
        void copyFrom(const Link& other);

        uint16_t mIndex = 0;
        uint16_t mSubIndex = 0;
        uint32_t mAttribute = 0;
        uint32_t* mpAttribute = nullptr;
        uint8_t mNumberOfAttribute = 0;
        float mSize = 0.0f;
        float mHeight = 0.0f;

    private:
        uint32_t mCapacity = 0;
    };

    // A node of a graph; owns its words, links and shape.
    class Node : public KxObject {
        KX_DTI_DECLARE(Node)

    public:
        Node() = default;
        ~Node() override;
        Node(const Node&) = delete;
        Node& operator=(const Node&) = delete;

        void registerProperties(KxPropertyList* list) override;

        uint32_t getAttribute(uint32_t i) { return i < attributeCount() ? mpAttribute[i] : 0; }
        void setAttribute(uint32_t value, uint32_t i);
        void resizeAttribute(uint32_t n);
        Link* getLinkEntry(uint32_t i) { return i < linkEntryCount() ? &mpLink[i] : nullptr; }
        Link* getLinkPtr(uint32_t i) { return i < linkCount() ? &mpLinkPtr[i] : nullptr; }
        void setLinkEntry(Link* link, uint32_t i);
        void setLinkPtr(Link* link, uint32_t i);
        void resizeLinkEntry(uint32_t n);
        void resizeLinkPtr(uint32_t n);
        KxGeometry* getGeometry() { return mpGeometry; }
        // Deletes the old shape; only shapes are taken.
        void setGeometry(KxObject* shape);
        // Every member of other; lists and shape are copied.
        void copyFrom(const Node& other);

        uint32_t attributeCount() const
        {
            return mNumberOfAttribute < mAttributeCapacity ? mNumberOfAttribute : mAttributeCapacity;
        }
        uint32_t linkCount() const { return mNumberOfLink < mLinkPtrCapacity ? mNumberOfLink : mLinkPtrCapacity; }
        uint32_t linkEntryCount() const
        {
            return mNumberOfLinkEntry < mLinkEntryCapacity ? mNumberOfLinkEntry : mLinkEntryCapacity;
        }

        uint32_t mID = 0;
        KxVector3 mPos{};
        float mCost = 0.0f;
        uint32_t mNumberOfAttribute = 0;
        uint32_t mNumberOfLink = 0;
        uint32_t* mpAttribute = nullptr;
        Link* mpLinkPtr = nullptr;
        uint8_t mType = 0;
        KxGeometry* mpGeometry = nullptr;
        uint32_t mNumberOfLinkEntry = 0;
        Link* mpLink = nullptr;

    private:
        uint32_t mAttributeCapacity = 0;
        uint32_t mLinkPtrCapacity = 0;
        uint32_t mLinkEntryCapacity = 0;
    };

    // One graph level: its nodes and its lower graphs.
    class NodeGraph : public KxObject {
        KX_DTI_DECLARE(NodeGraph)

    public:
        NodeGraph() = default;
        ~NodeGraph() override;
        NodeGraph(const NodeGraph&) = delete;
        NodeGraph& operator=(const NodeGraph&) = delete;

        void registerProperties(KxPropertyList* list) override;

        // One record into graph; false for a record nested deeper than
        // kMaxDepth or whose counts the data cannot hold.
        static bool read(KxStreamReader* reader, NodeGraph* graph, uint32_t depth = 0);
        // One record; nothing for a null graph.
        static void write(KxStreamWriter* writer, NodeGraph* graph);

        Node* getNodeEntry(uint32_t i) { return i < nodeEntryCount() ? &mpNodeEntry[i] : nullptr; }
        Node* getNodePtr(uint32_t i) { return i < nodeCount() ? &mpNodePtr[i] : nullptr; }
        void setNodeEntry(Node* node, uint32_t i);
        void setNodePtr(Node* node, uint32_t i);
        void resizeNodeEntry(uint32_t n);
        void resizeNodePtr(uint32_t n);
        NodeGraph* getLowNode(uint32_t i) { return i < lowNodeCount() ? mpLowNode[i] : nullptr; }
        // Stores graph at i (in range); the graph it replaces is deleted.
        void setLowNode(KxObject* graph, uint32_t i);
        // Deletes every lower graph, then holds n empty entries.
        void resizeLowNode(uint32_t n);

        uint32_t nodeCount() const { return mNumberOfNode < mNodePtrCapacity ? mNumberOfNode : mNodePtrCapacity; }
        uint32_t nodeEntryCount() const
        {
            return mNumberOfNodeEntry < mNodeEntryCapacity ? mNumberOfNodeEntry : mNodeEntryCapacity;
        }
        uint32_t lowNodeCount() const
        {
            return mNumberOfLowNode < mLowNodeCapacity ? mNumberOfLowNode : mLowNodeCapacity;
        }

        uint32_t mNumberOfNode = 0;
        Node* mpNodePtr = nullptr;
        uint32_t mNumberOfNodeEntry = 0;
        Node* mpNodeEntry = nullptr;
        uint32_t mTotalNumberOfLink = 0;
        uint32_t mTotalNumberOfAttribute = 0;
        uint32_t mLowTotalNumberOfNode = 0;
        uint32_t mLowTotalNumberOfAttribute = 0;
        uint32_t mLowTotalNumberOfLink = 0;
        uint32_t mTotalNumberOfLinkAttribute = 0;
        uint32_t mLowTotalNumberOfLinkAttribute = 0;
        uint32_t mNumberOfLowNode = 0;
        uint32_t mNumberOfValidLowNode = 0;
        NodeGraph** mpLowNode = nullptr;

    private:
        uint32_t mNodePtrCapacity = 0;
        uint32_t mNodeEntryCapacity = 0;
        uint32_t mLowNodeCapacity = 0;
    };

    struct CoreHeader {
        uint32_t magic = 0;
        uint32_t version = 0;
    };

    static constexpr uint32_t kMagic = 0x00594157; // "WAY"
    static constexpr uint32_t kVersion = 16;
    // Deepest nesting of lower graphs a file may have.
    static constexpr uint32_t kMaxDepth = 16;
    // A cell entry that names no node saves this node number.
    static constexpr uint32_t kNoNode = 0xFFFFFFFF;

    rAIWayPointGraph();
    ~rAIWayPointGraph() override;
    rAIWayPointGraph(const rAIWayPointGraph&) = delete;
    rAIWayPointGraph& operator=(const rAIWayPointGraph&) = delete;

    void registerProperties(KxPropertyList* list) override;
    const char* getExtension() override { return "gway"; }
    // False for a wrong magic or version (only the header words change) and
    // for a file nested too deep, whose counts the data cannot hold or
    // whose tree is deeper than eight levels (the resource is then empty).
    bool load(KxStream* stream) override;
    bool save(KxStream* stream) override;
    void unload() override;

    // Graph word of tree entry j of cell c as the file gave it; the value's
    // low 16 bits with lower graph 0 when the file did not.
    uint32_t getGraphWord(uint32_t cell, uint32_t j) const;

    CoreHeader mCoreHeader;
    cAIQuadTree* mpQuadTree = nullptr;
    KxString mName;
    NodeGraph* mpRootNode = nullptr;
    // The tree box as the file gave it; saving writes it unchanged.
    KxVector3 mTreeBoxMax{};
    KxVector3 mTreeBoxMin{};

private:
    NodeGraph* getRoot() { return mpRootNode; }
    void setRoot(KxObject* graph);
    void clearGraph();
    bool readTree(KxStreamReader& reader);
    // The graph whose nodes a graph word names, given the root's count of
    // present lower graphs; null when there is none.
    NodeGraph* graphOf(uint32_t word, uint32_t validLowNodes) const;

    // Graph words of the tree entries, cell after cell.
    std::vector<uint32_t> mEntryGraphWords;
};
