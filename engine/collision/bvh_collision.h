#pragma once
#include <cstddef>
#include <cstdint>

#include "engine/collision/leaf_query.h"
#include "engine/core/object/object.h"
#include "engine/math/primitives.h"
#include "engine/math/vector.h"

class KxGeometry;
class KxStreamReader;

// Bounds-checked carving of one preallocated block: pieces are taken in the
// order they are read and a piece that would leave the block is refused.
class cLoadBlock {
public:
    cLoadBlock() = default;
    cLoadBlock(void* base, std::size_t size) : mpBase(static_cast<uint8_t*>(base)), mSize(size) {}
    // 16-byte aligned; null when the rest of the block is too small.
    void* take(std::size_t size);
    std::size_t getUsed() const { return mUsed; }
    // Bytes left in the reader's stream: counts whose records cannot fit are
    // refused before anything is allocated.
    static uint64_t remaining(KxStreamReader& reader);

private:
    uint8_t* mpBase = nullptr;
    std::size_t mSize = 0;
    std::size_t mUsed = 0;
};

// The bounding-volume tree of a static collision mesh. Kind 0 is a linked
// two-child tree made at run time, kind 1 a four-wide and kind 2 a two-child
// tree read from a "BVHC" block. Queries hand every leaf whose box the shape
// touches to the caller's leaf callback; they only read the tree and run on
// many threads at once, each on the traversal stacks of its own slot.
class cBVHCollision : public KxObject {
    KX_DTI_DECLARE(cBVHCollision)

public:
    static constexpr uint32_t kMagic = 0x43485642; // "BVHC"
    static constexpr uint32_t kVersion = 0x77B17B24;
    static constexpr uint32_t kHeaderSize = 64;
    static constexpr int32_t kSlotNum = 41;
    static constexpr int32_t kLevelNum = 2;
    static constexpr uint32_t kStackSize = 255;
    // Run-time trees keep primitive numbers in 16 bits.
    static constexpr uint32_t kMaxPrimitives = 65535;
    static constexpr float kEmptyMin = 3.4028235e38f;
    static constexpr float kEmptyMax = -3.4028235e38f;

    // Minimum then maximum, x, y, z, w; w is never compared.
    struct Box {
        float min[4];
        float max[4];
    };

    // Two-child flags (kinds 0 and 2): bits 0-1 child is a node, 2-3 a leaf.
    // A child with both bits is walked as a node. A run-time leaf sets bit 2
    // for its first primitive and bit 3 for a second one.
    static constexpr uint8_t kChildNode0 = 1;
    static constexpr uint8_t kChildLeaf0 = 4;

    // Run-time node. A new node has the inverted empty box and no children;
    // nodes of the array are marked shared (not deleted with their parent).
    struct Node0 {
        Box mBox{{kEmptyMin, kEmptyMin, kEmptyMin, 0}, {kEmptyMax, kEmptyMax, kEmptyMax, 0}};
        uint16_t mLeaf[2] = {};
        uint8_t mFlags = 0;
        uint8_t mShared[2] = {};
        Node0* mpChild[2] = {};
    };

    // The 80-byte file record.
    struct Node2 {
        Box mChildBox[2];
        uint16_t mChild[2];
        uint8_t mFlags;
        uint8_t mUnused[11];
    };
    static constexpr uint32_t kNode2Size = 80;

    // The 112-byte file record: flags byte repeated in each of four bytes
    // (bit i child i is a node, bit 4+i a leaf), children's boxes lane by lane.
    struct alignas(16) Node1 {
        uint32_t mFlags;
        uint16_t mChild[4];
        uint32_t mUnused;
        float mMinX[4], mMinY[4], mMinZ[4];
        float mMaxX[4], mMaxY[4], mMaxZ[4];
    };
    static constexpr uint32_t kNode1Size = 112;

    // Run-time builder of kind-0 trees: pairs neighbours of the primitive
    // order level by level and keeps the level table that the refit walks.
    // The queries read its primitive box table (one box per primitive, or
    // null), which the caller owns.
    class cWorkBuildOnlineFast : public KxObject {
        KX_DTI_DECLARE(cWorkBuildOnlineFast)

    public:
        static constexpr uint32_t kLevelTableSize = 25;

        cWorkBuildOnlineFast() = default;
        ~cWorkBuildOnlineFast() override;
        cWorkBuildOnlineFast(const cWorkBuildOnlineFast&) = delete;
        cWorkBuildOnlineFast& operator=(const cWorkBuildOnlineFast&) = delete;

        // Builds the levels over nodes[1..] from boxes[0..n-1]; the root is
        // the last node built. nodes holds at least nodeCount(n) entries.
        void build(Node0* nodes, uint32_t n);
        // Recomputes every box bottom-up through the level table.
        void refit(Node0* nodes);
        // Nodes of a tree over n primitives, the root copy included.
        static uint32_t nodeCount(uint32_t n);

        uint8_t mbOwnsBoxes = 0;
        const Box* mpLeafBoxes = nullptr;
        uint32_t mClearedWord = 0;
        uint32_t mNodeNum = 0;
        uint8_t mbBuilt = 0;
        void* mpOwnedBuffer = nullptr;
        uint32_t mLevelStart[kLevelTableSize] = {};
        uint32_t mLevelNum = 0;
    };

    cBVHCollision() = default;
    ~cBVHCollision() override;
    cBVHCollision(const cBVHCollision&) = delete;
    cBVHCollision& operator=(const cBVHCollision&) = delete;

    // Reads a tree block. With a block, the node array is carved from it and
    // marked external; else the tree allocates its own. False (tree empty)
    // on a wrong magic or version, a node format other than 1 or 2, a
    // truncated block, a node array that does not form a tree from node 0,
    // or a tree whose walk could need more stack entries than a traversal
    // stack holds.
    bool load(KxStreamReader& reader, cLoadBlock* block);
    // Whether every leaf number of the node array is below limit.
    bool leavesBelow(uint32_t limit) const;
    // Frees own node storage and empties the tree.
    void clear();
    // The same, also deleting the run-time builder.
    void release();

    // Sizes a run-time tree: renew drops the builder when the count shrinks
    // (or none exists) and online makes a new one; the index map becomes
    // the identity. A count above kMaxPrimitives leaves the tree unchanged.
    // Any change of count makes the next build prepare and build afresh.
    void setPrimitiveCount(uint32_t count, bool renew, bool online);
    // Builds (first call, or rebuild) or refits the run-time tree over the
    // caller's boxes, one per primitive, which must outlive the queries;
    // node 0 becomes a copy of the root. Needs the builder; null boxes do
    // nothing.
    void build(const KxVector3& min, const KxVector3& max, const Box* boxes, bool rebuild);
    const Node0* getNodes0() const { return mpNodes0; }
    const uint16_t* getIndexMap() const { return mpIndexMap; }

    // All hits: the OR of every callback result.
    int32_t query(const KxGeometry* shape, cLeafQueryContext* context, cLeafQueryContext::Callback callback,
                  void* argument, int32_t slot) const;
    // First hit: the first nonzero callback result.
    int32_t queryFirst(const KxGeometry* shape, cLeafQueryContext* context, cLeafQueryContext::Callback callback,
                       void* argument, int32_t slot) const;

    // The traversal stack table of every tree: 2 levels x 41 slots of 255
    // entries and one nesting counter per slot. Made and freed by the
    // collision system; reset while no query runs.
    static void createStacks();
    static void destroyStacks();
    static void resetStacks();
    static int32_t getNesting(int32_t slot);

    // Header fields: node format, box, node count, primitive count, the
    // nodes-prepared flag and the outside-memory flag.
    uint32_t mKind = 0;
    Box mRootBox{};
    uint32_t mNodeNum = 0;
    uint32_t mPrimitiveNum = 0;
    uint8_t mbNodesPrepared = 0;
    bool mbExternal = false;
    // Run-time node array, element 0 the root copy.
    Node0* mpNodes0 = nullptr;
    Node1* mpNodes1 = nullptr;
    Node2* mpNodes2 = nullptr;
    uint16_t* mpIndexMap = nullptr;
    cWorkBuildOnlineFast* mpBuilder = nullptr;

private:
    int32_t dispatch(const KxGeometry* shape, cLeafQueryContext* context, cLeafQueryContext::Callback callback,
                     void* argument, int32_t slot, bool first) const;
};
