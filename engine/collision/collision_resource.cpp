#include "engine/collision/collision_resource.h"

#include <cstring>
#include <new>

#include "engine/collision/bvh_collision.h"
#include "engine/collision/grid_collision.h"
#include "engine/core/memory/allocator.h"
#include "engine/core/serial/stream_reader.h"
#include "engine/math/geometry/geometry.h"

KX_DTI_DEFINE(rCollision, cResource, 0, 0)

namespace {

bool isTreeKind(uint32_t kind)
{
    return kind == 0 || kind == 1;
}

bool isGridKind(uint32_t kind)
{
    return kind == rCollision::kPartitionGrid;
}

void readFloats(KxStreamReader& r, float* out, uint32_t n)
{
    for (uint32_t i = 0; i < n; ++i)
        out[i] = r.readF32();
}

template <class T>
T* takeArray(cLoadBlock& block, uint64_t count)
{
    void* p = block.take(std::size_t(count) * sizeof(T));
    return static_cast<T*>(p);
}

} // namespace

rCollision::rCollision()
{
    setAttr(kAttr);
}

rCollision::~rCollision()
{
    clear();
}

bool rCollision::load(KxStream* stream)
{
    KxStreamReader reader(stream, 4096);
    return read(reader);
}

void rCollision::clear()
{
    for (uint32_t i = 0; mpParts && i < mHeader.mPartNum; ++i) {
        if (mpParts[i].mpTree)
            mpParts[i].mpTree->~cBVHCollision();
        if (mpParts[i].mpGrid)
            mpParts[i].mpGrid->~cGridCollision();
    }
    if (mpBodyTree)
        mpBodyTree->~cBVHCollision();
    if (mpBodyGrid)
        mpBodyGrid->~cGridCollision();
    if (mpBlock)
        DTI().getAllocator()->free(mpBlock);
    mHeader = {};
    mpBodyTree = nullptr;
    mpBodyGrid = nullptr;
    mpBodyGridItems = nullptr;
    mpParts = nullptr;
    mpAttributes = nullptr;
    mpPairs = nullptr;
    mpTriangles = nullptr;
    mpVertices = nullptr;
    mpBlock = nullptr;
    mAABBMin = {};
    mAABBMax = {};
}

bool rCollision::read(KxStreamReader& r)
{
    clear();
    Header h{};
    r.read(h.mMagic, 4);
    h.mVersion = r.readU32();
    h.mBodyKind = r.readU32();
    h.mPartKind = r.readU32();
    h.mPartNum = r.readU16();
    h.mAttributeNum = r.readU16();
    h.mPairNum = r.readU32();
    h.mTriangleNum = r.readU32();
    h.mVertexNum = r.readU32();
    h.mKept = r.readU32();
    r.skip(12);
    readFloats(r, h.mBodyMin, 3);
    r.readU32();
    readFloats(r, h.mBodyMax, 3);
    r.readU32();
    const uint32_t extra = r.readU32();
    if (r.hasReadPastEnd() || std::memcmp(h.mMagic, "SBC", 3) != 0 || h.mVersion / 100 != kVersionDiv100)
        return false;
    const uint64_t P = h.mPartNum, A = h.mAttributeNum, Q = h.mPairNum, T = h.mTriangleNum, V = h.mVertexNum;
    const uint64_t treeNum = (isTreeKind(h.mPartKind) ? P : 0) + (isTreeKind(h.mBodyKind) ? 1 : 0);
    const uint64_t gridNum = (isGridKind(h.mPartKind) ? P : 0) + (isGridKind(h.mBodyKind) ? 1 : 0);
    const uint64_t gridItemNum = (isGridKind(h.mPartKind) ? Q : 0) + (isGridKind(h.mBodyKind) ? P : 0);
    // Everything the counts claim must be in the stream before any of it is
    // allocated (a grid block is at least its 46-byte head).
    const uint64_t fileBytes = P * kPartSize + A * kAttributeSize + Q * kPairSize + T * kTriangleSize +
                               V * kVertexSize + treeNum * cBVHCollision::kHeaderSize + gridNum * 46 +
                               gridItemNum * kGridItemSize + extra;
    if (fileBytes > cLoadBlock::remaining(r))
        return false;

    const auto padded = [](uint64_t bytes) { return (bytes + 15) & ~uint64_t(15); };
    const uint64_t blockBytes = padded(P * sizeof(Part)) + padded(A * sizeof(Attribute)) + padded(Q * sizeof(Pair)) +
                                padded(T * sizeof(Triangle)) + padded(V * sizeof(KxVector4)) + padded(extra) +
                                treeNum * padded(sizeof(cBVHCollision)) + gridNum * padded(sizeof(cGridCollision)) +
                                gridItemNum * sizeof(GridItem) + (P + 1) * 16 + gridNum * 32;
    if (blockBytes > 0xFFFFFFF0u)
        return false;
    mpBlock = DTI().getAllocator()->allocate(uint32_t(blockBytes ? blockBytes : 16), 16);
    if (!mpBlock)
        return false;
    std::memset(mpBlock, 0, std::size_t(blockBytes));
    cLoadBlock block(mpBlock, std::size_t(blockBytes));

    mHeader.mPartNum = h.mPartNum; // clear() walks the parts built so far
    mpParts = takeArray<Part>(block, P);
    for (uint32_t i = 0; i < P; ++i) {
        Part& p = mpParts[i];
        readFloats(r, p.mMin, 4);
        readFloats(r, p.mMax, 4);
        r.skip(12);
        p.mFirstPair = r.readU32();
        p.mPairNum = r.readU16();
        r.skip(2);
        p.mFirstTriangle = r.readU32();
        r.skip(4);
        p.mFirstVertex = r.readU32();
        r.skip(4);
        p.mId = r.readU32();
        r.skip(8);
    }
    mpTriangles = takeArray<Triangle>(block, T);
    mpVertices = takeArray<KxVector4>(block, V);
    mpAttributes = takeArray<Attribute>(block, A);
    mpPairs = takeArray<Pair>(block, Q);
    // In file order: per part its tree block or its grid items (one per
    // pair), then the body's tree block or grid items (one per part).
    const auto readTree = [&](cBVHCollision** slot, uint32_t leafLimit) {
        void* storage = block.take(sizeof(cBVHCollision));
        if (!storage)
            return false;
        *slot = new (storage) cBVHCollision;
        return (*slot)->load(r, &block) && (*slot)->leavesBelow(leafLimit);
    };
    const auto readGridItems = [&](uint64_t count, cGridCollision** grid, GridItem** items) {
        void* storage = block.take(sizeof(cGridCollision));
        if (!storage)
            return false;
        *grid = new (storage) cGridCollision;
        *items = takeArray<GridItem>(block, count);
        if (!*items)
            return false;
        for (uint64_t i = 0; i < count; ++i) {
            GridItem& item = (*items)[i];
            readFloats(r, item.mMin, 3);
            item.mKept = r.readU32();
            readFloats(r, item.mMax, 3);
        }
        return true;
    };
    uint64_t itemsTaken = 0;
    for (uint32_t i = 0; i < P; ++i) {
        Part& part = mpParts[i];
        bool ok = true;
        if (isTreeKind(h.mPartKind)) {
            ok = readTree(&part.mpTree, part.mPairNum);
        } else if (isGridKind(h.mPartKind)) {
            itemsTaken += part.mPairNum;
            ok = itemsTaken <= Q && readGridItems(part.mPairNum, &part.mpGrid, &part.mpGridItems);
        }
        if (!ok) {
            clear();
            return false;
        }
    }
    if ((isTreeKind(h.mBodyKind) && !readTree(&mpBodyTree, uint32_t(P))) ||
        (isGridKind(h.mBodyKind) && !readGridItems(P, &mpBodyGrid, &mpBodyGridItems))) {
        clear();
        return false;
    }
    if (!mpParts || !mpTriangles || !mpVertices || !mpAttributes || !mpPairs) {
        clear();
        return false;
    }
    for (uint32_t i = 0; i < T; ++i) {
        Triangle& t = mpTriangles[i];
        readFloats(r, t.mNormal, 3);
        for (uint16_t& v : t.mVertex)
            v = r.readU16();
        t.mAttribute = r.readU16();
        r.skip(12);
    }
    for (uint32_t i = 0; i < V; ++i) {
        KxVector4& v = mpVertices[i];
        v.x = r.readF32();
        v.y = r.readF32();
        v.z = r.readF32();
        v.w = r.readF32();
    }
    for (uint32_t i = 0; i < A; ++i) {
        for (uint32_t& w : mpAttributes[i].mWord)
            w = r.readU32();
    }
    for (uint32_t i = 0; i < Q; ++i) {
        Pair& p = mpPairs[i];
        p.mTriangle[0] = r.readU16();
        p.mTriangle[1] = r.readU16();
        p.mUnused[0] = r.readU16();
        p.mUnused[1] = r.readU16();
        p.mAttribute = r.readU16();
    }
    for (uint32_t i = 0; isGridKind(h.mPartKind) && i < P; ++i) {
        if (!mpParts[i].mpGrid->read(r, &block) || !mpParts[i].mpGrid->itemsBelow(mpParts[i].mPairNum)) {
            clear();
            return false;
        }
    }
    if (mpBodyGrid && (!mpBodyGrid->read(r, &block) || !mpBodyGrid->itemsBelow(uint32_t(P)))) {
        clear();
        return false;
    }
    h.mBodyMin[3] = 0.0f;
    h.mBodyMax[3] = 0.0f;
    mHeader = h;
    if (r.hasReadPastEnd() || !checkReferences()) {
        clear();
        return false;
    }
    mAABBMin = {h.mBodyMin[0], h.mBodyMin[1], h.mBodyMin[2]};
    mAABBMax = {h.mBodyMax[0], h.mBodyMax[1], h.mBodyMax[2]};
    return true;
}

bool rCollision::checkReferences() const
{
    const Header& h = mHeader;
    for (uint32_t i = 0; i < h.mTriangleNum; ++i) {
        if (mpTriangles[i].mAttribute >= h.mAttributeNum)
            return false;
    }
    for (uint32_t i = 0; i < h.mPairNum; ++i) {
        if (mpPairs[i].mAttribute >= h.mAttributeNum)
            return false;
    }
    for (uint32_t i = 0; i < h.mPartNum; ++i) {
        const Part& part = mpParts[i];
        if (uint64_t(part.mFirstPair) + part.mPairNum > h.mPairNum)
            return false;
        if (part.mPairNum && (part.mFirstTriangle >= h.mTriangleNum || part.mFirstVertex >= h.mVertexNum))
            return false;
        for (uint32_t q = 0; q < part.mPairNum; ++q) {
            const Pair& pair = mpPairs[part.mFirstPair + q];
            for (uint32_t k = 0; k < 2; ++k) {
                if (k == 1 && pair.mTriangle[1] == kNoTriangle)
                    continue;
                const uint64_t t = uint64_t(part.mFirstTriangle) + pair.mTriangle[k];
                if (t >= h.mTriangleNum)
                    return false;
                for (uint16_t v : mpTriangles[t].mVertex) {
                    if (uint64_t(part.mFirstVertex) + v >= h.mVertexNum)
                        return false;
                }
            }
        }
    }
    return true;
}

int32_t rCollision::queryBody(const KxGeometry* shape, cLeafQueryContext* context, cLeafQueryContext::Callback callback,
                              void* argument, int32_t slot, bool first) const
{
    if (!shape || !mpParts)
        return 0;
    if (mHeader.mPartNum == 1) {
        const KxAABB box{{mpParts[0].mMin[0], mpParts[0].mMin[1], mpParts[0].mMin[2]},
                         {mpParts[0].mMax[0], mpParts[0].mMax[1], mpParts[0].mMax[2]}};
        return shape->testAABB(box) ? (context->*callback)(argument, 0, nullptr) : 0;
    }
    if (mpBodyTree) {
        return first ? mpBodyTree->queryFirst(shape, context, callback, argument, slot)
                     : mpBodyTree->query(shape, context, callback, argument, slot);
    }
    if (mpBodyGrid) {
        return int32_t(first ? mpBodyGrid->queryFirst(shape, context, callback, argument, slot)
                             : mpBodyGrid->queryItems(shape, context, callback, argument, slot));
    }
    return 0;
}

int32_t rCollision::queryOnePart(uint32_t part, const KxGeometry* shape, cLeafQueryContext* context,
                                 cLeafQueryContext::Callback callback, void* argument, int32_t slot, bool first) const
{
    if (!shape || part >= mHeader.mPartNum)
        return 0;
    if (const cBVHCollision* tree = mpParts[part].mpTree) {
        return first ? tree->queryFirst(shape, context, callback, argument, slot)
                     : tree->query(shape, context, callback, argument, slot);
    }
    if (cGridCollision* grid = mpParts[part].mpGrid) {
        return int32_t(first ? grid->queryFirst(shape, context, callback, argument, slot)
                             : grid->queryItems(shape, context, callback, argument, slot));
    }
    return 0;
}

int32_t rCollision::query(const KxGeometry* shape, cLeafQueryContext* context, cLeafQueryContext::Callback callback,
                          void* argument, int32_t slot) const
{
    return queryBody(shape, context, callback, argument, slot, false);
}

int32_t rCollision::queryFirst(const KxGeometry* shape, cLeafQueryContext* context,
                               cLeafQueryContext::Callback callback, void* argument, int32_t slot) const
{
    return queryBody(shape, context, callback, argument, slot, true);
}

int32_t rCollision::queryPart(uint32_t part, const KxGeometry* shape, cLeafQueryContext* context,
                              cLeafQueryContext::Callback callback, void* argument, int32_t slot) const
{
    return queryOnePart(part, shape, context, callback, argument, slot, false);
}

int32_t rCollision::queryPartFirst(uint32_t part, const KxGeometry* shape, cLeafQueryContext* context,
                                   cLeafQueryContext::Callback callback, void* argument, int32_t slot) const
{
    return queryOnePart(part, shape, context, callback, argument, slot, true);
}

bool rCollision::testRayYBox(const KxRayY& ray, const KxAABB& box)
{
    if (ray.x < box.minpos.x || box.maxpos.x < ray.x || ray.z < box.minpos.z || box.maxpos.z < ray.z)
        return false;
    return ray.dir < 0.0f ? box.minpos.y <= ray.y : ray.y <= box.maxpos.y;
}
