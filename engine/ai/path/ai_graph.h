#pragma once
#include <atomic>
#include <cstdint>

#include "engine/ai/system/ai_task.h"

// A search graph: a flat array of nodes and a flat array of areas, each
// standing for an object of the caller (a path-finding node, a navigation
// area), joined by one-way weighted links. Built once from a service's
// data through link callbacks; cAIAStar searches it. The graph owns its
// nodes, areas and links, and the node and area objects when told to.
class cAIGraph : public cAITask {
    KX_DTI_DECLARE(cAIGraph)

public:
    class Node;

    // One one-way edge.
    struct Link {
        // Null when the builder's target lay outside the graph: kept so
        // that link indices still match, never followed.
        Node* mpTarget;
        float mCost;
        Link* mpNext;
        uint32_t mUserData;
        // 0: the search skips the link.
        uint8_t mbEnable;
        uint8_t mReserved;
        // Outstanding switch-offs of the owner's counted link switching.
        uint16_t mDisableCount;
    };

    class Node : public KxObject {
        KX_DTI_DECLARE(Node)

    public:
        Node() = default;
        // Frees the links the node owns.
        ~Node() override;
        Node(const Node&) = delete;
        Node& operator=(const Node&) = delete;

        void registerProperties(KxPropertyList* list) override;

        cAIGraph* mpOwner = nullptr;
        void* mpObject = nullptr;
        Link* mpLink = nullptr;
        uint16_t mID = 0;
        uint8_t mNumberOfLink = 0;
        // The links were allocated one by one and belong to the node.
        uint8_t mbOwnLink = 0;
    };

    // A node of the area hierarchy: neighbour links in mpLink, links to
    // the areas it contains in mpChildLink.
    class Area : public Node {
        KX_DTI_DECLARE(Area)

    public:
        Area() = default;
        ~Area() override;

        Link* mpChildLink = nullptr;
        uint8_t mNumberOfChildLink = 0;
        uint8_t mbOwnChildLink = 0;
    };

    // Yields one link of nodeObject per true call: target node index, cost
    // and user word; ioIterator is the callback's own counter.
    using NodeLinkFn = bool (*)(void* user, void* nodeObject, uint32_t* ioIterator, uint32_t* outTargetIndex,
                                float* outCost, uint32_t* outUserData);
    // The same for areas; neighbours true for the neighbour list, false
    // for the child list.
    using AreaLinkFn = bool (*)(void* user, void* areaObject, uint32_t* ioIterator, uint32_t* outTargetIndex,
                                float* outCost, uint32_t* outUserData, bool neighbours);

    cAIGraph() = default;
    ~cAIGraph() override;

    // Replaces the node array with n zeroed nodes; the count is kept even
    // when the array cannot be had (it is then null).
    void setNodeNum(uint32_t n);
    void setAreaNum(uint16_t n);
    // Node i stands for object from now on (the old object is deleted when
    // the graph owns node objects; owned objects must be KxObjects).
    void setNode(void* object, uint32_t i);
    void setArea(void* object, uint32_t i);
    // Pools of n enabled links from which the builders take links in order.
    void setNodeLinkPool(uint32_t n);
    void setAreaLinkPool(uint16_t n);
    void setAreaChildLinkPool(uint16_t n);
    // Builds every node's links from the callback.
    void buildNodeLinks(NodeLinkFn nodeFn, void* nodeUser);
    // Builds every area's neighbour and child links, then every node's.
    void buildLinks(NodeLinkFn nodeFn, AreaLinkFn areaFn, void* nodeUser, void* areaUser);
    void appendLink(Node* node, Link* link);
    void removeLink(Node* node, Link* link);

    Node* getNode(uint32_t i) const { return mpNode && i < mNodeNum ? &mpNode[i] : nullptr; }
    Area* getArea(uint32_t i) const { return mpArea && i < mAreaNum ? &mpArea[i] : nullptr; }
    uint32_t getNodeNum() const { return mNodeNum; }
    uint16_t getAreaNum() const { return mAreaNum; }

    uint8_t mbOwnNodeObject = 0;
    uint8_t mbOwnAreaObject = 0;
    // Added to a node's mID to form its index in the search arrays.
    uint16_t mIndexBase = 0;
    uint32_t mGraphIndex = 0;

protected:
    Node* mpNode = nullptr;
    uint32_t mNodeNum = 0;
    uint32_t mNodeLinkPoolNum = 0;
    uint16_t mAreaNum = 0;
    uint16_t mAreaChildLinkPoolNum = 0;
    uint16_t mAreaLinkPoolNum = 0;
    Link* mpNodeLinkPool = nullptr;
    Area* mpArea = nullptr;
    Link* mpAreaChildLinkPool = nullptr;
    Link* mpAreaLinkPool = nullptr;

private:
    // Where the builders take links from: a pool (taken in order, never
    // past its end) or single allocations.
    struct LinkSource {
        Link* mpPool;
        uint32_t mPoolNum;
        uint32_t mTaken;
    };

    // A new enabled link from source; null when the pool is used up or the
    // allocation fails.
    static Link* takeLink(LinkSource& source);
    // Runs a link callback for one list and chains the links it yields
    // (target(i) resolves a target index); count becomes the iterator's
    // low byte or the number of links made.
    template <class Target, class Call>
    static void buildList(LinkSource& source, Target&& target, Link*& list, uint8_t& count, uint8_t& own,
                          bool countIterator, Call&& call);
    // The node part of both builders: the count is the callback's final
    // iterator or the number of links made.
    void buildNodeLists(NodeLinkFn nodeFn, void* nodeUser, bool countIterator);
    // Deletes the objects of an array when the graph owns them, then the
    // array.
    template <class T>
    void releaseArray(T*& array, uint32_t n, bool ownObjects);
    void releaseNodes();
    void releaseAreas();
    void assign(Node* node, void* object, uint32_t i, bool ownObject);
    static void freeLinkPool(Link*& pool);
    static Link* allocLinkPool(uint32_t n);
};

namespace nAI {
// Frees a chain of links allocated one by one.
void freeLinkChain(cAIGraph::Link* link);
// The enable byte is switched by region operations while searches on job
// threads read it: a search sees the old or the new value.
inline bool isLinkEnabled(const cAIGraph::Link& link)
{
    return std::atomic_ref<uint8_t>(const_cast<uint8_t&>(link.mbEnable)).load(std::memory_order_relaxed) != 0;
}
inline void setLinkEnabled(cAIGraph::Link& link, bool enable)
{
    std::atomic_ref<uint8_t>(link.mbEnable).store(enable ? 1 : 0, std::memory_order_relaxed);
}
} // namespace nAI
