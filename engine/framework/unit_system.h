#pragma once
#include <cstdint>

#include "engine/core/base/array.h"
#include "engine/core/base/string.h"
#include "engine/framework/system.h"
#include "engine/framework/unit.h"

class cDraw;

// What the unit draw needs of the renderer's draw lists and primitive
// system. The render library sits above this one, so it registers these
// functions when it is linked in; without them the unit draw draws nothing.
struct UnitDrawInterface {
    // The list's view number, layer mask, filter mask and filter value.
    struct Filter {
        uint32_t mView;
        uint16_t mLayerMask;
        uint16_t mFilterMask;
        uint16_t mFilterValue;
    };
    Filter (*getFilter)(const cDraw* list);
    cDraw* (*createList)();
    void (*destroyList)(cDraw* list);
    // cDraw::splitLists and cDraw::appendLists of the main list.
    void (*splitLists)(cDraw* main, cDraw* const* workers, uint32_t count);
    void (*appendLists)(cDraw* main, cDraw* const* workers, uint32_t count);
    // The primitive system's unit-draw start and end, when it exists.
    void (*beginUnitDraw)(cDraw* main, cDraw* const* workers, uint32_t count, uint32_t flag);
    void (*endUnitDraw)(cDraw* main, cDraw* const* workers, uint32_t count);
};

// The base models' draw-command cache work, registered by the model library
// together with the base-model class.
struct UnitModelInterface {
    const KxDTI* mpBaseModelClass;
    void (*releaseMaterials)(cUnit* model);
    void (*updateDrawCommandCache)(cUnit* model);
};

// The system that owns every unit. Units live in up to 64 move lines,
// doubly linked lists in moving and drawing order, and belong to any of 64
// unit groups that two masks switch off for moving or drawing. Once a frame
// the move pass, later the second and third passes, run the lines in order;
// a parallel line runs its units' per-frame calls as jobs. The unit draw
// records every drawable unit into a draw list, spread over per-thread
// lists. The game's main system creates the one instance.
class sUnit : public cSystem {
    KX_DTI_DECLARE(sUnit)

public:
    static constexpr uint32_t kMaxLines = 64;
    static constexpr uint32_t kMaxGroups = 64;
    static constexpr uint32_t kDrawListCount = 16;
    // Group 5 holds the base models.
    static constexpr uint32_t kBaseModelGroup = 5;

    // One move line.
    class MoveLine : public KxObject {
        KX_DTI_DECLARE(MoveLine)

    public:
        enum : uint32_t { FLAG_PARALLEL = 1, FLAG_PAUSE = 2, FLAG_DRAW = 4 };
        static constexpr uint32_t kNumberShift = 3;
        static constexpr uint32_t kNumberMask = 0x7F << kNumberShift;

        void registerProperties(KxPropertyList* list) override;

        bool getParallel() const { return (mFlags & FLAG_PARALLEL) != 0; }
        void setParallel(bool on) { setFlag(FLAG_PARALLEL, on); }
        bool getPause() const { return (mFlags & FLAG_PAUSE) != 0; }
        void setPause(bool on) { setFlag(FLAG_PAUSE, on); }
        bool getDraw() const { return (mFlags & FLAG_DRAW) != 0; }
        void setDraw(bool on) { setFlag(FLAG_DRAW, on); }
        // The line's own number; 127 = not numbered.
        uint32_t getNumber() const { return (mFlags & kNumberMask) >> kNumberShift; }
        void setNumber(uint32_t n) { mFlags = (mFlags & ~kNumberMask) | ((n << kNumberShift) & kNumberMask); }
        uint32_t getUnitNum() const;
        // The n-th unit from the head, or null.
        KxObject* getUnitAt(uint32_t n) const;
        // Appends a unit at the tail of the line its number names (nothing
        // while it is 127); the index is ignored.
        void appendUnit(KxObject* unit, uint32_t index);

        cUnit* getHead() const { return mpHead; }
        cUnit* getTail() const { return mpTail; }

        const char* mName = nullptr;
        float mDeltaTime = 1.0f;

    private:
        friend class sUnit;
        void setFlag(uint32_t bit, bool on) { mFlags = on ? (mFlags | bit) : (mFlags & ~bit); }

        uint32_t mFlags = FLAG_PARALLEL | FLAG_DRAW | (127u << kNumberShift);
        cUnit* mpHead = nullptr;
        cUnit* mpTail = nullptr;
    };

    // One unit group: its name and its members (not owned).
    class UnitGroup : public KxObject {
        KX_DTI_DECLARE(UnitGroup)

    public:
        UnitGroup();
        KxString mName;
        KxArray mMembers;
    };

    // The engine's own factory builds 32 lines and 64 groups.
    explicit sUnit(uint32_t lineCount = 32, uint32_t groupCount = 64);
    ~sUnit() override;

    void registerProperties(KxPropertyList* list) override;
    // Deletes every unit of the counted lines, without killing it first.
    void reset() override { clear(); }
    // The move pass over all lines.
    void move() override;
    void shiftOrigin(const KxVector3& offset, const KxVector3& origin) override;

    virtual void moveLine(uint32_t line);
    // The third pass.
    virtual void moveLineWithPost(uint32_t line);
    virtual void moveAllWithPost();
    // The second pass.
    virtual void moveLineVariant(uint32_t line);
    virtual void moveAllVariant();
    virtual void notifyLine(const KxVector3& offset, uint32_t line, uint32_t origin);
    virtual const char* getLineName(int32_t line);
    // Draws every drawable unit of the lines with mDraw into list.
    virtual void draw(cDraw* list);
    virtual const char* getGroupName(uint32_t group);
    // mUnitGroup := the unit's getUnitGroup.
    virtual void updateUnitGroups(cUnit* unit);

    void clear();
    void notifyAll(const KxVector3& offset, uint32_t origin);

    // Link a unit that is in no line at the tail or head of line (below
    // 64), joining the groups of mask (0: the unit's own). False for no
    // unit, a linked unit or a line out of range.
    bool addBottom(uint32_t line, cUnit* unit, uint64_t groupMask);
    bool addTop(uint32_t line, cUnit* unit, uint64_t groupMask);
    bool addBottomWithGroups(uint32_t line, cUnit* unit, cUnit* reference);
    // Unlinks the unit and takes it out of its groups; false when it is in
    // no line.
    bool removeUnit(cUnit* unit);
    void addToGroups(cUnit* unit, uint64_t groupMask);
    void removeFromGroups(cUnit* unit);
    uint32_t getUnitNum(uint32_t line);
    bool containsUnit(cUnit* unit);
    bool isUnitDrawn(cUnit* unit);
    bool isDrawGroupEnabled(cUnit* unit) const;
    bool isMoveGroupEnabled(cUnit* unit) const;

    // The base models' draw-command cache.
    void flushDrawCommandCache();
    void updateDrawCommandCache();
    void rebuildDrawCommandCache();

    uint32_t getLineCount() const { return mLineCount; }
    uint32_t getGroupCount() const { return mGroupCount; }
    MoveLine& getLine(uint32_t line) { return mMoveLine[line]; }
    UnitGroup& getGroup(uint32_t group) { return mGroups[group]; }
    uint64_t mMoveGroupMask = ~0ull;
    uint64_t mDrawGroupMask = ~0ull;
    // The requested state of the draw-command cache.
    bool mDrawCommandCacheEnable = true;
    bool isDrawCommandCacheOn() const { return mbCacheOn; }
    cDraw* getDrawList(uint32_t i) const { return i < kDrawListCount ? mpDrawLists[i] : nullptr; }

    // Registered by the render and model libraries at start-up.
    static void setDrawInterface(const UnitDrawInterface* table);
    static void setModelInterface(const UnitModelInterface* table);

    static sUnit* mpInstance;

private:
    enum class Pass { MOVE, VARIANT, POST };

    bool isFramePaused() const;
    void runPass(uint32_t line, Pass pass);
    void runAll(Pass pass);
    bool link(uint32_t line, cUnit* unit, uint64_t groupMask, bool atTail);
    void unlinkLocked(cUnit* unit);
    void removeFromGroupsLocked(cUnit* unit);
    bool qualifiesForDraw(cUnit* unit, const UnitDrawInterface::Filter& filter) const;
    // Job body of the cache rebuild.
    void updateModelJob(cUnit* model);

    MoveLine mMoveLine[kMaxLines];
    uint32_t mLineCount;
    UnitGroup mGroups[kMaxGroups];
    uint32_t mGroupCount;
    cDraw* mpDrawLists[kDrawListCount] = {};
    bool mbCacheOn = true;
    // The unit a running pass will handle next: nobody may remove it.
    cUnit* mpPassNext = nullptr;
};
