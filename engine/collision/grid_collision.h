#pragma once
#include <cstddef>
#include <cstdint>

#include "engine/collision/leaf_query.h"
#include "engine/core/object/object.h"
#include "engine/math/primitives.h"

class cLoadBlock;
class KxGeometry;
class KxStreamReader;
class KxStreamWriter;

// A uniform grid over the horizontal plane mapping each cell (a column of
// unlimited height) to a list of item numbers. Queries by box, segment, ray
// and vertical ray hand the items of the touched cells to a callback with a
// visit stamp, so that an owner whose items lie in several cells can skip
// the ones it has seen in the same query. Queries write only the stamp and
// depth of their own thread slot.
class cGridCollision : public KxObject {
    KX_DTI_DECLARE(cGridCollision)

public:
    static constexpr uint32_t kMagic = 0x6F637267; // "grco"
    static constexpr uint32_t kVersion = 0x77C09C94;
    static constexpr uint32_t kMaxCells = 32767;
    static constexpr int32_t kSlotNum = 41;
    static constexpr int32_t kDepthNum = 2;
    // The explicit answer for a cell that does not exist.
    static constexpr uint32_t kNoCell = 0xFFFFFFFFu;

    enum ItemKind : uint8_t { ITEM_32 = 0, ITEM_16 = 1, ITEM_NONE = 2 };

    // Handed to every callback: the stamp of this query for (slot, depth).
    struct Stamp {
        uint32_t mStamp;
        uint32_t mSlot;
        uint32_t mDepth;
    };
    // An owner's last-seen stamps of one item.
    struct StampTable {
        uint32_t mStamp[kSlotNum][kDepthNum];
        // True (and the stamp stored) the first time the item is seen in the
        // query the stamp belongs to.
        bool visit(const Stamp& s)
        {
            uint32_t& seen = mStamp[s.mSlot][s.mDepth];
            if (seen == s.mStamp)
                return false;
            seen = s.mStamp;
            return true;
        }
    };

    struct CompiledCell {
        uint16_t mCount;
        uint16_t mReserved;
        uint32_t mFirst;
    };

    struct CellList {
        void* mpItems;
        uint16_t mCount;
        uint16_t mCapacity;
    };

    // What a query hands to the cell visitor: the object whose callback is
    // called (in the per-cell form, or the item form that drops the cell),
    // the callback's argument and the query's own record, its stamp.
    struct CellVisitor {
        cLeafQueryContext* mpObject;
        cLeafQueryContext::Callback mItems;
        cLeafQueryContext::CellCallback mCells;
        void* mpArgument;
        // The query stops at its first hit (set with an until-hit visitor).
        bool mbUntilHit;
        Stamp mStamp;
        // The visitor the query chose for the grid.
        int32_t (*mpVisitor)(const cGridCollision& grid, int32_t column, int32_t row, CellVisitor& visitor);

        int32_t call(int32_t column, int32_t row, uint32_t item);
    };
    // A visitor calls the callback for the items of one cell and answers
    // the callbacks' results (combined by OR, or the first non-zero one for
    // the until-hit forms); a cell outside the grid answers 0 unvisited.
    using Visitor = int32_t (*)(const cGridCollision& grid, int32_t column, int32_t row, CellVisitor& visitor);
    // Build lists; a grid without item lists calls once with item -1.
    static int32_t visitCell(const cGridCollision& grid, int32_t column, int32_t row, CellVisitor& visitor);
    static int32_t visitCellUntilHit(const cGridCollision& grid, int32_t column, int32_t row, CellVisitor& visitor);
    // Compiled cells of 16- or 32-bit items.
    static int32_t visitPackedCell16(const cGridCollision& grid, int32_t column, int32_t row, CellVisitor& visitor);
    static int32_t visitPackedCell16UntilHit(const cGridCollision& grid, int32_t column, int32_t row,
                                             CellVisitor& visitor);
    static int32_t visitPackedCell32(const cGridCollision& grid, int32_t column, int32_t row, CellVisitor& visitor);
    static int32_t visitPackedCell32UntilHit(const cGridCollision& grid, int32_t column, int32_t row,
                                             CellVisitor& visitor);
    // Compiled cells without items: one call with item -1.
    static int32_t visitPackedCellWhole(const cGridCollision& grid, int32_t column, int32_t row, CellVisitor& visitor);
    // The visitor the queries take for this grid's storage form.
    Visitor chooseVisitor(bool untilHit) const;

    cGridCollision() = default;
    ~cGridCollision() override;
    cGridCollision(const cGridCollision&) = delete;
    cGridCollision& operator=(const cGridCollision&) = delete;

    // Releases, then sets bounds, counts and item kind; a grid that is not
    // compiled gets empty build lists (none for ITEM_NONE). False (grid
    // left released) for counts of 0 or above kMaxCells, or when the lists
    // cannot be allocated.
    bool setup(const KxAABB& bounds, uint32_t nx, uint32_t nz, uint8_t itemKind);
    // Appends to a build list, growing it by 2 items; false when the
    // storage cannot be had (list unchanged).
    bool appendItem32(CellList& list, uint32_t item);
    bool appendItem16(CellList& list, uint16_t item);
    void* allocate(std::size_t size);
    void release();

    // The stream form; with a block the compiled table and items are carved
    // from it (storage external). False on a wrong magic or version, counts
    // of 0 or above kMaxCells, an unknown item kind, truncation, or cells
    // whose items leave the item array.
    bool read(KxStreamReader& reader, cLoadBlock* block);
    // The stream form read gives back.
    void write(KxStreamWriter& writer) const;
    // Whether every item number is below limit.
    bool itemsBelow(uint32_t limit) const;

    uint32_t query(const KxGeometry* shape, cLeafQueryContext* context, cLeafQueryContext::CellCallback callback,
                   void* argument, int32_t slot);
    uint32_t queryItems(const KxGeometry* shape, cLeafQueryContext* context, cLeafQueryContext::Callback callback,
                        void* argument, int32_t slot);
    uint32_t queryFirst(const KxGeometry* shape, cLeafQueryContext* context, cLeafQueryContext::Callback callback,
                        void* argument, int32_t slot);

    // Compiled 32-bit grids only: the items of the cell under the point.
    bool getCellItems(const KxVector3& point, const uint32_t** items, uint32_t* count) const;
    // The compiled cell of (x, z), null outside the grid or when not compiled.
    const CompiledCell* getCell(int32_t x, int32_t z) const;
    // Item i of a compiled cell; kNoCell for a null cell or an i beyond it,
    // 0 for ITEM_NONE.
    uint32_t getCellItem(const CompiledCell* cell, uint32_t i) const;
    // Item i of cell (x, z) in either storage form; kNoCell outside the
    // grid or beyond the cell's items, 0 for ITEM_NONE.
    uint32_t getItem(int32_t x, int32_t z, uint32_t i) const;
    // Cell number x + z * nx, kNoCell outside.
    uint32_t getCellIndex(int32_t x, int32_t z) const;

    uint16_t getNx() const { return mNx; }
    uint16_t getNz() const { return mNz; }
    const KxAABB& getBounds() const { return mBounds; }
    const KxVector3& getCellSize() const { return mCellSize; }
    const KxVector3& getOrigin() const { return mOrigin; }
    // 1 / the cell size on x and z (y unused).
    const KxVector3& getInvCellSize() const { return mInvCellSize; }
    bool isCompiled() const { return mbCompiled; }
    // Entries of a compiled grid's item array.
    uint32_t getItemNum() const { return mItemNum; }
    uint8_t getItemKind() const { return mItemKind; }
    uint32_t getStamp(int32_t slot, int32_t depth) const { return mStamps[slot][depth]; }
    uint8_t getDepth(int32_t slot) const { return mDepth[slot]; }
    CellList* getBuildList(int32_t x, int32_t z);
    const CellList* getCellList(int32_t x, int32_t z) const;
    // The item array of a compiled grid (16- or 32-bit by the item kind).
    const void* getPackedItems() const { return mpItems; }

private:
    // Returns the cell range of a box; false when it misses the bounds.
    bool getCellRange(const KxAABB& box, int32_t* x0, int32_t* z0, int32_t* x1, int32_t* z1) const;
    uint32_t run(const KxGeometry* shape, CellVisitor& visit, int32_t slot);
    // The chosen visitor on cell (x, z).
    uint32_t visitOne(CellVisitor& visit, int32_t x, int32_t z) const;
    uint32_t visitRect(CellVisitor& visit, int32_t x0, int32_t z0, int32_t x1, int32_t z1) const;
    uint32_t walkSegment(CellVisitor& visit, KxVector3 p0, KxVector3 p1) const;
    uint32_t walkMajorAxis(CellVisitor& visit, const float* a, const float* b, const int32_t* from, const int32_t* to,
                           int major) const;
    bool clipSegment(float x0, float z0, float x1, float z1, float* outX, float* outZ) const;
    int32_t cellOf(float relative, int axis) const;

    uint32_t mMagic = 0;
    uint32_t mVersion = 0;
    bool mbExternal = false;
    KxAABB mBounds{};
    KxVector3 mCellSize{1, 1, 1};
    KxVector3 mInvCellSize{1, 1, 1};
    KxVector3 mOrigin{1, 1, 1};
    CellList* mpLists = nullptr;
    uint16_t mNx = 0;
    uint16_t mNz = 0;
    uint32_t mStamps[kSlotNum][kDepthNum] = {};
    uint8_t mDepth[kSlotNum] = {};
    uint8_t mItemKind = ITEM_32;
    bool mbCompiled = false;
    CompiledCell* mpCells = nullptr;
    uint32_t mItemNum = 0;
    void* mpItems = nullptr;
};
