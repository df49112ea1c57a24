#include "engine/collision/bvh_collision.h"

#include <algorithm>
#include <new>
#include <vector>

#include "engine/collision/collision_resource.h"
#include "engine/core/io/stream.h"
#include "engine/core/memory/allocator.h"
#include "engine/core/serial/stream_reader.h"
#include "engine/math/collision/overlap_box_sphere.h"
#include "engine/math/geometry/geom_aabb.h"
#include "engine/math/geometry/geom_line_segment.h"
#include "engine/math/geometry/geom_ray.h"
#include "engine/math/geometry/geom_ray_y.h"
#include "engine/math/simd4.h"

KX_DTI_DEFINE(cBVHCollision, KxObject, 0, 0)

using Box = cBVHCollision::Box;
using Node0 = cBVHCollision::Node0;
using Node1 = cBVHCollision::Node1;
using Node2 = cBVHCollision::Node2;
using Callback = cLeafQueryContext::Callback;
using S = KxSimd4;

void* cLoadBlock::take(std::size_t size)
{
    const std::size_t start = (mUsed + 15) & ~std::size_t(15);
    if (start > mSize || size > mSize - start)
        return nullptr;
    mUsed = start + size;
    return mpBase + start;
}

uint64_t cLoadBlock::remaining(KxStreamReader& reader)
{
    const uint64_t size = reader.getStream()->getSize();
    const uint64_t at = reader.tell();
    return size > at ? size - at : 0;
}

namespace {

// One entry of a traversal stack: the node and, per child, whether it is a
// node, a leaf and touched by the shape (two-child walks use lanes 0-1).
struct StackEntry {
    uint32_t mLanes[4];
    uint32_t mNodeBits;
    uint32_t mLeafBits;
    const void* mpNode;
};

StackEntry* gStackBlock = nullptr;
int32_t gNesting[cBVHCollision::kSlotNum] = {};

// Takes the stack of the slot's current nesting level for one walk and
// gives the level back on every way out; no stack past the second level.
class SlotLevel {
public:
    explicit SlotLevel(int32_t slot) : mSlot(slot)
    {
        const int32_t level = gNesting[slot];
        if (!gStackBlock || level >= cBVHCollision::kLevelNum)
            return;
        mpStack = gStackBlock + std::size_t(level * cBVHCollision::kSlotNum + slot) * cBVHCollision::kStackSize;
        ++gNesting[slot];
    }
    ~SlotLevel()
    {
        if (mpStack)
            --gNesting[mSlot];
    }
    SlotLevel(const SlotLevel&) = delete;
    SlotLevel& operator=(const SlotLevel&) = delete;
    StackEntry* get() const { return mpStack; }

private:
    int32_t mSlot;
    StackEntry* mpStack = nullptr;
};

KxAABB toAABB(const Box& box)
{
    return {{box.min[0], box.min[1], box.min[2]}, {box.max[0], box.max[1], box.max[2]}};
}

bool boxTouches(const KxAABB& q, const Box& b)
{
    return b.min[0] <= q.maxpos.x && q.minpos.x <= b.max[0] && b.min[1] <= q.maxpos.y && q.minpos.y <= b.max[1] &&
           b.min[2] <= q.maxpos.z && q.minpos.z <= b.max[2];
}

// The per-box test of the two-child walks for the shape kinds they serve.
bool touches(const KxGeometry* shape, const Box& box)
{
    if (shape->getType() == uint32_t(KxGeomType::AABB))
        return boxTouches(static_cast<const KxGeomAABB*>(shape)->mAABB, box);
    return shape->testAABB(toAABB(box));
}

struct Walk {
    const KxGeometry* mpShape;
    cLeafQueryContext* mpContext;
    Callback mCallback;
    void* mpArgument;
    bool mbFirst;

    int32_t leaf(uint32_t number) const { return (mpContext->*mCallback)(mpArgument, number, nullptr); }
};

// ---- two-child walks (kinds 0 and 2) ----

StackEntry entry0(const Node0* node, const Walk& w)
{
    StackEntry e{};
    e.mpNode = node;
    for (uint32_t i = 0; i < 2; ++i) {
        const bool isNode = node->mFlags & (cBVHCollision::kChildNode0 << i);
        const bool isLeaf = !isNode && (node->mFlags & (cBVHCollision::kChildLeaf0 << i));
        e.mNodeBits |= uint32_t(isNode) << i;
        e.mLeafBits |= uint32_t(isLeaf) << i;
        e.mLanes[i] = !isNode || touches(w.mpShape, node->mpChild[i]->mBox);
    }
    return e;
}

StackEntry entry2(const Node2* node, const Walk& w)
{
    StackEntry e{};
    e.mpNode = node;
    for (uint32_t i = 0; i < 2; ++i) {
        const bool isNode = node->mFlags & (cBVHCollision::kChildNode0 << i);
        const bool isLeaf = !isNode && (node->mFlags & (cBVHCollision::kChildLeaf0 << i));
        e.mNodeBits |= uint32_t(isNode) << i;
        e.mLeafBits |= uint32_t(isLeaf) << i;
        e.mLanes[i] = (isNode || isLeaf) && touches(w.mpShape, node->mChildBox[i]);
    }
    return e;
}

int32_t walkTwoChild(const cBVHCollision& tree, const Walk& w, int32_t slot)
{
    if (slot < 0 || slot >= cBVHCollision::kSlotNum)
        return 0;
    if (!touches(w.mpShape, tree.mRootBox))
        return 0;
    const bool linked = tree.mKind == 0;
    if (linked && (!tree.mpBuilder || !tree.mpNodes0))
        return 0;
    if (!linked && !tree.mpNodes2)
        return 0;
    const SlotLevel level(slot);
    StackEntry* stack = level.get();
    if (!stack)
        return 0;
    const Box* leafBoxes = linked ? tree.mpBuilder->mpLeafBoxes : nullptr;
    uint32_t top = 0;
    stack[top++] = linked ? entry0(tree.mpNodes0, w) : entry2(tree.mpNodes2, w);
    int32_t result = 0;
    while (top) {
        const StackEntry e = stack[--top];
        for (uint32_t i = 0; i < 2; ++i) {
            if (!e.mLanes[i])
                continue;
            if (e.mNodeBits & (1u << i)) {
                if (linked) {
                    stack[top++] = entry0(static_cast<const Node0*>(e.mpNode)->mpChild[i], w);
                } else {
                    const auto* node = static_cast<const Node2*>(e.mpNode);
                    stack[top++] = entry2(tree.mpNodes2 + node->mChild[i], w);
                }
            } else if (e.mLeafBits & (1u << i)) {
                uint32_t number;
                if (linked) {
                    number = static_cast<const Node0*>(e.mpNode)->mLeaf[i];
                    if (leafBoxes && !touches(w.mpShape, leafBoxes[number]))
                        continue;
                } else {
                    number = static_cast<const Node2*>(e.mpNode)->mChild[i];
                }
                result |= w.leaf(number);
                if (w.mbFirst && result)
                    return result;
            }
        }
    }
    return result;
}

// ---- four-wide walks (kind 1) ----

constexpr uint32_t kNodeBits4 = 0x08040201;
constexpr uint32_t kLeafBits4 = 0x80402010;

bool childIsNode(uint32_t flags, uint32_t i)
{
    return (flags >> (8 * i)) & (1u << i);
}
bool childIsLeaf(uint32_t flags, uint32_t i)
{
    return (flags >> (8 * i)) & (0x10u << i);
}
// The ray walks read byte 0 to choose the children they test.
bool childExists0(uint32_t flags, uint32_t i)
{
    return flags & (0x11u << i);
}

struct BoxLanes {
    S::F4 minX, minY, minZ, maxX, maxY, maxZ;

    uint32_t test(const Node1& n) const
    {
        S::U4 m = S::lessEqual(minX, S::loadF(n.mMaxX));
        m = S::bitAnd(m, S::lessEqual(S::loadF(n.mMinX), maxX));
        m = S::bitAnd(m, S::lessEqual(minY, S::loadF(n.mMaxY)));
        m = S::bitAnd(m, S::lessEqual(S::loadF(n.mMinY), maxY));
        m = S::bitAnd(m, S::lessEqual(minZ, S::loadF(n.mMaxZ)));
        m = S::bitAnd(m, S::lessEqual(S::loadF(n.mMinZ), maxZ));
        return S::laneBits(m);
    }
};

// Separating axes of a segment against four boxes at once.
struct SegmentLanes {
    S::F4 mX, mY, mZ, dX, dY, dZ, adX, adY, adZ, adXe, adYe, adZe;

    explicit SegmentLanes(const KxLineSegment& s)
    {
        const float half = 0.5f;
        const float eps = 1.1920929e-07f;
        const float m[3] = {(s.p0.x + s.p1.x) * half, (s.p0.y + s.p1.y) * half, (s.p0.z + s.p1.z) * half};
        const float d[3] = {s.p1.x - m[0], s.p1.y - m[1], s.p1.z - m[2]};
        mX = S::splat(m[0]), mY = S::splat(m[1]), mZ = S::splat(m[2]);
        dX = S::splat(d[0]), dY = S::splat(d[1]), dZ = S::splat(d[2]);
        adX = S::absF(dX), adY = S::absF(dY), adZ = S::absF(dZ);
        const S::F4 e = S::splat(eps);
        adXe = S::add(adX, e), adYe = S::add(adY, e), adZe = S::add(adZ, e);
    }

    uint32_t test(const Node1& n) const
    {
        const S::F4 half = S::splat(0.5f);
        const S::F4 cX = S::mul(S::add(S::loadF(n.mMinX), S::loadF(n.mMaxX)), half);
        const S::F4 cY = S::mul(S::add(S::loadF(n.mMinY), S::loadF(n.mMaxY)), half);
        const S::F4 cZ = S::mul(S::add(S::loadF(n.mMinZ), S::loadF(n.mMaxZ)), half);
        const S::F4 eX = S::sub(S::loadF(n.mMaxX), cX);
        const S::F4 eY = S::sub(S::loadF(n.mMaxY), cY);
        const S::F4 eZ = S::sub(S::loadF(n.mMaxZ), cZ);
        const S::F4 tX = S::sub(mX, cX);
        const S::F4 tY = S::sub(mY, cY);
        const S::F4 tZ = S::sub(mZ, cZ);
        S::U4 m = S::lessEqual(S::absF(tX), S::add(eX, adX));
        m = S::bitAnd(m, S::lessEqual(S::absF(tY), S::add(eY, adY)));
        m = S::bitAnd(m, S::lessEqual(S::absF(tZ), S::add(eZ, adZ)));
        m = S::bitAnd(m, S::lessEqual(S::absF(S::sub(S::mul(tY, dZ), S::mul(tZ, dY))),
                                      S::add(S::mul(eY, adZe), S::mul(eZ, adYe))));
        m = S::bitAnd(m, S::lessEqual(S::absF(S::sub(S::mul(tZ, dX), S::mul(tX, dZ))),
                                      S::add(S::mul(eX, adZe), S::mul(eZ, adXe))));
        m = S::bitAnd(m, S::lessEqual(S::absF(S::sub(S::mul(tX, dY), S::mul(tY, dX))),
                                      S::add(S::mul(eX, adYe), S::mul(eY, adXe))));
        return S::laneBits(m);
    }
};

KxAABB childBox(const Node1& n, uint32_t i)
{
    return {{n.mMinX[i], n.mMinY[i], n.mMinZ[i]}, {n.mMaxX[i], n.mMaxY[i], n.mMaxZ[i]}};
}

struct RayLanes {
    KxRay mRay;
    uint32_t test(const Node1& n) const
    {
        uint32_t bits = 0;
        for (uint32_t i = 0; i < 4; ++i) {
            if (childExists0(n.mFlags, i) && KxCollision::testAABBRay(childBox(n, i), mRay))
                bits |= 1u << i;
        }
        return bits;
    }
};

struct RayYLanes {
    KxRayY mRay;
    uint32_t test(const Node1& n) const
    {
        uint32_t bits = 0;
        for (uint32_t i = 0; i < 4; ++i) {
            if (childExists0(n.mFlags, i) && rCollision::testRayYBox(mRay, childBox(n, i)))
                bits |= 1u << i;
        }
        return bits;
    }
};

template <class Lanes>
StackEntry entry1(const Node1* node, const Lanes& lanes)
{
    StackEntry e{};
    e.mpNode = node;
    const uint32_t bits = lanes.test(*node);
    for (uint32_t i = 0; i < 4; ++i)
        e.mLanes[i] = (bits >> i) & 1u;
    e.mNodeBits = node->mFlags & kNodeBits4;
    e.mLeafBits = node->mFlags & kLeafBits4;
    return e;
}

template <class Lanes>
int32_t walkFourStack(const cBVHCollision& tree, const Lanes& lanes, const Walk& w, int32_t slot)
{
    const SlotLevel level(slot);
    StackEntry* stack = level.get();
    if (!stack)
        return 0;
    uint32_t top = 0;
    stack[top++] = entry1(tree.mpNodes1, lanes);
    int32_t result = 0;
    while (top) {
        const StackEntry e = stack[--top];
        const auto* node = static_cast<const Node1*>(e.mpNode);
        for (uint32_t i = 0; i < 4; ++i) {
            if (!e.mLanes[i])
                continue;
            if (childIsNode(e.mNodeBits, i)) {
                stack[top++] = entry1(tree.mpNodes1 + node->mChild[i], lanes);
            } else if (childIsLeaf(e.mLeafBits, i)) {
                result |= w.leaf(node->mChild[i]);
                if (w.mbFirst && result)
                    return result;
            }
        }
    }
    return result;
}

// For threads without a slot: the call stack instead of the slot stacks,
// subtrees in child order.
template <class Lanes>
int32_t walkFourRecursive(const cBVHCollision& tree, const Node1* node, const Lanes& lanes, const Walk& w)
{
    const uint32_t bits = lanes.test(*node);
    int32_t result = 0;
    for (uint32_t i = 0; i < 4; ++i) {
        if (!((bits >> i) & 1u))
            continue;
        if (childIsNode(node->mFlags, i))
            result |= walkFourRecursive(tree, tree.mpNodes1 + node->mChild[i], lanes, w);
        else if (childIsLeaf(node->mFlags, i))
            result |= w.leaf(node->mChild[i]);
        else
            continue;
        if (w.mbFirst && result)
            return result;
    }
    return result;
}

template <class Lanes>
int32_t walkFour(const cBVHCollision& tree, const Lanes& lanes, const Walk& w, int32_t slot)
{
    if (!tree.mpNodes1 || slot < 0)
        return 0;
    if (slot >= cBVHCollision::kSlotNum)
        return walkFourRecursive(tree, tree.mpNodes1, lanes, w);
    return walkFourStack(tree, lanes, w, slot);
}

int32_t walkFourWide(const cBVHCollision& tree, const Walk& w, int32_t slot)
{
    const KxGeometry* shape = w.mpShape;
    switch (KxGeomType(shape->getType())) {
        case KxGeomType::AABB: {
            const KxAABB& b = static_cast<const KxGeomAABB*>(shape)->mAABB;
            const BoxLanes lanes{S::splat(b.minpos.x), S::splat(b.minpos.y), S::splat(b.minpos.z),
                                 S::splat(b.maxpos.x), S::splat(b.maxpos.y), S::splat(b.maxpos.z)};
            return walkFour(tree, lanes, w, slot);
        }
        case KxGeomType::LINE_SEGMENT:
            return walkFour(tree, SegmentLanes(static_cast<const KxGeomLineSegment*>(shape)->mLineSegment), w, slot);
        case KxGeomType::RAY:
            return walkFour(tree, RayLanes{static_cast<const KxGeomRay*>(shape)->mRay}, w, slot);
        case KxGeomType::RAY_Y:
            return walkFour(tree, RayYLanes{static_cast<const KxGeomRayY*>(shape)->mRayY}, w, slot);
        default:
            return 0;
    }
}

// ---- block reader ----

void readBox(KxStreamReader& r, Box* box)
{
    for (float& f : box->min)
        f = r.readF32();
    for (float& f : box->max)
        f = r.readF32();
}

void readNode1(KxStreamReader& r, Node1* n)
{
    n->mFlags = r.readU32();
    for (uint16_t& c : n->mChild)
        c = r.readU16();
    n->mUnused = r.readU32();
    for (float* lanes : {n->mMinX, n->mMinY, n->mMinZ, n->mMaxX, n->mMaxY, n->mMaxZ})
        for (int i = 0; i < 4; ++i)
            lanes[i] = r.readF32();
}

void readNode2(KxStreamReader& r, Node2* n)
{
    readBox(r, &n->mChildBox[0]);
    readBox(r, &n->mChildBox[1]);
    n->mChild[0] = r.readU16();
    n->mChild[1] = r.readU16();
    n->mFlags = r.readU8();
    r.read(n->mUnused, sizeof(n->mUnused));
}

// Child node numbers in push order.
uint32_t nodeChildren(const cBVHCollision& t, uint32_t index, uint32_t* out)
{
    uint32_t k = 0;
    if (t.mKind == 1) {
        const Node1& n = t.mpNodes1[index];
        for (uint32_t i = 0; i < 4; ++i)
            if (childIsNode(n.mFlags, i))
                out[k++] = n.mChild[i];
    } else {
        const Node2& n = t.mpNodes2[index];
        for (uint32_t i = 0; i < 2; ++i)
            if (n.mFlags & (cBVHCollision::kChildNode0 << i))
                out[k++] = n.mChild[i];
    }
    return k;
}

// The nodes reachable from node 0 must form a tree (numbers below N, none
// reached twice) whose stack walk fits a traversal stack: a node's walk
// needs max over its j-th pushed child node of j + that child's need.
bool checkTree(const cBVHCollision& t)
{
    if (t.mNodeNum == 0)
        return true;
    std::vector<uint8_t> seen(t.mNodeNum, 0);
    std::vector<uint32_t> order;
    order.push_back(0);
    seen[0] = 1;
    for (std::size_t at = 0; at < order.size(); ++at) {
        uint32_t children[4];
        const uint32_t k = nodeChildren(t, order[at], children);
        for (uint32_t j = 0; j < k; ++j) {
            if (children[j] >= t.mNodeNum || seen[children[j]])
                return false;
            seen[children[j]] = 1;
            order.push_back(children[j]);
        }
    }
    // Children come after their parent in order, so a backward pass has
    // every child's need ready.
    std::vector<uint32_t> need(t.mNodeNum, 1);
    for (std::size_t at = order.size(); at-- > 0;) {
        uint32_t children[4];
        const uint32_t k = nodeChildren(t, order[at], children);
        uint32_t n = 1;
        for (uint32_t j = 0; j < k; ++j)
            n = std::max(n, j + need[children[j]]);
        if (n > cBVHCollision::kStackSize)
            return false;
        need[order[at]] = n;
    }
    return true;
}

} // namespace

cBVHCollision::~cBVHCollision()
{
    release();
}

void cBVHCollision::clear()
{
    KxAllocator* allocator = DTI().getAllocator();
    if (mpNodes0)
        allocator->free(mpNodes0);
    if (!mbExternal) {
        if (mpNodes1)
            allocator->free(mpNodes1);
        if (mpNodes2)
            allocator->free(mpNodes2);
    }
    mKind = 0;
    mRootBox = {};
    mbNodesPrepared = 0;
    mpNodes0 = nullptr;
    mpNodes1 = nullptr;
    mpNodes2 = nullptr;
    mNodeNum = 0;
    mbExternal = false;
    if (mpBuilder)
        mpBuilder->mbBuilt = 0;
}

bool cBVHCollision::load(KxStreamReader& reader, cLoadBlock* block)
{
    release();
    const uint32_t magic = reader.readU32();
    const uint32_t version = reader.readU32();
    const uint32_t kind = reader.readU32();
    reader.readU32();
    Box root;
    readBox(reader, &root);
    const uint32_t count = reader.readU32();
    reader.skip(12);
    if (reader.hasReadPastEnd() || magic != kMagic || version != kVersion)
        return false;
    // A tree without nodes would drop the body's collision without a word.
    if (kind != 1 && kind != 2)
        return false;
    mKind = kind;
    mRootBox = root;
    const uint32_t recordSize = kind == 1 ? kNode1Size : kNode2Size;
    if (uint64_t(count) * recordSize > cLoadBlock::remaining(reader)) {
        clear();
        return false;
    }
    void* storage = nullptr;
    const std::size_t bytes = std::size_t(count) * recordSize;
    if (count) {
        if (block) {
            storage = block->take(bytes);
        } else {
            storage = DTI().getAllocator()->allocate(uint32_t(bytes), 16);
        }
        if (!storage) {
            clear();
            return false;
        }
    }
    mbExternal = block != nullptr;
    mNodeNum = count;
    if (kind == 1) {
        mpNodes1 = static_cast<Node1*>(storage);
        for (uint32_t i = 0; i < count; ++i)
            readNode1(reader, new (mpNodes1 + i) Node1);
    } else {
        mpNodes2 = static_cast<Node2*>(storage);
        for (uint32_t i = 0; i < count; ++i)
            readNode2(reader, new (mpNodes2 + i) Node2);
    }
    if (reader.hasReadPastEnd() || !checkTree(*this)) {
        clear();
        return false;
    }
    return true;
}

bool cBVHCollision::leavesBelow(uint32_t limit) const
{
    for (uint32_t n = 0; n < mNodeNum; ++n) {
        for (uint32_t i = 0; i < 4 && mpNodes1; ++i) {
            const uint32_t flags = mpNodes1[n].mFlags;
            if (!childIsNode(flags, i) && childIsLeaf(flags, i) && mpNodes1[n].mChild[i] >= limit)
                return false;
        }
        for (uint32_t i = 0; i < 2 && mpNodes2; ++i) {
            const uint8_t flags = mpNodes2[n].mFlags;
            if (!(flags & (kChildNode0 << i)) && (flags & (kChildLeaf0 << i)) && mpNodes2[n].mChild[i] >= limit)
                return false;
        }
    }
    return true;
}

int32_t cBVHCollision::dispatch(const KxGeometry* shape, cLeafQueryContext* context, Callback callback, void* argument,
                                int32_t slot, bool first) const
{
    if (!shape || !context || !callback)
        return 0;
    if (!shape->testAABB(toAABB(mRootBox)))
        return 0;
    const Walk w{shape, context, callback, argument, first};
    const auto type = KxGeomType(shape->getType());
    switch (mKind) {
        case 0:
            if (type == KxGeomType::LINE_SEGMENT || type == KxGeomType::AABB || type == KxGeomType::RAY_Y)
                return walkTwoChild(*this, w, slot);
            return 0;
        case 1:
            return mNodeNum ? walkFourWide(*this, w, slot) : 0;
        case 2:
            if (mNodeNum && (type == KxGeomType::LINE_SEGMENT || type == KxGeomType::AABB))
                return walkTwoChild(*this, w, slot);
            return 0;
        default:
            return 0;
    }
}

int32_t cBVHCollision::query(const KxGeometry* shape, cLeafQueryContext* context, Callback callback, void* argument,
                             int32_t slot) const
{
    return dispatch(shape, context, callback, argument, slot, false);
}

int32_t cBVHCollision::queryFirst(const KxGeometry* shape, cLeafQueryContext* context, Callback callback,
                                  void* argument, int32_t slot) const
{
    return dispatch(shape, context, callback, argument, slot, true);
}

void cBVHCollision::createStacks()
{
    if (gStackBlock)
        return;
    const std::size_t bytes = sizeof(StackEntry) * kStackSize * kSlotNum * kLevelNum;
    gStackBlock = static_cast<StackEntry*>(DTI().getAllocator()->allocate(uint32_t(bytes), 16));
    resetStacks();
}

void cBVHCollision::destroyStacks()
{
    if (gStackBlock)
        DTI().getAllocator()->free(gStackBlock);
    gStackBlock = nullptr;
    resetStacks();
}

void cBVHCollision::resetStacks()
{
    for (int32_t& n : gNesting)
        n = 0;
}

int32_t cBVHCollision::getNesting(int32_t slot)
{
    return slot >= 0 && slot < kSlotNum ? gNesting[slot] : 0;
}
