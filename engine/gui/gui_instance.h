#pragma once
#include <cstdint>

#include "engine/core/object/object.h"
#include "engine/math/matrix44.h"
#include "engine/math/primitives.h"

class KxPropertyList;
class rGUI;
class uGUI;
namespace nGUI {
class Draw;
}

// A node of a GUI unit's instance tree: id, draw order, flags, world
// matrix, tree links and the instance record's value entries. A parent owns
// its children; the unit owns the root.
class cGUIInstance : public KxObject {
    KX_DTI_DECLARE(cGUIInstance)

public:
    enum Flag : uint32_t {
        FLAG_VISIBLE = 1u << 0,
        FLAG_PLAY = 1u << 1,
        FLAG_MOUSE_REACTION = 1u << 2,
        FLAG_EXECUTE = 1u << 3,
        FLAG_HAS_UPDATE = 1u << 4,
        FLAG_TRANSFORM_CHANGED = 1u << 16,
        FLAG_MOVED = 1u << 17,
        FLAG_CHILDREN_UNSORTED = 1u << 18,
        FLAG_VISITED = 1u << 20,
        FLAG_3D = 1u << 21,
        FLAG_RUNTIME = 1u << 22,
        FLAG_PARENT_CHANGED = 1u << 23,
    };
    static constexpr uint32_t kDefaultFlags = 0x50003;
    static constexpr uint16_t kMaxPriority = 0xFFFF;

    cGUIInstance() = default;
    // Deletes the children first.
    ~cGUIInstance() override;

    void registerProperties(KxPropertyList* list) override;

    // Properties that action kind 0 may set; none for the engine's kinds.
    virtual void registerActionProperties(KxPropertyList*) {}
    // Events the flow program's action kind 1 may call.
    virtual void registerEvents(KxPropertyList*) {}
    // Marks the transform changed, the parent's children unsorted and
    // applies the instance record's value entries.
    virtual void initialize();
    virtual void release() {}
    virtual bool isEnd() { return true; }
    virtual void update(float frames) = 0;
    virtual void drawBegin(nGUI::Draw*) {}
    virtual void draw(nGUI::Draw* context) = 0;
    virtual void drawEnd(nGUI::Draw*) {}
    virtual void calcMatrix(const KxMatrix44& parent) = 0;
    virtual bool hitTest(float, float, float) { return false; }
    virtual void reset() {}
    // A zero-size box at the world translation.
    virtual KxAABB getBounds() const;
    virtual bool isParentChanged() const { return (mFlags & FLAG_PARENT_CHANGED) != 0; }
    // The record's extra data and the bytes readable from it.
    virtual void setExtraData(const uint8_t*, uint32_t) {}
    virtual void copyClassData(cGUIInstance*) {}

    // Sets the child's parent and appends it; the children need sorting.
    void addChild(cGUIInstance* child);
    // Unlinks the child, keeping the order of the others; false when it is
    // not a child of this instance.
    bool removeChild(cGUIInstance* child);
    cGUIInstance* findInstance(uint32_t id);
    cGUIInstance* findByOriginId(uint32_t id);
    void setVisible(bool on);
    // Execute: switching off resets the instance and every descendant.
    void setStateBit3(bool on);
    void setPriority(uint32_t priority);

    // The walks, started at the root.
    void updateTree(float frames);
    void calcTreeMatrices(const KxMatrix44& matrix);
    void drawTree(nGUI::Draw* context);
    // Stable ascending sort of the children by priority.
    void sortChildren();
    // The billboard of mode 1 or 2 against view's axis rows; without a view
    // the owner's world matrix. False (out untouched) for another mode.
    bool getBillboardMatrix(uint32_t mode, const KxMatrix44* view, KxMatrix44* out) const;

    uint32_t getId() const { return mId; }
    void setId(uint32_t id) { mId = id; }
    uint32_t getOriginId() const { return mOriginId; }
    void setOriginId(uint32_t id) { mOriginId = id; }
    uint32_t getPriority() const { return mPriority; }
    uint32_t getFlags() const { return mFlags; }
    void setFlags(uint32_t bits) { mFlags |= bits; }
    void clearFlags(uint32_t bits) { mFlags &= ~bits; }
    bool isVisible() const { return (mFlags & FLAG_VISIBLE) != 0; }
    bool isRunning() const { return (mFlags & FLAG_EXECUTE) != 0; }
    uint16_t getViewMask() const { return mViewMask; }
    void setViewMask(uint16_t mask) { mViewMask = mask; }
    const KxMatrix44& getWorldMatrix() const { return mWorld; }

    cGUIInstance* getFirstChild() const { return mpChild; }
    cGUIInstance* getNextSibling() const { return mpNext; }
    cGUIInstance* getParent() const { return mpParent; }
    void setFirstChild(cGUIInstance* child) { mpChild = child; }
    void setNextSibling(cGUIInstance* next) { mpNext = next; }
    void setParent(cGUIInstance* parent) { mpParent = parent; }
    uGUI* getOwner() const { return mpOwner; }
    void setOwner(uGUI* owner) { mpOwner = owner; }
    rGUI* getLayout() const { return mpLayout; }
    void setLayout(rGUI* layout) { mpLayout = layout; }
    // The instance record's value entries: count and first index.
    void setValues(uint16_t count, uint32_t first)
    {
        mValueNum = count;
        mFirstValue = first;
    }
    uint16_t getValueNum() const { return mValueNum; }

protected:
    void setFlag(uint32_t bit, bool on) { mFlags = on ? (mFlags | bit) : (mFlags & ~bit); }
    // Calls reset on this instance and every descendant, depth first.
    void resetTree();

    uint32_t mId = 0xFFFFFFFF;
    uint32_t mPriority = 0;
    KxMatrix44 mWorld;
    uint32_t mOriginId = 0xFFFFFFFF;
    uint32_t mFlags = kDefaultFlags;
    uint16_t mViewMask = 15;
    uint16_t mValueNum = 0;
    uint32_t mFirstValue = 0;
    cGUIInstance* mpChild = nullptr;
    cGUIInstance* mpNext = nullptr;
    cGUIInstance* mpParent = nullptr;
    uGUI* mpOwner = nullptr;
    rGUI* mpLayout = nullptr;

private:
    bool getPlay() const { return (mFlags & FLAG_PLAY) != 0; }
    void setPlay(bool on) { setFlag(FLAG_PLAY, on); }
    bool getMouseReaction() const { return (mFlags & FLAG_MOUSE_REACTION) != 0; }
    void setMouseReaction(bool on) { setFlag(FLAG_MOUSE_REACTION, on); }
    uint32_t getPriorityValue() const { return mPriority; }
};
