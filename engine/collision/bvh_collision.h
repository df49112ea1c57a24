#pragma once
#include <cstddef>
#include <cstdint>

#include "engine/collision/leaf_query.h"
#include "engine/core/object/object.h"
#include "engine/math/primitives.h"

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

    // Minimum then maximum, x, y, z, w; w is never compared.
    struct Box {
        float min[4];
        float max[4];
    };

    // Two-child flags (kinds 0 and 2): bits 0-1 child is a node, 2-3 a leaf.
    // A child with both bits is walked as a node.
    static constexpr uint8_t kChildNode0 = 1;
    static constexpr uint8_t kChildLeaf0 = 4;

    struct Node0 {
        Box mBox;
        uint16_t mLeaf[2];
        uint8_t mFlags;
        Node0* mpChild[2];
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

    // Run-time builder of kind-0 trees; the queries read only its leaf box
    // table (one box per leaf number, or null).
    class cWorkBuildOnlineFast {
    public:
        const Box* mpLeafBoxes = nullptr;
    };

    cBVHCollision() = default;
    ~cBVHCollision() override;
    cBVHCollision(const cBVHCollision&) = delete;
    cBVHCollision& operator=(const cBVHCollision&) = delete;

    // Reads a tree block. With a block, the node array is carved from it and
    // marked external; else the tree allocates its own. False (tree empty)
    // on a wrong magic or version, a truncated block, a node array that
    // does not form a tree from node 0, or a tree whose walk could need more
    // stack entries than a traversal stack holds.
    bool load(KxStreamReader& reader, cLoadBlock* block);
    // Whether every leaf number of the node array is below limit.
    bool leavesBelow(uint32_t limit) const;
    // Frees own node storage and empties the tree.
    void clear();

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

    uint32_t mKind = 0;
    Box mRootBox{};
    Node0* mpRoot = nullptr;
    cWorkBuildOnlineFast* mpBuilder = nullptr;
    Node1* mpNodes1 = nullptr;
    Node2* mpNodes2 = nullptr;
    uint32_t mNodeNum = 0;
    bool mbExternal = false;

private:
    int32_t dispatch(const KxGeometry* shape, cLeafQueryContext* context, cLeafQueryContext::Callback callback,
                     void* argument, int32_t slot, bool first) const;
};
