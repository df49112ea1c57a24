#pragma once
#include <cstdint>

#include "engine/core/property/property.h"
#include "engine/gui/gui_anim_key.h"
#include "engine/gui/gui_layout.h"
#include "engine/math/matrix44.h"
#include "engine/math/primitives.h"

class cGUIObjRoot;
class uGUI;
namespace nGUI {
class Draw;
}

// A node of a layout object tree: identity, tree links, flags, the frame it
// plays with its loop settings, the draw order among siblings and the world
// matrix. Trees are built from a layout's animation records and owned by
// their cGUIObjRoot; deleting an object deletes its children first.
class cGUIObject : public KxObject {
    KX_DTI_DECLARE(cGUIObject)

public:
    enum Flag : uint32_t {
        FLAG_VISIBLE = 1u << 0,
        FLAG_LOOP = 1u << 2,
        FLAG_FIX_FRAME = 1u << 3,
        FLAG_HAS_UPDATE = 1u << 4,
        FLAG_FRAME_SET = 1u << 16,
        FLAG_TRANSFORM_CHANGED = 1u << 17,
        FLAG_MATRIX_CHANGED = 1u << 18,
        FLAG_SORT_CHILDREN = 1u << 19,
        FLAG_MATRIX_DONE = 1u << 21,
        FLAG_3D = 1u << 22,
        FLAG_ANIMATED = 1u << 23,
        FLAG_ANCESTOR_CHANGED = 1u << 24,
        FLAG_DRAWABLE = 1u << 25,
    };
    static constexpr uint32_t kDefaultFlags = 0xA0001;
    // setFrame modes.
    enum FrameMode : uint32_t { FRAME_UNLESS_FIXED = 0, FRAME_FORCE = 1 };

    // One track playing on this object (the target the track names).
    struct Binding {
        nGUI::TrackPlayback mPlayback;
        KxProperty mProperty;
        cGUIObject* mpTarget = nullptr;
    };

    cGUIObject() = default;
    ~cGUIObject() override;

    void registerProperties(KxPropertyList* list) override;

    virtual bool isDrawable() const { return false; }
    // The object's own box; the base gives its world position as an empty box.
    virtual KxAABB getBounds() const;
    virtual uint32_t getResolutionAdjust() const { return mResolutionAdjust; }
    // Marks the transform changed and the frame not started.
    virtual void reset();
    // Applies the object record's value entries; the parent re-sorts.
    virtual void applyCreationValues();
    virtual void update(float delta);
    virtual void drawBegin(nGUI::Draw*) {}
    virtual void draw(nGUI::Draw*) {}
    virtual void drawEnd(nGUI::Draw*) {}
    virtual void setMatrix(const KxMatrix44& parent);
    virtual bool hitTest(float, float) { return false; }
    // 3D layouts: a ray in the tree's frame against the object, grown by the
    // margin factor.
    virtual bool hitTestRay(const KxVector3&, const KxVector3&, float) const { return false; }
    virtual void onHide() {}
    virtual void refreshDrawState() {}
    // Stores the mode and hands it to every child.
    virtual void setResolutionAdjust(uint32_t mode);
    virtual void* allocWork(uint32_t size);
    virtual void freeWork(void* block);
    // The record's extra data and the bytes readable from it.
    virtual void setExtraData(const uint8_t*, uint32_t) {}

    // Pre-order search of this object and its descendants.
    cGUIObject* findObject(uint32_t id);
    void setVisible(bool on);
    // onHide on this object and every descendant, each before its children.
    void onHideTree();
    bool isVisible() const { return (mFlags & FLAG_VISIBLE) != 0; }
    void setFrame(float frame, uint32_t mode);
    float getFrame() const { return mFrame; }
    // Stores the frame without evaluating anything (the root's update).
    void storeFrame(float frame) { mFrame = frame; }
    // Children, or with all every descendant.
    uint32_t countChildren(bool all) const;
    // The own box grown by the boxes of the visible children, recursively;
    // a child box equal to the zero box adds nothing.
    KxAABB getTreeBounds() const;

    uint32_t getId() const { return mId; }
    void setId(uint32_t id) { mId = id; }
    uint32_t getFlags() const { return mFlags; }
    void setFlags(uint32_t bits) { mFlags |= bits; }
    void clearFlags(uint32_t bits) { mFlags &= ~bits; }
    uint16_t getPriority() const { return mPriority; }
    void setPriority(uint32_t priority);
    bool getLoop() const { return (mFlags & FLAG_LOOP) != 0; }
    void setLoop(bool on) { setFlag(FLAG_LOOP, on); }
    bool getFixFrame() const { return (mFlags & FLAG_FIX_FRAME) != 0; }
    void setFixFrame(bool on) { setFlag(FLAG_FIX_FRAME, on); }
    uint32_t getLoopStartFrame() const { return mLoopStartFrame; }
    void setLoopStartFrame(uint32_t frame) { mLoopStartFrame = uint16_t(frame); }
    uint16_t getLoopEndFrame() const { return mLoopEndFrame; }
    void setLoopEndFrame(uint16_t frame) { mLoopEndFrame = frame; }
    const KxMatrix44& getWorldMatrix() const { return mWorld; }

    cGUIObject* getFirstChild() const { return mpChild; }
    cGUIObject* getNextSibling() const { return mpNext; }
    cGUIObject* getParent() const { return mpParent; }
    // Link objects; the linked object takes the parent of its new place.
    void setFirstChild(cGUIObject* child);
    void setNextSibling(cGUIObject* next);
    // The object at the top of this object's tree.
    cGUIObject* getTop();

    uGUI* getOwner() const { return mpOwner; }
    void setOwner(uGUI* owner) { mpOwner = owner; }
    rGUI* getLayout() const { return mpLayout; }
    void setLayout(rGUI* layout) { mpLayout = layout; }
    const rGUI::Object* getRecord() const { return mpRecord; }
    // The record and this object's slice of its root's binding storage.
    void setBindings(const rGUI::Object* record, Binding* bindings);
    Binding* getBindings() const { return mpBindings; }
    uint32_t getBindingNum() const { return mBindingNum; }
    void setBindingNum(uint32_t n) { mBindingNum = uint8_t(n); }
    // Binds slot to a track and evaluates it at frame 0.
    void bindTrack(uint32_t slot, const rGUI::Track& track);
    // Sets a value entry on the property of this object it names.
    void applyValueEntry(const rGUI::Value& value);

    // Re-sorts the children by priority, keeping the order of equals.
    void sortChildren();

protected:
    void setFlag(uint32_t bit, bool on) { mFlags = on ? (mFlags | bit) : (mFlags & ~bit); }
    // The root of the tree this object lives in, when it is one.
    cGUIObjRoot* getRoot();
    void markDrawListDirty();

    KxMatrix44 mWorld = KxMatrix44::IDENTITY;
    uint32_t mId = 0xFFFFFFFF;
    uint32_t mFlags = kDefaultFlags;
    float mFrame = -1.0f;
    uint16_t mLoopEndFrame = 0;
    uint16_t mLoopStartFrame = 0;
    uint16_t mPriority = 0;
    uint8_t mResolutionAdjust = 1;
    uint8_t mBindingNum = 0;
    Binding* mpBindings = nullptr;
    cGUIObject* mpChild = nullptr;
    cGUIObject* mpNext = nullptr;
    cGUIObject* mpParent = nullptr;
    uGUI* mpOwner = nullptr;
    rGUI* mpLayout = nullptr;
    const rGUI::Object* mpRecord = nullptr;

private:
    bool getVisibleValue() const { return isVisible(); }
    void setVisibleValue(bool on) { setVisible(on); }
    uint32_t getPriorityValue() const { return mPriority; }
};
