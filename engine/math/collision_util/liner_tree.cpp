#include "engine/math/collision_util/liner_tree.h"

#include <atomic>
#include <cfloat>
#include <cstring>

#include "engine/core/memory/allocator.h"

KX_DTI_DEFINE(KxCollisionUtil::KxLinerTree, KxObject, 0, 0)
KX_DTI_DEFINE_RECORD(KxCollisionUtil::KxLinerTree::cRegistReserveInfo,
                     "KxCollisionUtil::KxLinerTree::cRegistReserveInfo", KxObject, 0, 0,
                     KxDTIFor<KxCollisionUtil::KxLinerTree::cRegistReserveInfo>)

namespace KxCollisionUtil {

namespace {

// Generations are unique across trees, so a handle of one tree is stale in
// every other tree too. 0 is never handed out: a zeroed handle is stale.
std::atomic<uint32_t> gNextGeneration{1};

uint32_t nextGeneration()
{
    uint32_t g = gNextGeneration.fetch_add(1, std::memory_order_relaxed);
    return g ? g : gNextGeneration.fetch_add(1, std::memory_order_relaxed);
}

KxAllocator* cellAllocator()
{
    return KxAllocator::getCategoryAllocator(KxMemoryAllocator::COLLISION);
}

// Spreads the low 16 bits of v to the even bit positions.
uint32_t spread2(uint32_t v)
{
    v &= 0xFFFF;
    v = (v | (v << 8)) & 0x00FF00FF;
    v = (v | (v << 4)) & 0x0F0F0F0F;
    v = (v | (v << 2)) & 0x33333333;
    v = (v | (v << 1)) & 0x55555555;
    return v;
}

// Spreads the low 10 bits of v to every third bit position.
uint32_t spread3(uint32_t v)
{
    v &= 0x3FF;
    v = (v | (v << 16)) & 0x030000FF;
    v = (v | (v << 8)) & 0x0300F00F;
    v = (v | (v << 4)) & 0x030C30C3;
    v = (v | (v << 2)) & 0x09249249;
    return v;
}

// Cell coordinate along one axis at the deepest level: the truncated
// position, clamped to the cells that exist. NaN and negative positions
// give 0.
uint32_t cellCoordinate(float value, float areaMin, float invCellSize, uint32_t cellsPerAxis)
{
    const float t = (value - areaMin) * invCellSize;
    if (!(t >= 1.0f))
        return 0;
    if (t >= float(cellsPerAxis))
        return cellsPerAxis - 1;
    return uint32_t(t);
}

float distSq(const KxVector3& a, const KxVector3& b)
{
    return (a - b).lengthSq();
}

} // namespace

KxLinerTree::cRegistReserveInfo::cRegistReserveInfo(const KxLinerTree& tree, const KxAABB& box)
{
    tree.computeCell(box, *this);
}

KxLinerTree::KxLinerTree() = default;

KxLinerTree::~KxLinerTree()
{
    reset();
}

uint32_t KxLinerTree::mortonQuad(uint32_t x, uint32_t z)
{
    return spread2(x) | (spread2(z) << 1);
}

uint32_t KxLinerTree::mortonOct(uint32_t x, uint32_t y, uint32_t z)
{
    return spread3(x) | (spread3(y) << 1) | (spread3(z) << 2);
}

bool KxLinerTree::init(const KxAABB& area, uint32_t levels, uint32_t mode, bool flagsOnly)
{
    mode = mode ? MODE_OCT : MODE_QUAD;
    if (mode == mMode && distSq(area.minpos, mAreaMin) < FLT_EPSILON && distSq(area.maxpos, mAreaMax) < FLT_EPSILON)
        return true;
    if (levels > (mode == MODE_QUAD ? kMaxQuadLevel : kMaxOctLevel))
        return false;

    const uint32_t oldLevels = mLevelCount;
    const uint32_t oldMode = mMode;
    mAreaMin = area.minpos;
    mAreaMax = area.maxpos;
    mAreaSize = mAreaMax - mAreaMin;
    mMode = mode;
    mFlagsOnly = flagsOnly;
    mLevelCount = levels;
    for (uint32_t i = 0; i <= levels + 1; ++i)
        mCellsPerAxis[i] = 1u << i;
    float scale = 1.0f;
    for (uint32_t i = 0; i <= levels; ++i, scale *= 0.5f)
        mInvCellSize[i] =
            KxVector3(1.0f / (mAreaSize.x * scale), 1.0f / (mAreaSize.y * scale), 1.0f / (mAreaSize.z * scale));

    const bool built = flagsOnly ? mpFlags != nullptr : mpCells != nullptr;
    if (levels == oldLevels && mode == oldMode && built)
        return true;

    mCellStart[0] = 0;
    for (uint32_t j = 0; j <= levels; ++j)
        mCellStart[j + 1] = mCellStart[j] + (1u << (j * bitsPerLevel()));
    return rebuildCells();
}

bool KxLinerTree::rebuildCells()
{
    const uint32_t total = mCellStart[mLevelCount + 1];
    cCell* cells = nullptr;
    uint8_t* flags = nullptr;
    if (mFlagsOnly) {
        KxAllocator* allocator = DTI().getAllocator();
        flags = allocator ? static_cast<uint8_t*>(allocator->allocate(total, 16)) : nullptr;
        if (flags) {
            std::memset(flags, 0, total);
            flags[0] = 1;
        }
    } else {
        const uint64_t bytes = uint64_t(total) * sizeof(cCell);
        KxAllocator* allocator = cellAllocator();
        if (bytes <= 0xFFFFFFFFu && allocator)
            cells = static_cast<cCell*>(allocator->allocate(uint32_t(bytes), 16));
        if (cells)
            std::memset(static_cast<void*>(cells), 0, std::size_t(bytes));
    }
    // The old array goes whether or not the new one could be made: its
    // layout no longer matches the tables.
    freeCells(true);
    mpCells = cells;
    mpFlags = flags;
    const bool made = cells || flags;
    mTotalCells = made ? total : 0;
    mRegisteredCount = 0;
    mGeneration = nextGeneration();
    return made;
}

void KxLinerTree::freeCells(bool notify)
{
    if (mpCells) {
        if (notify)
            onRebuild(mpCells, mTotalCells);
        KxAllocator* allocator = cellAllocator();
        for (uint32_t i = 0; i < mTotalCells; ++i)
            if (mpCells[i].mpObjects && allocator)
                allocator->free(mpCells[i].mpObjects);
        if (allocator)
            allocator->free(mpCells);
        mpCells = nullptr;
    }
    if (mpFlags) {
        if (KxAllocator* allocator = DTI().getAllocator())
            allocator->free(mpFlags);
        mpFlags = nullptr;
    }
}

void KxLinerTree::reset()
{
    freeCells(false);
    std::memset(mCellsPerAxis, 0, sizeof(mCellsPerAxis));
    std::memset(mCellStart, 0, sizeof(mCellStart));
    for (KxVector3& v : mInvCellSize)
        v = KxVector3::ZERO;
    mAreaMin = mAreaMax = mAreaSize = KxVector3::ZERO;
    mRegisteredCount = 0;
    mLevelCount = 0;
    mTotalCells = 0;
    mGeneration = nextGeneration();
}

void KxLinerTree::clearCells()
{
    for (uint32_t i = 0; mpCells && i < mTotalCells; ++i)
        mpCells[i].mCount = 0;
}

uint32_t KxLinerTree::pointCode(const KxVector3& p) const
{
    const uint32_t n = mCellsPerAxis[mLevelCount];
    const KxVector3& inv = mInvCellSize[mLevelCount];
    const uint32_t x = cellCoordinate(p.x, mAreaMin.x, inv.x, n);
    const uint32_t z = cellCoordinate(p.z, mAreaMin.z, inv.z, n);
    if (mMode == MODE_QUAD)
        return mortonQuad(x, z);
    return mortonOct(x, cellCoordinate(p.y, mAreaMin.y, inv.y, n), z);
}

void KxLinerTree::computeCell(const KxAABB& box, cRegistReserveInfo& info) const
{
    // Written as "not inside" so that NaN corners count as outside.
    bool inside = box.minpos.x >= mAreaMin.x && box.minpos.z >= mAreaMin.z && box.maxpos.x <= mAreaMax.x &&
                  box.maxpos.z <= mAreaMax.z;
    if (mMode != MODE_QUAD)
        inside = inside && box.minpos.y >= mAreaMin.y && box.maxpos.y <= mAreaMax.y;

    uint32_t level = 0;
    uint32_t code = 0;
    if (inside) {
        const uint32_t low = pointCode(box.minpos);
        const uint32_t differ = low ^ pointCode(box.maxpos);
        const uint32_t bits = bitsPerLevel();
        const uint32_t digitMask = (1u << bits) - 1;
        // k: how many levels above the deepest the two corners part.
        uint32_t k = 0;
        for (uint32_t i = 0; i < mLevelCount; ++i)
            if ((differ >> (i * bits)) & digitMask)
                k = i + 1;
        level = mLevelCount - k;
        code = low >> (k * bits);
    }
    info.mLevel = level;
    info.mCode = code;
    info.mLevelStart = mCellStart[level];
    info.mCellIndex = mCellStart[level] + code;
    info.mpCell = mpCells && info.mCellIndex < mTotalCells ? &mpCells[info.mCellIndex] : nullptr;
}

uint32_t KxLinerTree::registObject(KxObject* object, const cRegistReserveInfo& info, cRegistHandle& handle)
{
    if (!mpCells)
        return 0;
    if (handle.mRegistered) {
        if (handle.mGeneration == mGeneration && handle.mCellIndex == info.mCellIndex)
            return 0;
        unregistObject(handle);
    }
    if (info.mCellIndex >= mTotalCells)
        return 0;

    cCell& cell = mpCells[info.mCellIndex];
    if (cell.mCount == cell.mCapacity) {
        // Doubling keeps a crowded cell (the root of a scattered set) from
        // copying its whole list on every registration.
        const uint32_t capacity = cell.mCapacity ? cell.mCapacity * 2 : 4;
        KxAllocator* allocator = cellAllocator();
        if (capacity <= cell.mCapacity || uint64_t(capacity) * sizeof(KxObject*) > 0xFFFFFFFFu || !allocator)
            return 0;
        auto** objects = static_cast<KxObject**>(allocator->allocate(capacity * uint32_t(sizeof(KxObject*)), 16));
        if (!objects)
            return 0;
        std::memset(static_cast<void*>(objects), 0, std::size_t(capacity) * sizeof(KxObject*));
        if (cell.mCount)
            std::memcpy(static_cast<void*>(objects), cell.mpObjects, std::size_t(cell.mCount) * sizeof(KxObject*));
        if (cell.mpObjects)
            allocator->free(cell.mpObjects);
        cell.mpObjects = objects;
        cell.mCapacity = capacity;
    }
    cell.mpObjects[cell.mCount++] = object;

    handle.mCellIndex = info.mCellIndex;
    handle.mpObject = object;
    handle.mRegistered = true;
    handle.mGeneration = mGeneration;
    ++mRegisteredCount;
    for (uint32_t c = info.mCellIndex; c > 0;) {
        c = (c - 1) / childCount();
        ++mpCells[c].mDescendantCount;
    }
    return 1;
}

void KxLinerTree::unregistObject(cRegistHandle& handle)
{
    if (!handle.mRegistered)
        return;
    handle.mRegistered = false;
    // A handle from before the last rebuild points into an array that is
    // gone; its object left the tree with it.
    if (handle.mGeneration != mGeneration || !mpCells || handle.mCellIndex >= mTotalCells)
        return;

    cCell& cell = mpCells[handle.mCellIndex];
    for (uint32_t i = 0; i < cell.mCount; ++i) {
        if (cell.mpObjects[i] != handle.mpObject)
            continue;
        std::memmove(static_cast<void*>(cell.mpObjects + i), cell.mpObjects + i + 1,
                     std::size_t(cell.mCount - i - 1) * sizeof(KxObject*));
        cell.mpObjects[--cell.mCount] = nullptr;
        break;
    }
    for (uint32_t c = handle.mCellIndex; c > 0;) {
        c = (c - 1) / childCount();
        if (mpCells[c].mDescendantCount)
            --mpCells[c].mDescendantCount;
    }
    if (mRegisteredCount)
        --mRegisteredCount;
}

void KxLinerTree::visit(const cCell& cell, const KxAABB& box, cQueryCallback& callback, void* argument, int32_t& result)
{
    for (uint32_t i = 0; i < cell.mCount; ++i) {
        KxObject* object = cell.mpObjects[i];
        if (const int32_t hit = callback.mpFunction(callback.mpContext, box, object, argument)) {
            callback.mpLastHit = object;
            result |= hit;
        }
    }
}

void KxLinerTree::queryDescendants(uint32_t cell, const KxAABB& box, cQueryCallback& callback, void* argument,
                                   int32_t& result)
{
    const uint64_t first = uint64_t(cell) * childCount() + 1;
    if (first >= mTotalCells)
        return;
    for (uint32_t child = uint32_t(first); child < first + childCount(); ++child) {
        visit(mpCells[child], box, callback, argument, result);
        if (mpCells[child].mDescendantCount)
            queryDescendants(child, box, callback, argument, result);
    }
}

int32_t KxLinerTree::query(const KxAABB& box, cQueryCallback& callback, void* argument)
{
    if (!mpCells || !callback.mpFunction)
        return 0;
    cRegistReserveInfo info;
    computeCell(box, info);
    int32_t result = 0;
    visit(mpCells[info.mCellIndex], box, callback, argument, result);
    queryDescendants(info.mCellIndex, box, callback, argument, result);
    for (uint32_t c = info.mCellIndex; c > 0;) {
        c = (c - 1) / childCount();
        visit(mpCells[c], box, callback, argument, result);
    }
    return result;
}

void KxLinerTree::onRebuild(cCell* oldCells, uint32_t oldCount)
{
    if (!mpRebuildContext || !mpRebuildFunction)
        return;
    for (uint32_t i = 0; i < oldCount; ++i)
        for (uint32_t j = 0; j < oldCells[i].mCount; ++j)
            if (KxObject* object = oldCells[i].mpObjects[j])
                mpRebuildFunction(mpRebuildContext, object, 0);
}

} // namespace KxCollisionUtil
