#include "engine/collision/collision_height_field.h"

#include <cstring>
#include <new>

#include "engine/collision/bvh_collision.h"
#include "engine/collision/collision_system.h"
#include "engine/collision/grid_collision.h"
#include "engine/core/memory/allocator.h"
#include "engine/core/serial/stream_reader.h"
#include "engine/core/serial/stream_writer.h"

KX_DTI_DEFINE(rCollisionHeightField, cResource, 0, 0)

namespace {

// Corner order of the two triangles by diagonal flag, as (x1?, z1?) pairs.
constexpr uint8_t kTriangleCorners[2][2][3][2] = {
    {{{0, 0}, {1, 1}, {1, 0}}, {{0, 0}, {0, 1}, {1, 1}}},
    {{{0, 1}, {1, 0}, {0, 0}}, {{0, 1}, {1, 1}, {1, 0}}},
};
constexpr uint8_t kQuadTriangleCorners[2][2][3][2] = {
    {{{1, 1}, {1, 0}, {0, 0}}, {{0, 1}, {1, 1}, {0, 0}}},
    {{{1, 0}, {0, 0}, {0, 1}}, {{1, 1}, {1, 0}, {0, 1}}},
};

template <class T>
T* allocArray(KxAllocator* allocator, uint64_t count)
{
    if (count * sizeof(T) > 0xFFFFFFF0u)
        return nullptr;
    void* p = allocator->allocate(uint32_t(count ? count * sizeof(T) : 16), 16);
    if (p)
        std::memset(p, 0, std::size_t(count * sizeof(T)));
    return static_cast<T*>(p);
}

} // namespace

// Hands each cell record to the caller once per query.
struct rCollisionHeightField::VisitFilter : cLeafQueryContext {
    rCollisionHeightField* mpField;
    cLeafQueryContext* mpContext;
    cLeafQueryContext::CellCallback mCallback;
    void* mpQuery;

    int32_t onCell(int32_t x, int32_t z, uint32_t item, void*, void* stamp)
    {
        if (item >= mpField->mCellNum)
            return 0;
        const auto* s = static_cast<const cGridCollision::Stamp*>(stamp);
        uint32_t& seen = mpField->mpCells[item].mStamps[s->mSlot][s->mDepth];
        if (seen == s->mStamp)
            return 0;
        seen = s->mStamp;
        return (mpContext->*mCallback)(x, z, item, mpQuery, stamp);
    }
};

rCollisionHeightField::rCollisionHeightField()
{
    setAttr(kAttr);
}

rCollisionHeightField::~rCollisionHeightField()
{
    clear();
}

void rCollisionHeightField::clear()
{
    if (mpGrid) {
        mpGrid->~cGridCollision();
        cGridCollision::DTI().getAllocator()->free(mpGrid);
    }
    KxAllocator* allocator = DTI().getAllocator();
    if (mpCells)
        allocator->free(mpCells);
    if (mpAttributes)
        allocator->free(mpAttributes);
    if (mpHeights)
        allocator->free(mpHeights);
    mMagic = mVersion = 0;
    mpGrid = nullptr;
    mpCells = nullptr;
    mpAttributes = nullptr;
    mpHeights = nullptr;
    mCellNum = mAttributeNum = mHeightNum = 0;
}

bool rCollisionHeightField::load(KxStream* stream)
{
    KxStreamReader reader(stream, 4096);
    return read(reader);
}

bool rCollisionHeightField::read(KxStreamReader& r)
{
    clear();
    const uint32_t magic = r.readU32();
    const uint32_t version = r.readU32();
    const uint32_t cells = r.readU32();
    const uint32_t attributes = r.readU32();
    const uint32_t heights = r.readU32();
    if (r.hasReadPastEnd() || magic != kMagic || version != kVersion)
        return false;
    // A grid block is at least its 46-byte head.
    if (46 + uint64_t(cells) * kCellSize + uint64_t(attributes) * kAttributeSize + uint64_t(heights) * 4 >
        cLoadBlock::remaining(r))
        return false;
    mMagic = magic;
    mVersion = version;
    KxAllocator* allocator = DTI().getAllocator();
    void* gridMemory = cGridCollision::DTI().getAllocator()->allocate(sizeof(cGridCollision), 16);
    if (gridMemory)
        mpGrid = new (gridMemory) cGridCollision;
    mpCells = allocArray<Cell>(allocator, cells);
    mpAttributes = allocArray<Attribute>(allocator, attributes);
    mpHeights = allocArray<float>(allocator, heights);
    mCellNum = cells;
    mAttributeNum = attributes;
    mHeightNum = heights;
    if (!mpGrid || !mpCells || !mpAttributes || !mpHeights || !mpGrid->read(r, nullptr)) {
        clear();
        return false;
    }
    for (uint32_t i = 0; i < cells; ++i) {
        Cell& c = mpCells[i];
        for (float& f : c.mNormal0)
            f = r.readF32();
        c.mAttribute[0] = r.readU16();
        c.mAttribute[1] = r.readU16();
        for (float& f : c.mNormal1)
            f = r.readF32();
        c.mUnused = r.readU16();
        c.mPlanar = r.readU8();
        c.mFlat = r.readU8();
        r.read(c.mKept, sizeof(c.mKept));
        c.mX0 = r.readS16();
        c.mZ0 = r.readS16();
        c.mX1 = r.readS16();
        c.mZ1 = r.readS16();
        c.mDiagonal = r.readU8();
    }
    for (uint32_t i = 0; i < attributes; ++i)
        for (uint32_t& w : mpAttributes[i].mWord)
            w = r.readU32();
    for (uint32_t i = 0; i < heights; ++i)
        mpHeights[i] = r.readF32();
    if (r.hasReadPastEnd() || !checkCells()) {
        clear();
        return false;
    }
    return true;
}

bool rCollisionHeightField::checkCells() const
{
    const int32_t nx = mpGrid->getNx(), nz = mpGrid->getNz();
    if (mpGrid->getItemKind() == cGridCollision::ITEM_NONE ? mCellNum == 0 : !mpGrid->itemsBelow(mCellNum))
        return false;
    for (uint32_t i = 0; i < mCellNum; ++i) {
        const Cell& c = mpCells[i];
        for (int16_t x : {c.mX0, c.mX1})
            if (x < 0 || x > nx)
                return false;
        for (int16_t z : {c.mZ0, c.mZ1})
            if (z < 0 || z > nz)
                return false;
        for (int16_t z : {c.mZ0, c.mZ1})
            for (int16_t x : {c.mX0, c.mX1})
                if (uint64_t(x) + uint64_t(z) * uint64_t(nx + 1) >= mHeightNum)
                    return false;
        if (c.mAttribute[0] >= mAttributeNum || c.mAttribute[1] >= mAttributeNum)
            return false;
    }
    return true;
}

bool rCollisionHeightField::save(KxStream* stream)
{
    if (!mpGrid || !mpCells || !mpAttributes || !mpHeights)
        return false;
    KxStreamWriter w(stream, 4096, 0);
    w.writeU32(mMagic);
    w.writeU32(mVersion);
    w.writeU32(mCellNum);
    w.writeU32(mAttributeNum);
    w.writeU32(mHeightNum);
    mpGrid->write(w);
    for (uint32_t i = 0; i < mCellNum; ++i) {
        const Cell& c = mpCells[i];
        for (float f : c.mNormal0)
            w.writeF32(f);
        w.writeU16(c.mAttribute[0]);
        w.writeU16(c.mAttribute[1]);
        for (float f : c.mNormal1)
            w.writeF32(f);
        w.writeU16(c.mUnused);
        w.writeU8(c.mPlanar);
        w.writeU8(c.mFlat);
        for (uint8_t b : c.mKept)
            w.writeU8(b);
        w.writeS16(c.mX0);
        w.writeS16(c.mZ0);
        w.writeS16(c.mX1);
        w.writeS16(c.mZ1);
        w.writeU8(c.mDiagonal);
    }
    for (uint32_t i = 0; i < mAttributeNum; ++i)
        for (uint32_t word : mpAttributes[i].mWord)
            w.writeU32(word);
    for (uint32_t i = 0; i < mHeightNum; ++i)
        w.writeF32(mpHeights[i]);
    return true;
}

uint32_t rCollisionHeightField::getCellIndex(int32_t x, int32_t z) const
{
    if (!mpGrid)
        return kNoCell;
    const uint32_t cell = mpGrid->getItem(x, z, 0);
    return cell < mCellNum ? cell : kNoCell;
}

const rCollisionHeightField::Attribute* rCollisionHeightField::getTriangleAttribute(int32_t x, int32_t z,
                                                                                    uint32_t t) const
{
    const Cell* c = getCell(getCellIndex(x, z));
    return c && t < 2 ? &mpAttributes[c->mAttribute[t]] : nullptr;
}

const float* rCollisionHeightField::getTriangleRecord(int32_t x, int32_t z, uint32_t t) const
{
    const Cell* c = getCell(getCellIndex(x, z));
    if (!c || t > 1)
        return nullptr;
    return t == 0 ? c->mNormal0 : c->mNormal1;
}

bool rCollisionHeightField::isCellNew(int32_t x, int32_t z, const void* stamp) const
{
    const Cell* c = getCell(getCellIndex(x, z));
    const auto* s = static_cast<const cGridCollision::Stamp*>(stamp);
    return c && s && s->mSlot < 41 && s->mDepth < 2 && c->mStamps[s->mSlot][s->mDepth] != s->mStamp;
}

KxVector4 rCollisionHeightField::sample(int32_t x, int32_t z) const
{
    const KxVector3& size = mpGrid->getCellSize();
    const KxVector3& origin = mpGrid->getBounds().minpos;
    const float height = mpHeights[uint32_t(x) + uint32_t(z) * (uint32_t(mpGrid->getNx()) + 1)];
    return {float(x) * size.x + origin.x, height, float(z) * size.z + origin.z, 0.0f};
}

bool rCollisionHeightField::getCellTriangle(uint32_t cell, uint32_t t, KxVector4* corners) const
{
    const Cell* c = getCell(cell);
    if (!c || t > 1)
        return false;
    const auto& order = kTriangleCorners[c->mDiagonal ? 1 : 0][t];
    for (int i = 0; i < 3; ++i)
        corners[i] = sample(order[i][0] ? c->mX1 : c->mX0, order[i][1] ? c->mZ1 : c->mZ0);
    return true;
}

bool rCollisionHeightField::getCellQuad(uint32_t cell, KxVector4* corners, KxVector4 (*triangles)[3]) const
{
    const Cell* c = getCell(cell);
    if (!c)
        return false;
    corners[0] = sample(c->mX0, c->mZ0);
    corners[1] = sample(c->mX0, c->mZ1);
    corners[2] = sample(c->mX1, c->mZ0);
    corners[3] = sample(c->mX1, c->mZ1);
    for (int t = 0; t < 2; ++t) {
        const auto& order = kQuadTriangleCorners[c->mDiagonal ? 1 : 0][t];
        for (int i = 0; i < 3; ++i)
            triangles[t][i] = sample(order[i][0] ? c->mX1 : c->mX0, order[i][1] ? c->mZ1 : c->mZ0);
    }
    return true;
}

uint32_t rCollisionHeightField::query(const KxGeometry* shape, cLeafQueryContext* context,
                                      cLeafQueryContext::CellCallback callback, void* queryArgument, int32_t slot)
{
    if (!mpGrid || !context || !callback)
        return 0;
    if (slot < 0)
        slot = sCollision::getThreadSlot();
    VisitFilter filter;
    filter.mpField = this;
    filter.mpContext = context;
    filter.mCallback = callback;
    filter.mpQuery = queryArgument;
    return mpGrid->query(shape, &filter, static_cast<cLeafQueryContext::CellCallback>(&VisitFilter::onCell), nullptr,
                         slot);
}
