#pragma once
#include <cstdint>

#include "engine/ai/path/ai_graph.h"
#include "engine/ai/path/ai_open_field_layout.h"
#include "engine/ai/path/ai_sv_way_path_finding.h"
#include "engine/ai/system/ai_service.h"
#include "engine/collision/grid_collision.h"
#include "engine/core/base/string.h"

class rArchive;
class rAIWayPoint;
class uCoord;

// A large open world cut into a field of blocks, each with its own
// way-point data: keeps a W x W window of blocks loaded around a centre
// unit, one way-point service per window cell, with the boundary way points
// of neighbouring cells linked so that one search crosses block borders.
// When the centre walks into a neighbouring block the blocks entering the
// window are requested from the load thread and the window shifts once all
// have arrived; a jump empties the window and the next step loads it anew.
// The owner sets the window, layout, grid, folder and centre unit.
class cAISvOpenField : public cAIService {
    KX_DTI_DECLARE(cAISvOpenField)

public:
    // One window cell.
    struct Cell {
        uint16_t mBlock = 0;
        uint16_t mNumberOfLink = 0;
        cAIGraph::Link* mpLink = nullptr;
        cAISvWayPathFinding* mpService = nullptr;
    };

    // Neighbour directions: 3 x 3 around a cell, 4 the cell itself.
    enum Direction : uint32_t {
        DIR_UP_LEFT = 0,
        DIR_UP = 1,
        DIR_UP_RIGHT = 2,
        DIR_LEFT = 3,
        DIR_SELF = 4,
        DIR_RIGHT = 5,
        DIR_DOWN_LEFT = 6,
        DIR_DOWN = 7,
        DIR_DOWN_RIGHT = 8,
    };

    static constexpr uint32_t kMaxCells = 255;
    static constexpr uint32_t kMaxName = 127;
    // An outer link word: node index, then the direction code.
    static constexpr uint32_t kOuterNodeMask = 0xFFFF;
    static constexpr uint32_t kOuterDirectionShift = 16;
    static constexpr uint32_t kOuterDirectionMask = 0xFF;
    // A graph's index: window cell, then block number.
    static constexpr uint32_t kGraphBlockShift = 8;
    static constexpr uint32_t kGraphCellMask = 0xFF;

    cAISvOpenField();
    ~cAISvOpenField() override;
    cAISvOpenField(const cAISvOpenField&) = delete;
    cAISvOpenField& operator=(const cAISvOpenField&) = delete;

    void registerProperties(KxPropertyList* list) override;
    void update() override;
    // Adds delta to the accumulated origin shifts; origin is not used.
    void moveWorldOffset(const KxVector3* delta, const KxVector3* origin) override;

    // The owner's set-up: a window of width x width cells (odd, at most 255
    // cells) with a service each and fresh link records; false (no window)
    // otherwise.
    bool setWindow(uint32_t width);
    // Holds layout (a reference; the previous one is released).
    void setLayout(rAIOpenFieldLayout* layout);

    // Clears every cell and gives each cell link records for its place.
    void setDivision(uint32_t division);
    uint32_t getDivision() { return mDivision; }
    // The nearest node over the built cells (only those whose bounds hold
    // position with inBounds); null for none.
    cAIGraph::Node* findNode(const KxVector3* position, uint32_t flag, bool inBounds);
    // The union of the built cells' tree bounds; empty (min above max)
    // without one.
    KxGeomAABB* getBounds(KxGeomAABB* out) const;
    bool hasBlock(int32_t block) const;
    uint32_t clampCenter(uint32_t block) const;
    // The neighbouring cell in direction; -1 outside the window.
    int32_t getNeighbour(uint32_t cell, uint32_t direction) const;
    // The file names of a block (at most kMaxName characters); false
    // without a layout.
    bool makeWayName(uint32_t block, KxString* out) const;
    bool makeArchiveName(uint32_t block, KxString* out) const;
    void linkAll();
    void unlinkAll();
    void reset();
    // The cell of a graph index, and its block.
    static uint32_t cellOfGraph(uint32_t graphIndex) { return graphIndex & kGraphCellMask; }
    static uint32_t blockOfGraph(uint32_t graphIndex) { return graphIndex >> kGraphBlockShift; }

    uint32_t mDivision = 50;
    Cell* mpCell = nullptr;
    cAISvWayPathFinding* mpWayPathFinding = nullptr;
    rAIOpenFieldLayout* mpLayout = nullptr;
    cGridCollision mGrid;
    uCoord* mpCenterUnit = nullptr;
    int32_t mCenterBlock = -1;
    uint32_t mTotalNumberOfNode = 0;
    bool mLinked = false;
    bool mUseArchive = false;
    bool mAbsolutePos = false;
    bool mShiftPending = false;
    bool mLimitRange = false;
    uint32_t mResetCount = 0;
    int32_t mPendingBlock = 0;
    uint32_t mPendingDirection = 0;
    uint8_t mNumberOfRequest = 0;
    rAIWayPoint** mpRequestWay = nullptr;
    rArchive** mpRequestArchive = nullptr;
    KxString mArchiveFolder;
    uint32_t mWindowWidth = 0;
    uint32_t mNumberOfCell = 0;
    uint32_t mWindowHalf = 0;
    int32_t mRange = 1;
    int32_t mRangeColumn = 0;
    int32_t mRangeRow = 0;
    KxVector3 mOriginOffset{};

private:
    void freeWindow();
    // The block of cell i in a window centred on block center.
    int64_t blockAt(int64_t center, uint32_t cell) const;
    // The direction code of a centre step; -1 for a jump.
    int32_t directionOf(int64_t step) const;
    bool inRange(int64_t column, int64_t row) const;
    // The cells of the leading edge of a shift, in request order.
    uint32_t leadingEdge(uint32_t direction, uint32_t* outCells) const;
    // Asks the resource system for a block (flags: load now or queue).
    cResource* loadBlock(uint32_t block, uint32_t flags) const;
    // The way-point data of a loaded block resource; null without.
    rAIWayPoint* wayOf(cResource* resource) const;
    void loadWindow(uint32_t center);
    void request(uint32_t center, uint32_t direction);
    // Request slots in use.
    uint32_t requestCount() const;
    bool requestsDone() const;
    void releaseRequests();
    void shift(uint32_t direction);
    // The graph node i of a cell's service; null without.
    cAIGraph::Node* cellNode(int32_t cell, uint32_t i) const;
    // Visits the outer links of every built cell: (cell, record, node, target).
    template <class Visit>
    void forOuterLinks(Visit&& visit);
};
