#pragma once
#include <cstdint>

#include "engine/core/object/object.h"
#include "engine/math/primitives.h"
#include "engine/math/vector.h"

namespace KxCollisionUtil {

// Broad-phase index of boxes: a complete quadtree over x and z (quad mode)
// or a complete octree over x, y and z, kept as one flat array of cells in
// level order and addressed by Morton codes. An object sits in the smallest
// cell that wholly holds its box; a query visits the objects of the box's
// cell, of all its descendants and of all its ancestors, and leaves the real
// overlap test to its callback. The tree stores pointers only: the caller
// owns the objects and one registration handle per object, and must
// unregister an object (or reset the tree) before the object goes away.
//
// Every new cell array starts a new generation. A handle remembers the
// generation it was registered in, so a handle left over from before a
// rebuild is recognised as stale and never indexes the new array.
class KxLinerTree : public KxObject {
    KX_DTI_DECLARE(KxLinerTree)

public:
    enum Mode : uint32_t { MODE_QUAD = 0, MODE_OCT = 1 };
    // Deepest level a mode allows: the Morton code and the cell count must
    // fit 32 bits.
    static constexpr uint32_t kMaxQuadLevel = 15;
    static constexpr uint32_t kMaxOctLevel = 10;

    struct cCell {
        // Object list in registration order.
        KxObject** mpObjects;
        uint32_t mCount;
        uint32_t mCapacity;
        // Objects registered in the cell's strict descendants.
        uint32_t mDescendantCount;
    };

    // Kept by the caller, one per object, zero-initialised.
    struct cRegistHandle {
        uint32_t mCellIndex = 0;
        KxObject* mpObject = nullptr;
        bool mRegistered = false;
        uint32_t mGeneration = 0;
    };

    // Where one box belongs; built on the caller's stack for one
    // registration.
    class cRegistReserveInfo : public KxObject {
        KX_DTI_DECLARE(cRegistReserveInfo)

    public:
        cRegistReserveInfo() = default;
        cRegistReserveInfo(const KxLinerTree& tree, const KxAABB& box);

        uint32_t mCellIndex = 0;
        // Index of the first cell of the level.
        uint32_t mLevelStart = 0;
        uint32_t mLevel = 0;
        uint32_t mCode = 0;
        // Null when the tree has no cell records.
        cCell* mpCell = nullptr;
    };

    // A visit: non-zero answers a hit, which becomes mpLastHit and is OR-ed
    // into the query's result.
    struct cQueryCallback {
        using Function = int32_t (*)(void* context, const KxAABB& box, KxObject* object, void* argument);
        void* mpContext = nullptr;
        Function mpFunction = nullptr;
        KxObject* mpLastHit = nullptr;
    };

    // Told of every object of a cell array that a rebuild drops; the third
    // argument is always 0.
    using RebuildFunction = void (*)(void* context, KxObject* object, uint32_t zero);

    KxLinerTree();
    ~KxLinerTree() override;
    KxLinerTree(const KxLinerTree&) = delete;
    KxLinerTree& operator=(const KxLinerTree&) = delete;

    // Fits the tree to an area with levels 0..levels. The same mode and
    // (within FLT_EPSILON) the same area change nothing at all; a new area
    // with the same mode and level count keeps the cells and registrations
    // (the caller re-registers against the new area); anything else builds
    // a new cell array and drops every registration. With flagsOnly the tree
    // keeps one byte per cell (the root's set) instead of cell records, and
    // nothing can be registered. False when the level
    // count is above the mode's limit or the storage cannot be allocated:
    // the tree is then left without cells.
    bool init(const KxAABB& area, uint32_t levels, uint32_t mode, bool flagsOnly);
    // Frees the cells and tables and drops every registration; the area is
    // the zero box again. The mode and the rebuild callback stay.
    void reset();
    // Every cell's object count to 0; storage, descendant counts and handles
    // stay as they are (only for a tree about to be destroyed).
    void clearCells();

    // Fills info with the cell of the box: the smallest cell holding it, the
    // root for a box not wholly inside the area.
    void computeCell(const KxAABB& box, cRegistReserveInfo& info) const;

    // 0 when the handle is already registered in the info's cell, when the
    // tree has no cells, when the info does not address one of its cells or
    // when the cell's list cannot grow (the handle is then unregistered);
    // else 1.
    uint32_t registObject(KxObject* object, const cRegistReserveInfo& info, cRegistHandle& handle);
    // Ignores unregistered handles; a stale handle is only marked
    // unregistered.
    void unregistObject(cRegistHandle& handle);

    // Visits the objects of the box's cell, of its descendants (skipping
    // empty subtrees) and of its ancestors. Returns the OR of all visit
    // results; 0 without cells. The callback must not register or
    // unregister objects.
    int32_t query(const KxAABB& box, cQueryCallback& callback, void* argument);

    void setRebuildCallback(void* context, RebuildFunction function)
    {
        mpRebuildContext = context;
        mpRebuildFunction = function;
    }

    uint32_t getMode() const { return mMode; }
    uint32_t getLevelCount() const { return mLevelCount; }
    uint32_t getTotalCells() const { return mTotalCells; }
    uint32_t getRegisteredCount() const { return mRegisteredCount; }
    uint32_t getGeneration() const { return mGeneration; }
    bool isFlagsOnly() const { return mFlagsOnly; }
    // Index of the first cell of a level (levels 0..L+1; L+1 gives the
    // total).
    uint32_t getLevelStart(uint32_t level) const { return level <= mLevelCount + 1 ? mCellStart[level] : 0; }
    const KxVector3& getAreaMin() const { return mAreaMin; }
    const KxVector3& getAreaMax() const { return mAreaMax; }
    // Null past the end or without cell records.
    const cCell* getCell(uint32_t index) const { return mpCells && index < mTotalCells ? &mpCells[index] : nullptr; }
    // Null without a flag array.
    const uint8_t* getFlags() const { return mpFlags; }

    // Morton code of cell coordinates: quad interleaves x (even bits) and z
    // (odd bits); oct x, y and z in bits 3i, 3i+1, 3i+2.
    static uint32_t mortonQuad(uint32_t x, uint32_t z);
    static uint32_t mortonOct(uint32_t x, uint32_t y, uint32_t z);

protected:
    // Called with a cell array that a rebuild is about to free; tells the
    // rebuild callback, when one is set, of every object in it.
    virtual void onRebuild(cCell* oldCells, uint32_t oldCount);

private:
    static constexpr uint32_t kTableSize = kMaxQuadLevel + 2;

    uint32_t childCount() const { return mMode == MODE_QUAD ? 4 : 8; }
    uint32_t bitsPerLevel() const { return mMode == MODE_QUAD ? 2 : 3; }
    // Morton code of a point's cell at the deepest level.
    uint32_t pointCode(const KxVector3& p) const;
    // Replaces the cell storage for the current tables; false (no cells)
    // when it cannot be allocated.
    bool rebuildCells();
    // Frees the cell records (telling onRebuild first when notify is set)
    // and the flag array.
    void freeCells(bool notify);
    void visit(const cCell& cell, const KxAABB& box, cQueryCallback& callback, void* argument, int32_t& result);
    void queryDescendants(uint32_t cell, const KxAABB& box, cQueryCallback& callback, void* argument, int32_t& result);

    uint32_t mCellsPerAxis[kTableSize] = {};
    uint32_t mCellStart[kTableSize] = {};
    KxVector3 mAreaMin;
    KxVector3 mAreaMax;
    KxVector3 mAreaSize;
    uint32_t mMode = MODE_QUAD;
    KxVector3 mInvCellSize[kTableSize];
    cCell* mpCells = nullptr;
    uint8_t* mpFlags = nullptr;
    uint32_t mRegisteredCount = 0;
    uint32_t mLevelCount = 0;
    uint32_t mTotalCells = 0;
    uint32_t mGeneration = 0;
    void* mpRebuildContext = nullptr;
    RebuildFunction mpRebuildFunction = nullptr;
    bool mFlagsOnly = false;
};

} // namespace KxCollisionUtil
