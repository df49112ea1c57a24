#pragma once
#include <cstdint>

#include "engine/core/object/object.h"
#include "engine/math/vector.h"

class cDraw;

// The per-frame object: every character, model, light, camera, effect and
// service that lives a while and acts each frame. A unit sits in at most one
// move line of the unit system (sUnit), which owns it, moves it, draws it
// and deletes it; its life ends only through kill. The flag word packs the
// life-cycle state, the line number, the move and draw switches and the
// view mask.
class cUnit : public KxObject {
    KX_DTI_DECLARE(cUnit)

public:
    // Life-cycle states (flag bits 0-2).
    enum State : uint32_t {
        STATE_NONE = 0,
        STATE_INIT = 1,
        STATE_ACTIVE = 2,
        STATE_DYING = 3,
        STATE_DELETE = 4,
    };

    // Flag word layout.
    static constexpr uint32_t kStateMask = 0x7;
    static constexpr uint32_t kLineShift = 3;
    static constexpr uint32_t kLineMask = 0x7F << kLineShift;
    static constexpr uint32_t kNoLine = 127;
    static constexpr uint32_t FLAG_MOVE = 1u << 10;
    static constexpr uint32_t FLAG_DRAW = 1u << 11;
    static constexpr uint32_t FLAG_FIX = 1u << 13;
    static constexpr uint32_t FLAG_SHOWN = 1u << 14;
    static constexpr uint32_t kViewShift = 16;
    static constexpr uint32_t kViewMask = 0x3FFu << kViewShift;
    static constexpr uint32_t kViewCount = 10;

    cUnit();
    ~cUnit() override;

    // Active: state 1 or 2.
    bool isValid() override { return isActive(); }
    void registerProperties(KxPropertyList* list) override;

    // Runs once, in the pass in which the unit leaves state 1.
    virtual void init();
    // The group mask used when the unit joins a line without one.
    virtual uint64_t getUnitGroup();
    // System-group bits always added to the group mask on joining a line.
    virtual uint64_t getSystemGroup();
    // The per-frame step of the move pass.
    virtual void move();
    // The third per-frame pass.
    virtual void lateUpdate();
    // The second per-frame pass.
    virtual void postMove();
    // Records the unit's draw commands into list.
    virtual void draw(cDraw* list);
    // Fills a world position and answers true when the unit has one.
    virtual bool getCenter(KxVector4* outCenter);
    virtual const char* getName();
    // Moves the unit by offset; the second word is read by no engine unit.
    virtual void shiftOrigin(const KxVector3& offset, uint32_t origin);
    // Unless Fix is on, a unit in state 1 or 2 goes to state 3 (dying); the
    // unit system deletes it two move passes later.
    virtual void kill();
    // The scene system's category (0-9) and sub-order (0-255).
    virtual void getSceneOrder(uint32_t* outCategory, uint32_t* outOrder);

    bool isActive() const { return getState() == STATE_ACTIVE || getState() == STATE_INIT; }

    uint32_t getState() const { return mFlags & kStateMask; }
    void setState(uint32_t state) { mFlags = (mFlags & ~kStateMask) | (state & kStateMask); }
    uint32_t getMoveLine() const { return (mFlags & kLineMask) >> kLineShift; }
    // Rewrites the bits only; linking is the unit system's.
    void setMoveLine(uint32_t line) { mFlags = (mFlags & ~kLineMask) | ((line << kLineShift) & kLineMask); }
    bool hasFlag(uint32_t bit) const { return (mFlags & bit) != 0; }
    void setFlag(uint32_t bit, bool on) { mFlags = on ? (mFlags | bit) : (mFlags & ~bit); }
    uint32_t getFlags() const { return mFlags; }
    // The Move property: active with bit 10 on.
    bool getMove() const { return getState() == STATE_ACTIVE && hasFlag(FLAG_MOVE); }
    void setMove(bool on) { setFlag(FLAG_MOVE, on); }
    bool getDraw() const { return hasFlag(FLAG_DRAW); }
    void setDraw(bool on) { setFlag(FLAG_DRAW, on); }
    bool getFix() const { return hasFlag(FLAG_FIX); }
    void setFix(bool on) { setFlag(FLAG_FIX, on); }
    bool getShown() const { return hasFlag(FLAG_SHOWN); }
    void setShown(bool on) { setFlag(FLAG_SHOWN, on); }
    uint32_t getDrawView() const { return (mFlags & kViewMask) >> kViewShift; }
    void setDrawView(uint32_t views) { mFlags = (mFlags & ~kViewMask) | ((views << kViewShift) & kViewMask); }
    uint32_t getDrawMode() const { return mDrawMode; }
    void setDrawMode(uint32_t mode) { mDrawMode = mode; }

    cUnit* getNext() const { return mpNext; }
    cUnit* getPrev() const { return mpPrev; }

    uint32_t mRno = 0;
    uint32_t mUnitParam = 0;

protected:
    uint32_t mFlags;
    uint32_t mDrawMode = 0;

private:
    friend class sUnit;

    uint32_t getStateValue() const { return getState(); }
    void setStateValue(uint32_t state) { setState(state); }
    uint32_t getMoveLineValue() const { return getMoveLine(); }
    void setMoveLineValue(uint32_t line) { setMoveLine(line); }

    cUnit* mpNext = nullptr;
    cUnit* mpPrev = nullptr;

public:
    // This frame's delta time in frames of 1/60 s, set before every move.
    float mDeltaTime = 1.0f;
    // Bit i: member of unit group i.
    uint64_t mUnitGroup = 0;
};
