#include "engine/math/collision_util/dynamic_bvh.h"

#include <algorithm>
#include <cfloat>
#include <cstring>
#include <new>

#include "engine/core/memory/allocator.h"
#include "engine/core/object/fatal_error.h"
#include "engine/core/property/property.h"
#include "engine/core/property/property_list.h"
#include "engine/math/collision/obb_overlap.h"
#include "engine/math/collision/overlap_box_sphere.h"
#include "engine/math/collision/overlap_capsule.h"
#include "engine/math/collision_util/shared_slot_guard.h"
#include "engine/math/geometry/geom_aabb.h"
#include "engine/math/geometry/geom_capsule.h"
#include "engine/math/geometry/geom_line_segment.h"
#include "engine/math/geometry/geom_obb.h"
#include "engine/math/geometry/geom_ray.h"
#include "engine/math/geometry/geom_ray_y.h"
#include "engine/math/geometry/geom_sphere.h"

KX_DTI_DEFINE(cDynamicBVHCollision, KxObject, 0, 0)
KX_DTI_DEFINE_RECORD(cDynamicBVHCollision::Node, "cDynamicBVHCollision::Node", nCollision::cAllocaterIntermediate, 0, 0,
                     KxDTIFor<cDynamicBVHCollision::Node>)

using Node = cDynamicBVHCollision::Node;

namespace {

constexpr int32_t kSlotNum = cDynamicBVHCollision::kThreadSlotNum;
// The first slot past the job workers: queryWorkerStack recurses from here.
constexpr int32_t kFirstNonWorkerSlot = 16;

// One thread slot's stack at one nesting level; used only by that slot's
// thread.
struct TraversalStack {
    uint32_t mCount = 0;
    uint32_t mCapacity = 0;
    Node** mpStorage = nullptr;

    void push(Node* node)
    {
        if (mCount == mCapacity) {
            const uint32_t capacity = mCapacity * 2 + 2;
            KxAllocator* allocator = cDynamicBVHCollision::DTI().getAllocator();
            auto** storage = static_cast<Node**>(allocator->allocate(capacity * uint32_t(sizeof(Node*)), 16));
            if (!storage)
                fatalError("cDynamicBVHCollision: no memory for a traversal stack");
            if (mCount)
                std::memcpy(storage, mpStorage, mCount * sizeof(Node*));
            allocator->free(mpStorage);
            mpStorage = storage;
            mCapacity = capacity;
        }
        mpStorage[mCount++] = node;
    }
    void release()
    {
        if (mpStorage)
            cDynamicBVHCollision::DTI().getAllocator()->free(mpStorage);
        *this = {};
    }
};

TraversalStack gStacks[kSlotNum * cDynamicBVHCollision::kStackLevels];
cDynamicBVHCollision::ThreadSlotLookup gThreadSlotLookup = nullptr;
int32_t gStackDepth[kSlotNum];

void setBox(KxAABB& box, const KxVector3& min, const KxVector3& max)
{
    box.minpos = {min.x, min.y, min.z};
    box.maxpos = {max.x, max.y, max.z};
}

KxAABB unite(const KxAABB& a, const KxAABB& b)
{
    KxAABB u;
    u.minpos = {std::min(a.minpos.x, b.minpos.x), std::min(a.minpos.y, b.minpos.y), std::min(a.minpos.z, b.minpos.z)};
    u.maxpos = {std::max(a.maxpos.x, b.maxpos.x), std::max(a.maxpos.y, b.maxpos.y), std::max(a.maxpos.z, b.maxpos.z)};
    return u;
}

bool sameBox(const KxAABB& a, const KxAABB& b)
{
    return a.minpos.x == b.minpos.x && a.minpos.y == b.minpos.y && a.minpos.z == b.minpos.z &&
           a.maxpos.x == b.maxpos.x && a.maxpos.y == b.maxpos.y && a.maxpos.z == b.maxpos.z;
}

bool containsBox(const KxAABB& outer, const KxAABB& inner)
{
    return outer.minpos.x <= inner.minpos.x && outer.minpos.y <= inner.minpos.y && outer.minpos.z <= inner.minpos.z &&
           outer.maxpos.x >= inner.maxpos.x && outer.maxpos.y >= inner.maxpos.y && outer.maxpos.z >= inner.maxpos.z;
}

// Manhattan distance between doubled centres.
float centreDistance(const KxAABB& a, const KxAABB& b)
{
    return std::fabs((a.minpos.x + a.maxpos.x) - (b.minpos.x + b.maxpos.x)) +
           std::fabs((a.minpos.y + a.maxpos.y) - (b.minpos.y + b.maxpos.y)) +
           std::fabs((a.minpos.z + a.maxpos.z) - (b.minpos.z + b.maxpos.z));
}

bool boxesTouch(const KxAABB& a, const KxAABB& b)
{
    return !(a.maxpos.x < b.minpos.x || b.maxpos.x < a.minpos.x || a.maxpos.y < b.minpos.y || b.maxpos.y < a.minpos.y ||
             a.maxpos.z < b.minpos.z || b.maxpos.z < a.minpos.z);
}

// The node test of a query shape. The shape's kind is read once.
class NodeTest {
public:
    explicit NodeTest(const KxGeometry* shape) : mpShape(shape), mType(shape ? shape->getType() : 0)
    {
        if (mType == uint32_t(KxGeomType::AABB)) {
            const KxAABB& box = static_cast<const KxGeomAABB*>(shape)->mAABB;
            mBox.mAABB.minpos = {box.minpos.x, box.minpos.y, box.minpos.z};
            mBox.mAABB.maxpos = {box.maxpos.x, box.maxpos.y, box.maxpos.z};
            mpShape = &mBox;
        }
    }

    bool supported() const
    {
        switch (KxGeomType(mType)) {
            case KxGeomType::LINE_SEGMENT:
            case KxGeomType::RAY:
            case KxGeomType::SPHERE:
            case KxGeomType::CAPSULE:
            case KxGeomType::AABB:
            case KxGeomType::OBB:
            case KxGeomType::RAY_Y:
                return true;
            default:
                return false;
        }
    }

    bool operator()(const KxAABB& node) const
    {
        switch (KxGeomType(mType)) {
            case KxGeomType::LINE_SEGMENT:
                return KxCollision::testAABBSegment(node, static_cast<const KxGeomLineSegment*>(mpShape)->mLineSegment);
            case KxGeomType::RAY:
                return KxCollision::testAABBRay(node, static_cast<const KxGeomRay*>(mpShape)->mRay);
            case KxGeomType::SPHERE:
                return KxCollision::testAABBSphere(node, static_cast<const KxGeomSphere*>(mpShape)->mSphere);
            case KxGeomType::CAPSULE:
                return KxCollision::testCapsuleAABB(static_cast<const KxGeomCapsule*>(mpShape)->mCapsule, node);
            case KxGeomType::AABB:
                return boxesTouch(mBox.mAABB, node);
            case KxGeomType::OBB:
                return KxCollision::testOBBAABB(static_cast<const KxGeomOBB*>(mpShape)->mOBB, node);
            case KxGeomType::RAY_Y: {
                const KxRayY& ray = static_cast<const KxGeomRayY*>(mpShape)->mRayY;
                if (ray.x < node.minpos.x || ray.x > node.maxpos.x || ray.z < node.minpos.z || ray.z > node.maxpos.z)
                    return false;
                return ray.dir < 0.0f ? node.minpos.y <= ray.y : ray.y <= node.maxpos.y;
            }
            default:
                return false;
        }
    }

    // What the callback receives.
    const KxGeometry* shape() const { return mpShape; }

private:
    const KxGeometry* mpShape;
    uint32_t mType;
    KxGeomAABB mBox;
};

struct Walk {
    const NodeTest& test;
    void* context;
    cDynamicBVHCollision::Callback callback;
    void* user;
    bool firstHit;

    int32_t visit(const Node* node) const
    {
        if (!node || !test(node->mAABB))
            return 0;
        if (node->isLeaf())
            return callback(context, test.shape(), node->getUserData(), user);
        if (firstHit) {
            const int32_t hit = visit(node->mpChild[0]);
            return hit ? hit : visit(node->mpChild[1]);
        }
        const int32_t a = visit(node->mpChild[0]);
        return a | visit(node->mpChild[1]);
    }

    int32_t stackWalk(const Node* root, int32_t slot) const
    {
        int32_t& depth = gStackDepth[slot];
        if (depth >= cDynamicBVHCollision::kStackLevels)
            return 0;
        TraversalStack& stack = gStacks[slot + kSlotNum * depth];
        ++depth;
        stack.mCount = 0;
        stack.push(const_cast<Node*>(root));
        int32_t result = 0;
        while (stack.mCount > 0) {
            const Node* node = stack.mpStorage[--stack.mCount];
            if (node->isLeaf()) {
                const int32_t hit = callback(context, test.shape(), node->getUserData(), user);
                if (firstHit && hit) {
                    result = hit;
                    break;
                }
                result |= hit;
                continue;
            }
            if (test(node->mpChild[0]->mAABB))
                stack.push(node->mpChild[0]);
            if (test(node->mpChild[1]->mAABB))
                stack.push(node->mpChild[1]);
        }
        stack.mCount = 0;
        --depth;
        return result;
    }
};

} // namespace

// ---- Node ----

Node::Node()
{
    mAABB.minpos = {FLT_MAX, FLT_MAX, FLT_MAX};
    mAABB.maxpos = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
}

Node::~Node()
{
    if (!isLeaf()) {
        delete mpChild[0];
        delete mpChild[1];
    }
}

void Node::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    list->addProperty(P::member<P::TYPE_CLASSREF>(this, "mpParent", mpParent));
    list->addProperty(P::member<P::TYPE_CLASSREF>(this, "mpChild", mpChild));
    list->addProperty(P::member<P::TYPE_AABB>(this, "mAABB", mAABB));
}

// ---- Tree ----

cDynamicBVHCollision::~cDynamicBVHCollision()
{
    unlinkAll();
    mpRoot = nullptr;
    freeReservation();
    releaseSpareNodes();
}

void cDynamicBVHCollision::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    list->addProperty(P::member<P::TYPE_CLASSREF>(this, "mpRoot", mpRoot));
    list->addProperty(P::member<P::TYPE_U32>(this, "mLeafNum", mLeafNum));
    list->addProperty(P::member<P::TYPE_S32>(this, "mUpdateBackNum", mUpdateBackNum));
    list->addProperty(P::member<P::TYPE_CLASS>(this, "mNoUseNodeArray", mNoUseNodeArray));
    list->addProperty(P::member<P::TYPE_U32>(this, "mReservedNodeNoUseNum", mReservedNodeNoUseNum));
    list->addProperty(P::member<P::TYPE_U32>(this, "mReservedNodeNoUseMax", mReservedNodeNoUseMax));
}

bool cDynamicBVHCollision::isReserved(const Node* node) const
{
    return mpReservedNodes && node >= mpReservedNodes && node < mpReservedNodes + mReservedNodeNoUseMax;
}

Node* cDynamicBVHCollision::allocNode()
{
    if (mReservedNodeNoUseNum > 0)
        return mpReservedFreeList[--mReservedNodeNoUseNum];
    const uint32_t recycled = mNoUseNodeArray.getLength();
    if (recycled > 0) {
        Node* node = static_cast<Node*>(mNoUseNodeArray.get(recycled - 1));
        mNoUseNodeArray.resize(recycled - 1);
        return node;
    }
    Node* node = new Node;
    if (!node)
        fatalError("cDynamicBVHCollision: no memory for a node");
    return node;
}

void cDynamicBVHCollision::recycleNode(Node* node)
{
    node->mpParent = nullptr;
    node->mpChild[0] = nullptr;
    node->mpChild[1] = nullptr;
    if (isReserved(node)) {
        mpReservedFreeList[mReservedNodeNoUseNum++] = node;
    } else if (!mNoUseNodeArray.push(node)) {
        delete node;
    }
}

void cDynamicBVHCollision::refit(Node* node)
{
    for (; node; node = node->mpParent) {
        const KxAABB box = unite(node->mpChild[0]->mAABB, node->mpChild[1]->mAABB);
        if (sameBox(box, node->mAABB))
            return;
        node->mAABB = box;
    }
}

void cDynamicBVHCollision::insertBelow(Node* start, Node* leaf)
{
    Node* s = start;
    while (!s->isLeaf()) {
        const float d0 = centreDistance(leaf->mAABB, s->mpChild[0]->mAABB);
        const float d1 = centreDistance(leaf->mAABB, s->mpChild[1]->mAABB);
        s = d1 < d0 ? s->mpChild[1] : s->mpChild[0];
    }
    Node* parent = s->mpParent;
    Node* p = allocNode();
    p->mAABB = unite(s->mAABB, leaf->mAABB);
    p->mpParent = parent;
    p->mpChild[0] = s;
    p->mpChild[1] = leaf;
    s->mpParent = p;
    leaf->mpParent = p;
    if (!parent) {
        mpRoot = p;
        return;
    }
    parent->mpChild[parent->mpChild[0] == s ? 0 : 1] = p;
    refit(parent);
}

Node* cDynamicBVHCollision::insertLeaf(const KxVector3& min, const KxVector3& max, void* user)
{
    Node* leaf = allocNode();
    setBox(leaf->mAABB, min, max);
    leaf->setUserData(user);
    leaf->mpChild[1] = nullptr;
    leaf->mpParent = nullptr;
    ++mLeafNum;
    if (!mpRoot)
        mpRoot = leaf;
    else
        insertBelow(mpRoot, leaf);
    return leaf;
}

void cDynamicBVHCollision::removeLeaf(Node* leaf, bool recycle)
{
    --mLeafNum;
    if (!leaf || !mpRoot)
        return;
    if (leaf == mpRoot) {
        mpRoot = nullptr;
    } else {
        Node* p = leaf->mpParent;
        Node* g = p->mpParent;
        Node* sibling = p->mpChild[p->mpChild[0] == leaf ? 1 : 0];
        if (g) {
            g->mpChild[g->mpChild[0] == p ? 0 : 1] = sibling;
            sibling->mpParent = g;
            recycleNode(p);
            refit(g);
        } else {
            mpRoot = sibling;
            sibling->mpParent = nullptr;
            recycleNode(p);
        }
    }
    if (recycle) {
        recycleNode(leaf);
    } else {
        leaf->mpParent = nullptr;
    }
}

void cDynamicBVHCollision::updateLeaf(Node* leaf, const KxVector3& min, const KxVector3& max, int32_t mode)
{
    KxAABB box;
    setBox(box, min, max);
    if (sameBox(box, leaf->mAABB))
        return;
    leaf->mAABB = box;
    switch (mode) {
        case 0:
            refit(leaf->mpParent);
            break;
        case 1: {
            // B: the node just below the lowest ancestor that still holds its
            // children, or the root.
            Node* below = leaf;
            Node* ancestor = leaf->mpParent;
            while (ancestor &&
                   !containsBox(ancestor->mAABB, unite(ancestor->mpChild[0]->mAABB, ancestor->mpChild[1]->mAABB))) {
                below = ancestor;
                ancestor = ancestor->mpParent;
            }
            if (below == leaf)
                return;
            // The removal recycles only the leaf's parent, never B's parent.
            Node* start = below->mpParent;
            removeLeaf(leaf, false);
            ++mLeafNum;
            if (!start)
                start = mpRoot;
            if (!start)
                mpRoot = leaf;
            else
                insertBelow(start, leaf);
            break;
        }
        case 2:
            removeLeaf(leaf, false);
            ++mLeafNum;
            if (!mpRoot)
                mpRoot = leaf;
            else
                insertBelow(mpRoot, leaf);
            break;
        default:
            break;
    }
}

int32_t cDynamicBVHCollision::walk(const KxGeometry* shape, void* context, Callback callback, void* user, bool firstHit,
                                   int32_t slot, bool workerStacksOnly) const
{
    const NodeTest test(shape);
    if (!mpRoot || !test.supported() || !test(mpRoot->mAABB))
        return 0;
    if ((slot < 0 || slot >= kSlotNum) && gThreadSlotLookup)
        slot = gThreadSlotLookup();
    const Walk walk{test, context, callback, user, firstHit};
    if (slot < 0 || slot >= kSlotNum || (workerStacksOnly && slot >= kFirstNonWorkerSlot))
        return walk.visit(mpRoot);
    cSharedSlotGuard guard(slot);
    return walk.stackWalk(mpRoot, slot);
}

void cDynamicBVHCollision::setThreadSlotLookup(ThreadSlotLookup lookup)
{
    gThreadSlotLookup = lookup;
}

int32_t cDynamicBVHCollision::query(const KxGeometry* shape, void* context, Callback callback, void* user,
                                    bool firstHit, int32_t slot) const
{
    return walk(shape, context, callback, user, firstHit, slot, false);
}

int32_t cDynamicBVHCollision::queryWorkerStack(const KxGeometry* shape, void* context, Callback callback, void* user,
                                               bool firstHit, int32_t slot) const
{
    return walk(shape, context, callback, user, firstHit, slot, true);
}

template <class Fn>
void cDynamicBVHCollision::forEachNode(Fn fn)
{
    if (!mpRoot)
        return;
    // An explicit stack: a tree built from sorted boxes can be deep.
    KxArray pending;
    if (!pending.push(mpRoot))
        fatalError("cDynamicBVHCollision: no memory to walk a tree");
    while (pending.getLength() > 0) {
        Node* node = static_cast<Node*>(pending.get(pending.getLength() - 1));
        pending.resize(pending.getLength() - 1);
        if (!node->isLeaf() && (!pending.push(node->mpChild[0]) || !pending.push(node->mpChild[1])))
            fatalError("cDynamicBVHCollision: no memory to walk a tree");
        fn(node);
    }
}

void cDynamicBVHCollision::translate(const KxVector3& v)
{
    forEachNode([&](Node* node) {
        node->mAABB.minpos =
            KxVector3(node->mAABB.minpos.x + v.x, node->mAABB.minpos.y + v.y, node->mAABB.minpos.z + v.z);
        node->mAABB.maxpos =
            KxVector3(node->mAABB.maxpos.x + v.x, node->mAABB.maxpos.y + v.y, node->mAABB.maxpos.z + v.z);
    });
}

void cDynamicBVHCollision::unlinkAll()
{
    forEachNode([&](Node* node) {
        node->mpChild[0] = nullptr;
        node->mpChild[1] = nullptr;
        node->mpParent = nullptr;
        if (isReserved(node))
            mpReservedFreeList[mReservedNodeNoUseNum++] = node;
        else
            delete node;
    });
}

void cDynamicBVHCollision::clear()
{
    unlinkAll();
    mpRoot = nullptr;
    for (KxObject* node : mNoUseNodeArray.elements())
        delete node;
    mNoUseNodeArray.clear(true);
    mLeafNum = 0;
}

void cDynamicBVHCollision::freeReservation()
{
    KxAllocator* allocator = Node::DTI().getAllocator();
    if (mpReservedNodes) {
        for (uint32_t i = 0; i < mReservedNodeNoUseMax; ++i)
            mpReservedNodes[i].~Node();
        allocator->free(mpReservedNodes);
    }
    allocator->free(mpReservedFreeList);
    mpReservedNodes = nullptr;
    mpReservedFreeList = nullptr;
    mReservedNodeNoUseNum = 0;
    mReservedNodeNoUseMax = 0;
}

bool cDynamicBVHCollision::reserveNodes(uint32_t count)
{
    if (mReservedNodeNoUseNum != mReservedNodeNoUseMax)
        return false;
    freeReservation();
    if (count == 0)
        return true;
    KxAllocator* allocator = Node::DTI().getAllocator();
    auto* nodes = static_cast<Node*>(allocator->allocate(count * uint32_t(sizeof(Node)), 16));
    auto** freeList = static_cast<Node**>(allocator->allocate(count * uint32_t(sizeof(Node*)), 16));
    if (!nodes || !freeList) {
        allocator->free(nodes);
        allocator->free(freeList);
        return false;
    }
    for (uint32_t i = 0; i < count; ++i)
        freeList[i] = ::new (&nodes[i]) Node();
    mpReservedNodes = nodes;
    mpReservedFreeList = freeList;
    mReservedNodeNoUseNum = count;
    mReservedNodeNoUseMax = count;
    return true;
}

void cDynamicBVHCollision::releaseSpareNodes()
{
    if (mReservedNodeNoUseNum == mReservedNodeNoUseMax)
        freeReservation();
    for (KxObject* node : mNoUseNodeArray.elements())
        delete node;
    mNoUseNodeArray.clear(true);
}

void cDynamicBVHCollision::createStacks()
{
    // The stacks are static and grow at their first use.
}

void cDynamicBVHCollision::resetStacks()
{
    for (TraversalStack& stack : gStacks)
        stack.release();
    for (int32_t& depth : gStackDepth)
        depth = 0;
}

void cDynamicBVHCollision::destroyStacks()
{
    resetStacks();
}
