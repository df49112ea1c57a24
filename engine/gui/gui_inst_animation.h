#pragma once
#include <cstdint>

#include "engine/gui/gui_inst_null.h"

class cGUIObjRoot;
class cGUIObject;
class rGUI;
class uGUI;

// An instance that shows one animation record of a layout (a layout object
// tree with its sequences) and plays it by time.
class cGUIInstAnimation : public cGUIInstNull {
    KX_DTI_DECLARE(cGUIInstAnimation)

public:
    static constexpr uint32_t kNoId = 0xFFFFFFFF;
    static constexpr float kFrameLimit = 65535.0f;
    // Settings bits.
    static constexpr uint32_t MASK_SHIFT = 0;
    static constexpr uint32_t BILLBOARD_SHIFT = 4;
    static constexpr uint32_t FOUNDATION = 1u << 8;

    cGUIInstAnimation() { mFlags |= FLAG_HAS_UPDATE; }
    ~cGUIInstAnimation() override;

    // The tree of the animation record with the id, owned by unit, or null:
    // no such record, a link leaving the record's objects, a cycle, an
    // object reached twice or not at all, or a failed allocation.
    static cGUIObjRoot* buildTree(uGUI* unit, rGUI* layout, uint32_t animationId);

    void registerProperties(KxPropertyList* list) override;
    void registerEvents(KxPropertyList* list) override;
    void initialize() override;
    void release() override;
    bool isEnd() override;
    void update(float frames) override;
    // 3D with Foundation: a stencil mask of kind 1 (unless the unit's own
    // reference is in force), then the colour begin; 2D with a Mask: that
    // mask instead of the colour begin.
    void drawBegin(nGUI::Draw* context) override;
    // The tree, in 3D with the billboard or the unit's world matrix and a
    // depth sort key; then the stencil or the mask step.
    void draw(nGUI::Draw* context) override;
    void drawEnd(nGUI::Draw* context) override;
    void calcMatrix(const KxMatrix44& parent) override;
    void reset() override;
    KxAABB getBounds() const override;
    void setResolutionAdjust(uint32_t mode) override;
    void setInheritedResolutionAdjust(uint32_t mode) override;
    virtual void frameReset();

    // Deletes the tree and builds the one of the id from the layout the
    // resource id names (-1 the unit's own); nothing when unchanged.
    void setAnimationId(uint32_t id);
    uint32_t getAnimationId() const { return mAnimationId; }
    void setResourceId(uint32_t id);
    uint32_t getResourceId() const { return mResourceId; }
    // 1 without a tree; the current sequence's id, or -1 without one.
    uint32_t getSequenceId() const;
    void setSequenceId(uint32_t id);
    void setFrame(float frame, bool force);
    void startAt(float frame, bool force);
    float getFrame() const { return mFrame; }
    // Playing stops at this frame when it is not negative.
    void setPendingFrame(float frame) { mPendingFrame = frame; }
    float getPendingFrame() const { return mPendingFrame; }
    float getSpeed() const { return mSpeed; }
    void setSpeed(float speed) { mSpeed = speed; }
    uint32_t getSequenceLength() const;
    uint32_t getObjectNum() const;
    cGUIObjRoot* getTree() const { return mpTree; }
    uint32_t getBillboard() const { return (mAnimSettings >> BILLBOARD_SHIFT) & 0xF; }
    void setBillboard(uint32_t mode);
    // The point in the unit's frame, handed to one object of the tree.
    bool hitTest2D(cGUIObject* object, float x, float y) const;
    // The pick ray of (x, y) in view, in the tree's frame: the unit's local
    // ray for Billboard 0, the view's ray through the inverse billboard
    // matrix for 1 and 2; no hit for other modes.
    bool hitTest3D(cGUIObject* object, float x, float y, uint32_t view, float margin) const;

protected:
    // Sets the frame on the object and its descendants.
    void applyFrame(cGUIObject* object, float frame, bool force);
    void applyFrameToTree(float frame, bool force);
    void deleteTree();

    float mFrame = 0.0f;
    float mPendingFrame = -1.0f;
    uint32_t mAnimSettings = 0;
    float mSpeed = 1.0f;
    uint32_t mResourceId = kNoId;
    uint32_t mAnimationId = kNoId;
    cGUIObjRoot* mpTree = nullptr;

private:
    uint32_t getMask() const { return (mAnimSettings >> MASK_SHIFT) & 0xF; }
    void setMask(uint32_t mask) { mAnimSettings = (mAnimSettings & ~0xFu) | (mask & 0xF); }
    bool getFoundation() const { return (mAnimSettings & FOUNDATION) != 0; }
    void setFoundation(bool on) { mAnimSettings = on ? (mAnimSettings | FOUNDATION) : (mAnimSettings & ~FOUNDATION); }
    void frameResetEvent(uint32_t) { frameReset(); }
};
