// The run-time form of cBVHCollision: sizing, the one-pass build, the refit
// through the level table and release.
#include <algorithm>
#include <new>

#include "engine/collision/bvh_collision.h"
#include "engine/core/memory/allocator.h"
#include "engine/core/object/assert.h"

KX_DTI_DEFINE_RECORD(cBVHCollision::cWorkBuildOnlineFast, "cBVHCollision::cWorkBuildOnlineFast", KxObject, 0, 0,
                     KxDTIFor<cBVHCollision::cWorkBuildOnlineFast>)

using Box = cBVHCollision::Box;
using Node0 = cBVHCollision::Node0;
using Work = cBVHCollision::cWorkBuildOnlineFast;

namespace {

constexpr uint8_t kHasLeft = 1;
constexpr uint8_t kHasRight = 2;
constexpr uint8_t kLeaf = 4;
constexpr uint8_t kLeafPair = 8;

Box unite(const Box& a, const Box& b)
{
    Box r;
    for (int i = 0; i < 3; ++i) {
        r.min[i] = std::min(a.min[i], b.min[i]);
        r.max[i] = std::max(a.max[i], b.max[i]);
    }
    r.min[3] = r.max[3] = 0.0f;
    return r;
}

Box copyBox(const Box& a)
{
    Box r = a;
    r.min[3] = r.max[3] = 0.0f;
    return r;
}

void fitLeaf(Node0& node, const Box* boxes)
{
    node.mBox =
        (node.mFlags & kLeafPair) ? unite(boxes[node.mLeaf[0]], boxes[node.mLeaf[1]]) : copyBox(boxes[node.mLeaf[0]]);
}

void fitInner(Node0& node)
{
    if (!(node.mFlags & kHasLeft))
        return;
    node.mBox = (node.mFlags & kHasRight) ? unite(node.mpChild[0]->mBox, node.mpChild[1]->mBox)
                                          : copyBox(node.mpChild[0]->mBox);
}

} // namespace

Work::~cWorkBuildOnlineFast()
{
    if (mpOwnedBuffer)
        DTI().getAllocator()->free(mpOwnedBuffer);
    if (mbOwnsBoxes && mpLeafBoxes)
        DTI().getAllocator()->free(const_cast<Box*>(mpLeafBoxes));
}

uint32_t Work::nodeCount(uint32_t n)
{
    uint32_t count = 1;
    uint32_t level = (n + 1) / 2;
    while (level > 0) {
        count += level;
        if (level == 1)
            break;
        level = (level + 1) / 2;
    }
    return count;
}

void Work::build(Node0* nodes, uint32_t n)
{
    const Box* boxes = mpLeafBoxes;
    uint32_t c = 0;
    for (uint32_t k = 0; k < n / 2; ++k) {
        Node0& leaf = nodes[++c];
        leaf.mFlags = kLeaf | kLeafPair;
        leaf.mLeaf[0] = uint16_t(2 * k);
        leaf.mLeaf[1] = uint16_t(2 * k + 1);
        fitLeaf(leaf, boxes);
    }
    if (n & 1) {
        Node0& leaf = nodes[++c];
        leaf.mFlags = kLeaf;
        leaf.mLeaf[0] = uint16_t(n - 1);
        leaf.mLeaf[1] = 0;
        fitLeaf(leaf, boxes);
    }
    mLevelStart[0] = 0;
    mLevelNum = 1;
    uint32_t e = 0;
    uint32_t f = c;
    while (f > 1) {
        mLevelStart[mLevelNum] = c;
        uint32_t made = 0;
        for (uint32_t k = 0; k < f / 2; ++k) {
            Node0& node = nodes[c + ++made];
            node.mFlags = kHasLeft | kHasRight;
            node.mLeaf[0] = node.mLeaf[1] = 0;
            node.mpChild[0] = &nodes[e + 2 * k + 1];
            node.mpChild[1] = &nodes[e + 2 * k + 2];
            fitInner(node);
        }
        if (f & 1) {
            Node0& node = nodes[c + ++made];
            node.mFlags = kHasLeft;
            node.mLeaf[0] = node.mLeaf[1] = 0;
            node.mpChild[0] = &nodes[e + f];
            node.mpChild[1] = nullptr;
            fitInner(node);
        }
        ++mLevelNum;
        e = c;
        c += made;
        f = made;
    }
    mLevelStart[mLevelNum] = c;
    mNodeNum = c + 1;
    ++mLevelNum;
    mbBuilt = 1;
}

void Work::refit(Node0* nodes)
{
    if (mLevelNum < 2)
        return;
    for (uint32_t i = mLevelStart[0] + 1; i < mLevelStart[1] + 1; ++i)
        if (nodes[i].mFlags & kLeaf)
            fitLeaf(nodes[i], mpLeafBoxes);
    for (uint32_t level = 1; level + 1 < mLevelNum; ++level)
        for (uint32_t i = mLevelStart[level] + 1; i < mLevelStart[level + 1] + 1; ++i)
            fitInner(nodes[i]);
}

void cBVHCollision::release()
{
    clear();
    delete mpBuilder;
    mpBuilder = nullptr;
    if (mpIndexMap)
        DTI().getAllocator()->free(mpIndexMap);
    mpIndexMap = nullptr;
    mPrimitiveNum = 0;
}

void cBVHCollision::setPrimitiveCount(uint32_t count, bool renew, bool online)
{
    KX_ASSERT(count <= kMaxPrimitives, "cBVHCollision: %u primitives do not fit 16-bit numbers", count);
    if (count > kMaxPrimitives)
        return;
    if (renew && (count < mPrimitiveNum || !mpBuilder)) {
        delete mpBuilder;
        mpBuilder = online ? new cWorkBuildOnlineFast : nullptr;
    }
    if (count == mPrimitiveNum)
        return;
    // The node array and the level table fit the old count only.
    mbNodesPrepared = 0;
    if (mpBuilder)
        mpBuilder->mbBuilt = 0;
    if (online && count < mPrimitiveNum) {
        mPrimitiveNum = count;
        return;
    }
    KxAllocator* allocator = DTI().getAllocator();
    if (mpIndexMap)
        allocator->free(mpIndexMap);
    mpIndexMap = nullptr;
    mPrimitiveNum = 0;
    if (count) {
        mpIndexMap = static_cast<uint16_t*>(allocator->allocate(count * uint32_t(sizeof(uint16_t)), 16));
        if (!mpIndexMap)
            return;
        for (uint32_t i = 0; i < count; ++i)
            mpIndexMap[i] = uint16_t(i);
    }
    mPrimitiveNum = count;
}

void cBVHCollision::build(const KxVector3& min, const KxVector3& max, const Box* boxes, bool rebuild)
{
    if (!mpBuilder)
        return;
    KxAllocator* allocator = DTI().getAllocator();
    if (!mbNodesPrepared) {
        if (mpNodes0)
            allocator->free(mpNodes0);
        mpNodes0 = nullptr;
        if (mpNodes1 && !mbExternal)
            allocator->free(mpNodes1);
        mpNodes1 = nullptr;
        const uint32_t count = cWorkBuildOnlineFast::nodeCount(mPrimitiveNum);
        auto* nodes = static_cast<Node0*>(allocator->allocate(count * uint32_t(sizeof(Node0)), 16));
        if (!nodes)
            return;
        for (uint32_t i = 0; i < count; ++i) {
            Node0* node = ::new (nodes + i) Node0;
            node->mShared[0] = node->mShared[1] = 1;
        }
        mpNodes0 = nodes;
        mbNodesPrepared = 1;
        mpBuilder->mNodeNum = count;
        mpBuilder->mbBuilt = 0;
    }
    mpBuilder->mpLeafBoxes = boxes;
    mpBuilder->mClearedWord = 0;
    mRootBox = {{min.x, min.y, min.z, 0.0f}, {max.x, max.y, max.z, 0.0f}};
    if (!boxes)
        return;
    if (!mpBuilder->mbBuilt || rebuild) {
        mpBuilder->build(mpNodes0, mPrimitiveNum);
    } else if (mpBuilder->mLevelNum) {
        mpBuilder->refit(mpNodes0);
    }
    mpNodes0[0] = mpNodes0[mpBuilder->mNodeNum - 1];
}
