#include "engine/collision/grid_collision.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/collision/bvh_collision.h"
#include "engine/core/memory/allocator.h"
#include "engine/core/serial/stream_reader.h"
#include "engine/core/serial/stream_writer.h"
#include "engine/math/collision/ray_sweep.h"
#include "engine/math/geometry/geom_aabb.h"
#include "engine/math/geometry/geom_line_segment.h"
#include "engine/math/geometry/geom_ray.h"
#include "engine/math/geometry/geom_ray_y.h"

KX_DTI_DEFINE(cGridCollision, KxObject, 0, 0)

using Callback = cLeafQueryContext::Callback;
using CellCallback = cLeafQueryContext::CellCallback;

// One query's callback, stop rule and stamp.
int32_t cGridCollision::CellVisitor::call(int32_t column, int32_t row, uint32_t item)
{
    if (mCells)
        return (mpObject->*mCells)(column, row, item, mpArgument, &mStamp);
    return (mpObject->*mItems)(mpArgument, item, &mStamp);
}

namespace {

int32_t clampCell(int32_t c, uint32_t n)
{
    return std::clamp(c, 0, int32_t(n) - 1);
}

bool inside2(float x, float z, const KxAABB& b)
{
    return b.minpos.x <= x && x <= b.maxpos.x && b.minpos.z <= z && z <= b.maxpos.z;
}

// The callback for each of count items in order: the OR of the results, or
// the first non-zero result for the until-hit form.
template <class Index, bool UntilHit>
int32_t visitItems(const void* items, uint32_t count, int32_t column, int32_t row, cGridCollision::CellVisitor& visitor)
{
    int32_t result = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const int32_t hit = visitor.call(column, row, static_cast<const Index*>(items)[i]);
        if constexpr (UntilHit) {
            if (hit)
                return hit;
        } else {
            result |= hit;
        }
    }
    return result;
}

} // namespace

cGridCollision::~cGridCollision()
{
    release();
}

void* cGridCollision::allocate(std::size_t size)
{
    if (size > 0xFFFFFFF0u)
        return nullptr;
    return DTI().getAllocator()->allocate(uint32_t(size ? size : 16), 16);
}

void cGridCollision::release()
{
    KxAllocator* allocator = DTI().getAllocator();
    if (mpLists) {
        for (uint32_t i = 0; i < uint32_t(mNx) * mNz; ++i) {
            if (mpLists[i].mpItems)
                allocator->free(mpLists[i].mpItems);
        }
        allocator->free(mpLists);
    }
    if (!mbExternal) {
        if (mpCells)
            allocator->free(mpCells);
        if (mpItems)
            allocator->free(mpItems);
    }
    mpLists = nullptr;
    mpCells = nullptr;
    mpItems = nullptr;
    mItemNum = 0;
    mbExternal = false;
}

bool cGridCollision::setup(const KxAABB& bounds, uint32_t nx, uint32_t nz, uint8_t itemKind)
{
    release();
    mNx = mNz = 0;
    if (nx == 0 || nz == 0 || nx > kMaxCells || nz > kMaxCells || itemKind > ITEM_NONE)
        return false;
    mMagic = kMagic;
    mVersion = kVersion;
    mBounds = bounds;
    mOrigin = bounds.minpos;
    mCellSize = {(bounds.maxpos.x - bounds.minpos.x) / float(nx), 0.0f,
                 (bounds.maxpos.z - bounds.minpos.z) / float(nz)};
    mInvCellSize = {1.0f / mCellSize.x, 0.0f, 1.0f / mCellSize.z};
    std::memset(mStamps, 0, sizeof(mStamps));
    std::memset(mDepth, 0, sizeof(mDepth));
    mItemKind = itemKind;
    if (!mbCompiled && itemKind != ITEM_NONE) {
        const std::size_t bytes = std::size_t(nx) * nz * sizeof(CellList);
        mpLists = static_cast<CellList*>(allocate(bytes));
        if (!mpLists)
            return false;
        std::memset(mpLists, 0, bytes);
    }
    mNx = uint16_t(nx);
    mNz = uint16_t(nz);
    return true;
}

template <class T>
static bool appendTo(cGridCollision& grid, cGridCollision::CellList& list, T item)
{
    if (list.mCount == list.mCapacity) {
        if (list.mCapacity > 0xFFFF - 2)
            return false;
        const uint16_t capacity = uint16_t(list.mCapacity + 2);
        T* storage = static_cast<T*>(grid.allocate(capacity * sizeof(T)));
        if (!storage)
            return false;
        if (list.mCount)
            std::memcpy(storage, list.mpItems, list.mCount * sizeof(T));
        if (list.mpItems)
            cGridCollision::DTI().getAllocator()->free(list.mpItems);
        list.mpItems = storage;
        list.mCapacity = capacity;
    }
    static_cast<T*>(list.mpItems)[list.mCount++] = item;
    return true;
}

bool cGridCollision::appendItem32(CellList& list, uint32_t item)
{
    return appendTo(*this, list, item);
}

bool cGridCollision::appendItem16(CellList& list, uint16_t item)
{
    return appendTo(*this, list, item);
}

cGridCollision::CellList* cGridCollision::getBuildList(int32_t x, int32_t z)
{
    return const_cast<CellList*>(getCellList(x, z));
}

const cGridCollision::CellList* cGridCollision::getCellList(int32_t x, int32_t z) const
{
    const uint32_t index = getCellIndex(x, z);
    return mpLists && index != kNoCell ? &mpLists[index] : nullptr;
}

bool cGridCollision::read(KxStreamReader& r, cLoadBlock* block)
{
    release();
    const uint32_t magic = r.readU32();
    const uint32_t version = r.readU32();
    KxAABB bounds;
    bounds.minpos.x = r.readF32(), bounds.minpos.y = r.readF32(), bounds.minpos.z = r.readF32();
    r.readF32();
    bounds.maxpos.x = r.readF32(), bounds.maxpos.y = r.readF32(), bounds.maxpos.z = r.readF32();
    r.readF32();
    const uint16_t nx = r.readU16();
    const uint16_t nz = r.readU16();
    const uint8_t kind = r.readU8();
    const uint8_t compiled = r.readU8();
    if (r.hasReadPastEnd() || magic != kMagic || version != kVersion)
        return false;
    const uint32_t width = kind == ITEM_32 ? 4 : kind == ITEM_16 ? 2 : 0;
    // Every cell has a record (compiled) or a count (lists) in the stream:
    // no table is sized beyond what the stream can fill.
    const uint64_t perCell = compiled ? 8 : width ? 4 : 0;
    if (uint64_t(nx) * nz * perCell > cLoadBlock::remaining(r))
        return false;
    mbCompiled = compiled != 0;
    if (!setup(bounds, nx, nz, kind))
        return false;
    const auto fail = [this] {
        release();
        mNx = mNz = 0;
        return false;
    };
    const auto take = [&](std::size_t bytes) { return block ? block->take(bytes) : allocate(bytes); };
    if (mbCompiled) {
        const uint64_t cellNum = uint64_t(nx) * nz;
        if (cellNum * 8 + 4 > cLoadBlock::remaining(r))
            return fail();
        mpCells = static_cast<CompiledCell*>(take(std::size_t(cellNum) * sizeof(CompiledCell)));
        mbExternal = block != nullptr;
        if (!mpCells)
            return fail();
        for (uint64_t i = 0; i < cellNum; ++i) {
            mpCells[i].mCount = r.readU16();
            mpCells[i].mReserved = r.readU16();
            mpCells[i].mFirst = r.readU32();
        }
        const uint32_t itemNum = r.readU32();
        if (uint64_t(itemNum) * width > cLoadBlock::remaining(r))
            return fail();
        mItemNum = itemNum;
        if (width) {
            mpItems = take(std::size_t(itemNum) * width);
            if (!mpItems)
                return fail();
            for (uint32_t i = 0; i < itemNum; ++i) {
                if (width == 4)
                    static_cast<uint32_t*>(mpItems)[i] = r.readU32();
                else
                    static_cast<uint16_t*>(mpItems)[i] = r.readU16();
            }
            for (uint64_t i = 0; i < cellNum; ++i) {
                if (uint64_t(mpCells[i].mFirst) + mpCells[i].mCount > itemNum)
                    return fail();
            }
        }
    } else if (width) {
        for (int32_t x = 0; x < nx; ++x) {
            for (int32_t z = 0; z < nz; ++z) {
                const uint32_t n = r.readU32();
                if (r.hasReadPastEnd() || n > 0xFFFF || uint64_t(n) * width > cLoadBlock::remaining(r))
                    return fail();
                CellList& list = mpLists[uint32_t(x) + uint32_t(z) * nx];
                for (uint32_t i = 0; i < n; ++i) {
                    const bool ok = width == 4 ? appendItem32(list, r.readU32()) : appendItem16(list, r.readU16());
                    if (!ok)
                        return fail();
                }
            }
        }
    }
    if (r.hasReadPastEnd())
        return fail();
    return true;
}

void cGridCollision::write(KxStreamWriter& w) const
{
    w.writeU32(mMagic);
    w.writeU32(mVersion);
    for (const KxVector3* v : {&mBounds.minpos, &mBounds.maxpos}) {
        w.writeF32(v->x);
        w.writeF32(v->y);
        w.writeF32(v->z);
        w.writeF32(0.0f);
    }
    w.writeU16(mNx);
    w.writeU16(mNz);
    w.writeU8(mItemKind);
    w.writeU8(mbCompiled ? 1 : 0);
    const uint32_t width = mItemKind == ITEM_32 ? 4 : mItemKind == ITEM_16 ? 2 : 0;
    const auto item = [&](const void* items, uint32_t i) {
        if (width == 4)
            w.writeU32(static_cast<const uint32_t*>(items)[i]);
        else
            w.writeU16(static_cast<const uint16_t*>(items)[i]);
    };
    if (mbCompiled) {
        for (uint32_t i = 0; i < uint32_t(mNx) * mNz; ++i) {
            w.writeU16(mpCells[i].mCount);
            w.writeU16(mpCells[i].mReserved);
            w.writeU32(mpCells[i].mFirst);
        }
        w.writeU32(mItemNum);
        for (uint32_t i = 0; width && i < mItemNum; ++i)
            item(mpItems, i);
    } else if (width && mpLists) {
        for (uint32_t x = 0; x < mNx; ++x) {
            for (uint32_t z = 0; z < mNz; ++z) {
                const CellList& list = mpLists[x + z * mNx];
                w.writeU32(list.mCount);
                for (uint32_t i = 0; i < list.mCount; ++i)
                    item(list.mpItems, i);
            }
        }
    }
}

bool cGridCollision::itemsBelow(uint32_t limit) const
{
    const uint32_t width = mItemKind == ITEM_32 ? 4 : mItemKind == ITEM_16 ? 2 : 0;
    const auto at = [&](const void* items, uint32_t i) {
        return width == 4 ? static_cast<const uint32_t*>(items)[i] : static_cast<const uint16_t*>(items)[i];
    };
    if (!width)
        return true;
    for (uint32_t i = 0; mpItems && i < mItemNum; ++i)
        if (at(mpItems, i) >= limit)
            return false;
    for (uint32_t c = 0; mpLists && c < uint32_t(mNx) * mNz; ++c)
        for (uint32_t i = 0; i < mpLists[c].mCount; ++i)
            if (at(mpLists[c].mpItems, i) >= limit)
                return false;
    return true;
}

uint32_t cGridCollision::getCellIndex(int32_t x, int32_t z) const
{
    if (x < 0 || z < 0 || x >= mNx || z >= mNz)
        return kNoCell;
    return uint32_t(x) + uint32_t(z) * mNx;
}

const cGridCollision::CompiledCell* cGridCollision::getCell(int32_t x, int32_t z) const
{
    const uint32_t index = getCellIndex(x, z);
    return mpCells && index != kNoCell ? &mpCells[index] : nullptr;
}

uint32_t cGridCollision::getCellItem(const CompiledCell* cell, uint32_t i) const
{
    if (mItemKind == ITEM_NONE)
        return 0;
    if (!cell || !mpItems || i >= cell->mCount)
        return kNoCell;
    const uint32_t at = cell->mFirst + i;
    return mItemKind == ITEM_32 ? static_cast<const uint32_t*>(mpItems)[at] : static_cast<const uint16_t*>(mpItems)[at];
}

uint32_t cGridCollision::getItem(int32_t x, int32_t z, uint32_t i) const
{
    const uint32_t index = getCellIndex(x, z);
    if (index == kNoCell)
        return kNoCell;
    if (mbCompiled || mItemKind == ITEM_NONE)
        return getCellItem(mpCells ? &mpCells[index] : nullptr, i);
    if (!mpLists || i >= mpLists[index].mCount)
        return kNoCell;
    const void* items = mpLists[index].mpItems;
    return mItemKind == ITEM_32 ? static_cast<const uint32_t*>(items)[i] : static_cast<const uint16_t*>(items)[i];
}

bool cGridCollision::getCellItems(const KxVector3& p, const uint32_t** items, uint32_t* count) const
{
    if (!mbCompiled || mItemKind != ITEM_32 || !mpCells || !inside2(p.x, p.z, mBounds))
        return false;
    const CompiledCell* cell = getCell(cellOf(p.x - mOrigin.x, 0), cellOf(p.z - mOrigin.z, 2));
    if (!cell)
        return false;
    *items = static_cast<const uint32_t*>(mpItems) + cell->mFirst;
    *count = cell->mCount;
    return true;
}

int32_t cGridCollision::cellOf(float relative, int axis) const
{
    // Saturated truncation: no value of the input can leave int16 range.
    const float v = relative * (axis == 0 ? mInvCellSize.x : mInvCellSize.z);
    if (!(v > -32768.0f))
        return -32768;
    if (v >= 32767.0f)
        return 32767;
    return int32_t(v);
}

namespace {

template <bool UntilHit>
int32_t visitListCell(const cGridCollision& grid, int32_t column, int32_t row, cGridCollision::CellVisitor& visitor)
{
    if (grid.getCellIndex(column, row) == cGridCollision::kNoCell)
        return 0;
    if (grid.getItemKind() == cGridCollision::ITEM_NONE)
        return visitor.call(column, row, 0xFFFFFFFFu);
    const cGridCollision::CellList* list = grid.getCellList(column, row);
    if (!list)
        return 0;
    if (grid.getItemKind() == cGridCollision::ITEM_16)
        return visitItems<uint16_t, UntilHit>(list->mpItems, list->mCount, column, row, visitor);
    return visitItems<uint32_t, UntilHit>(list->mpItems, list->mCount, column, row, visitor);
}

template <class Index, bool UntilHit>
int32_t visitPacked(const cGridCollision& grid, int32_t column, int32_t row, cGridCollision::CellVisitor& visitor)
{
    const cGridCollision::CompiledCell* cell = grid.getCell(column, row);
    const Index* items = static_cast<const Index*>(grid.getPackedItems());
    if (!cell || !items)
        return 0;
    return visitItems<Index, UntilHit>(items + cell->mFirst, cell->mCount, column, row, visitor);
}

} // namespace

int32_t cGridCollision::visitCell(const cGridCollision& grid, int32_t column, int32_t row, CellVisitor& visitor)
{
    return visitListCell<false>(grid, column, row, visitor);
}

int32_t cGridCollision::visitCellUntilHit(const cGridCollision& grid, int32_t column, int32_t row, CellVisitor& visitor)
{
    return visitListCell<true>(grid, column, row, visitor);
}

int32_t cGridCollision::visitPackedCell16(const cGridCollision& grid, int32_t column, int32_t row, CellVisitor& visitor)
{
    return visitPacked<uint16_t, false>(grid, column, row, visitor);
}

int32_t cGridCollision::visitPackedCell16UntilHit(const cGridCollision& grid, int32_t column, int32_t row,
                                                  CellVisitor& visitor)
{
    return visitPacked<uint16_t, true>(grid, column, row, visitor);
}

int32_t cGridCollision::visitPackedCell32(const cGridCollision& grid, int32_t column, int32_t row, CellVisitor& visitor)
{
    return visitPacked<uint32_t, false>(grid, column, row, visitor);
}

int32_t cGridCollision::visitPackedCell32UntilHit(const cGridCollision& grid, int32_t column, int32_t row,
                                                  CellVisitor& visitor)
{
    return visitPacked<uint32_t, true>(grid, column, row, visitor);
}

int32_t cGridCollision::visitPackedCellWhole(const cGridCollision& grid, int32_t column, int32_t row,
                                             CellVisitor& visitor)
{
    return grid.getCellIndex(column, row) == kNoCell ? 0 : visitor.call(column, row, 0xFFFFFFFFu);
}

cGridCollision::Visitor cGridCollision::chooseVisitor(bool untilHit) const
{
    if (!mbCompiled)
        return untilHit ? &visitCellUntilHit : &visitCell;
    if (mItemKind == ITEM_NONE)
        return &visitPackedCellWhole;
    if (mItemKind == ITEM_16)
        return untilHit ? &visitPackedCell16UntilHit : &visitPackedCell16;
    return untilHit ? &visitPackedCell32UntilHit : &visitPackedCell32;
}

uint32_t cGridCollision::visitOne(CellVisitor& visit, int32_t x, int32_t z) const
{
    return uint32_t(visit.mpVisitor(*this, x, z, visit));
}

uint32_t cGridCollision::visitRect(CellVisitor& visit, int32_t x0, int32_t z0, int32_t x1, int32_t z1) const
{
    uint32_t result = 0;
    for (int32_t x = x0; x <= x1; ++x) {
        for (int32_t z = z0; z <= z1; ++z) {
            result |= visitOne(visit, x, z);
            if (visit.mbUntilHit && result)
                return result;
        }
    }
    return result;
}

bool cGridCollision::getCellRange(const KxAABB& box, int32_t* x0, int32_t* z0, int32_t* x1, int32_t* z1) const
{
    const KxAABB& b = mBounds;
    if (!(box.minpos.x <= b.maxpos.x && b.minpos.x <= box.maxpos.x && box.minpos.y <= b.maxpos.y &&
          b.minpos.y <= box.maxpos.y && box.minpos.z <= b.maxpos.z && b.minpos.z <= box.maxpos.z))
        return false;
    *x0 = clampCell(cellOf(std::max(box.minpos.x - mOrigin.x, 0.0f), 0), mNx);
    *z0 = clampCell(cellOf(std::max(box.minpos.z - mOrigin.z, 0.0f), 2), mNz);
    *x1 = clampCell(cellOf(box.maxpos.x - mOrigin.x, 0), mNx);
    *z1 = clampCell(cellOf(box.maxpos.z - mOrigin.z, 2), mNz);
    return true;
}

bool cGridCollision::clipSegment(float x0, float z0, float x1, float z1, float* outX, float* outZ) const
{
    const float size[2] = {mBounds.maxpos.x - mBounds.minpos.x, mBounds.maxpos.z - mBounds.minpos.z};
    const float start[2] = {x0, z0};
    if (0.0f <= x0 && x0 <= size[0] && 0.0f <= z0 && z0 <= size[1]) {
        *outX = x0;
        *outZ = z0;
        return true;
    }
    const float delta[2] = {x1 - x0, z1 - z0};
    const float lengthSq = delta[0] * delta[0] + delta[1] * delta[1];
    const float length = std::sqrt(lengthSq);
    if (!(length > 0.0f))
        return false;
    const float dir[2] = {delta[0] / length, delta[1] / length};
    float enter = -INFINITY, leave = INFINITY;
    for (int a = 0; a < 2; ++a) {
        if (std::fabs(dir[a]) < 1.1920929e-07f) {
            if (start[a] < 0.0f || start[a] > size[a])
                return false;
            continue;
        }
        const float t0 = (0.0f - start[a]) / dir[a];
        const float t1 = (size[a] - start[a]) / dir[a];
        enter = std::max(enter, std::min(t0, t1));
        leave = std::min(leave, std::max(t0, t1));
    }
    if (!(enter <= leave) || enter < 0.0f || enter * enter > lengthSq)
        return false;
    *outX = x0 + dir[0] * enter;
    *outZ = z0 + dir[1] * enter;
    return true;
}

uint32_t cGridCollision::walkMajorAxis(CellVisitor& visit, const float* a, const float* b, const int32_t* from,
                                       const int32_t* to, int major) const
{
    const int minor = 1 - major;
    const uint32_t n[2] = {mNx, mNz};
    const float cell[2] = {mCellSize.x, mCellSize.z};
    const int32_t stepMajor = to[major] >= from[major] ? 1 : -1;
    const int32_t stepMinor = to[minor] >= from[minor] ? 1 : -1;
    const float span = b[major] - a[major];
    uint32_t result = 0;
    int32_t entry = from[minor];
    for (int32_t k = from[major];; k += stepMajor) {
        int32_t exit = to[minor];
        if (k != to[major] && span != 0.0f) {
            const float boundary = float(stepMajor > 0 ? k + 1 : k) * cell[major];
            const float t = std::clamp((boundary - a[major]) / span, 0.0f, 1.0f);
            const float m = a[minor] + t * (b[minor] - a[minor]);
            exit = clampCell(cellOf(m, minor == 0 ? 0 : 2), n[minor]);
            // Rounding never turns the walk back or past its end.
            if ((exit - entry) * stepMinor < 0)
                exit = entry;
            if ((to[minor] - exit) * stepMinor < 0)
                exit = to[minor];
        }
        for (int32_t m = entry;; m += stepMinor) {
            result |= major == 0 ? visitOne(visit, k, m) : visitOne(visit, m, k);
            if (m == exit)
                break;
        }
        if (k == to[major])
            break;
        entry = exit;
    }
    return result;
}

uint32_t cGridCollision::walkSegment(CellVisitor& visit, KxVector3 p0, KxVector3 p1) const
{
    p0 = p0 - mOrigin;
    p1 = p1 - mOrigin;
    int32_t c0[2] = {cellOf(p0.x, 0), cellOf(p0.z, 2)};
    int32_t c1[2] = {cellOf(p1.x, 0), cellOf(p1.z, 2)};
    if (c0[0] == c1[0] || c0[1] == c1[1]) {
        const int32_t x0 = clampCell(c0[0], mNx), x1 = clampCell(c1[0], mNx);
        const int32_t z0 = clampCell(c0[1], mNz), z1 = clampCell(c1[1], mNz);
        return visitRect(visit, std::min(x0, x1), std::min(z0, z1), std::max(x0, x1), std::max(z0, z1));
    }
    float a[2], b[2];
    if (!clipSegment(p0.x, p0.z, p1.x, p1.z, &a[0], &a[1]))
        return 0;
    if (!clipSegment(p1.x, p1.z, p0.x, p0.z, &b[0], &b[1])) {
        b[0] = p1.x;
        b[1] = p1.z;
    }
    const int32_t from[2] = {clampCell(cellOf(a[0], 0), mNx), clampCell(cellOf(a[1], 2), mNz)};
    const int32_t to[2] = {clampCell(cellOf(b[0], 0), mNx), clampCell(cellOf(b[1], 2), mNz)};
    uint32_t result = 0;
    if (from[0] == to[0]) {
        const int32_t step = to[1] >= from[1] ? 1 : -1;
        for (int32_t z = from[1];; z += step) {
            result |= visitOne(visit, from[0], z);
            if (z == to[1])
                break;
        }
        return result;
    }
    if (from[1] == to[1]) {
        const int32_t step = to[0] >= from[0] ? 1 : -1;
        for (int32_t x = from[0];; x += step) {
            result |= visitOne(visit, x, from[1]);
            if (x == to[0])
                break;
        }
        return result;
    }
    const int major = std::abs(to[1] - from[1]) >= std::abs(to[0] - from[0]) ? 1 : 0;
    return walkMajorAxis(visit, a, b, from, to, major);
}

uint32_t cGridCollision::run(const KxGeometry* shape, CellVisitor& visit, int32_t slot)
{
    if (!shape || !visit.mpObject || slot < 0 || slot >= kSlotNum || mNx == 0 || mNz == 0)
        return 0;
    const auto type = KxGeomType(shape->getType());
    int32_t x0 = 0, z0 = 0, x1 = 0, z1 = 0;
    if (type == KxGeomType::AABB) {
        if (!getCellRange(static_cast<const KxGeomAABB*>(shape)->mAABB, &x0, &z0, &x1, &z1))
            return 0;
    } else if (type != KxGeomType::LINE_SEGMENT && type != KxGeomType::RAY && type != KxGeomType::RAY_Y) {
        return 0;
    }
    // Two stamp depths per slot: a third nested query answers nothing.
    const uint8_t depth = mDepth[slot];
    if (depth >= kDepthNum)
        return 0;
    uint32_t& stamp = mStamps[slot][depth];
    if (++stamp == 0) // a zeroed owner table must never match
        stamp = 1;
    visit.mStamp = {stamp, uint32_t(slot), depth};
    ++mDepth[slot];
    uint32_t result = 0;
    switch (type) {
        case KxGeomType::AABB:
            result = visitRect(visit, x0, z0, x1, z1);
            break;
        case KxGeomType::RAY_Y: {
            const KxRayY& ray = static_cast<const KxGeomRayY*>(shape)->mRayY;
            if (inside2(ray.x, ray.z, mBounds))
                result = visitOne(visit, cellOf(ray.x - mBounds.minpos.x, 0), cellOf(ray.z - mBounds.minpos.z, 2));
            break;
        }
        case KxGeomType::LINE_SEGMENT: {
            const KxLineSegment& s = static_cast<const KxGeomLineSegment*>(shape)->mLineSegment;
            result = walkSegment(visit, s.p0, s.p1);
            break;
        }
        default: {
            const KxRay& ray = static_cast<const KxGeomRay*>(shape)->mRay;
            float t;
            if (!KxCollision::sweepRayAABB(ray, mBounds, &t, nullptr, nullptr))
                break;
            const KxVector3& o = ray.from;
            const KxAABB& b = mBounds;
            const bool inside = b.minpos.x <= o.x && o.x <= b.maxpos.x && b.minpos.y <= o.y && o.y <= b.maxpos.y &&
                                b.minpos.z <= o.z && o.z <= b.maxpos.z;
            if (inside) {
                result = walkSegment(visit, o, o + ray.dir * t);
                break;
            }
            const KxVector3 entry = o + ray.dir * t;
            const KxRay second{entry + ray.dir, ray.dir};
            float t2;
            if (KxCollision::sweepRayAABB(second, mBounds, &t2, nullptr, nullptr)) {
                result = walkSegment(visit, entry, second.from + ray.dir * t2);
                break;
            }
            // The second test missed: the walk ends where the ray leaves the bounds.
            float leave = INFINITY;
            for (int a = 0; a < 3; ++a) {
                if (ray.dir[a] == 0.0f)
                    continue;
                const float t0 = (b.minpos[a] - o[a]) / ray.dir[a];
                const float t1 = (b.maxpos[a] - o[a]) / ray.dir[a];
                leave = std::min(leave, std::max(t0, t1));
            }
            result = walkSegment(visit, entry, std::isfinite(leave) ? o + ray.dir * leave : entry);
            break;
        }
    }
    --mDepth[slot];
    return result;
}

uint32_t cGridCollision::query(const KxGeometry* shape, cLeafQueryContext* context, CellCallback callback,
                               void* argument, int32_t slot)
{
    if (!callback)
        return 0;
    CellVisitor visit{context, nullptr, callback, argument, false, {}, chooseVisitor(false)};
    return run(shape, visit, slot);
}

uint32_t cGridCollision::queryItems(const KxGeometry* shape, cLeafQueryContext* context, Callback callback,
                                    void* argument, int32_t slot)
{
    if (!callback)
        return 0;
    CellVisitor visit{context, callback, nullptr, argument, false, {}, chooseVisitor(false)};
    return run(shape, visit, slot);
}

uint32_t cGridCollision::queryFirst(const KxGeometry* shape, cLeafQueryContext* context, Callback callback,
                                    void* argument, int32_t slot)
{
    if (!callback)
        return 0;
    CellVisitor visit{context, callback, nullptr, argument, true, {}, chooseVisitor(true)};
    return run(shape, visit, slot);
}
