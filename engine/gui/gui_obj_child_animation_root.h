#pragma once
#include <cstdint>

#include "engine/gui/gui_obj_null.h"

class cGUIObjRoot;

// Plays a second animation record of the same layout as a sub-tree of its
// own, with its own sequence and frame: the record's id comes with the
// object's extra data, and the sub-tree is updated, transformed, drawn and
// hit-tested as part of this object. Game screens drive it through the
// sequence id, the frame and isEnd.
class cGUIObjChildAnimationRoot : public cGUIObjNull {
    KX_DTI_DECLARE(cGUIObjChildAnimationRoot)

public:
    cGUIObjChildAnimationRoot();
    // Deletes the child tree (its root frees the object array).
    ~cGUIObjChildAnimationRoot() override;

    void registerProperties(KxPropertyList* list) override;
    bool isDrawable() const override { return true; }
    // The child tree's bounds; the empty box without one.
    KxAABB getBounds() const override;
    void reset() override;
    void applyCreationValues() override;
    void update(float delta) override;
    void draw(nGUI::Draw* context) override;
    void setMatrix(const KxMatrix44& parent) override;
    bool hitTest(float x, float y) override;
    void setResolutionAdjust(uint32_t mode) override;
    // Word 0: the id of the animation record to build the child tree from.
    void setExtraData(const uint8_t* data, uint32_t size) override;

    // Stores the id; a child tree on another sequence starts that one at
    // frame 0.
    void setChildSequenceId(uint32_t id);
    // The child tree's current sequence id (-1 without one); the stored id
    // without a child tree.
    uint32_t getChildSequenceId() const;
    using cGUIObject::setFrame;
    // Forces the frame on the child root and every object below it.
    void setFrame(float frame);
    // True without a child tree, or once the frame reached its sequence's
    // length.
    bool isEnd() const;
    bool isPlaying() const { return (mPlay & 1) != 0; }
    void setPlaying(bool on) { mPlay = on ? (mPlay | 1) : (mPlay & ~1u); }
    float getChildFrame() const { return mChildFrame; }
    cGUIObjRoot* getChildRoot() const { return mpChildRoot; }

private:
    void deleteChildTree();
    void frameEvent(uint32_t frame) { setFrame(float(int32_t(frame))); }

    uint32_t mPlay = 1;
    uint32_t mChildSequenceId = 1;
    cGUIObjRoot* mpChildRoot = nullptr;
    float mChildFrame = 0.0f;
};
