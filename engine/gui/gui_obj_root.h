#pragma once
#include <cstdint>

#include "engine/gui/gui_object.h"

// The top of one layout object tree, made from one animation record: it
// owns the tree's objects, their binding storage and the draw list, and
// runs the sequence switch, the per-frame update, the matrix pass, drawing
// and hit tests for the whole tree.
class cGUIObjRoot : public cGUIObject {
    KX_DTI_DECLARE(cGUIObjRoot)

public:
    static constexpr uint32_t kEventNum = 16;
    // Dirty bits.
    static constexpr uint32_t DIRTY_DRAW_LIST = 1u << 0;
    static constexpr uint32_t DIRTY_MATRIX = 1u << 1;

    enum DrawKind : uint32_t { DRAW_BEGIN = 0, DRAW_END = 1, DRAW_STOP = 2 };
    struct DrawEntry {
        uint32_t mKind = DRAW_STOP;
        cGUIObject* mpObject = nullptr;
    };

    cGUIObjRoot() = default;
    // Deletes the whole tree, then the object array and the work memory.
    ~cGUIObjRoot() override;

    void registerProperties(KxPropertyList* list) override;

    // The tree's objects, in record order with this root first; the root
    // owns the array and frees it (the objects go with the tree).
    void setObjects(cGUIObject** objects, uint32_t count);
    cGUIObject* getObject(uint32_t index) const { return index < mObjectNum ? mppObjects[index] : nullptr; }
    uint32_t getObjectNum() const { return mObjectNum; }
    // Allocates the binding storage and draw list the record declares;
    // false when it could not.
    bool setupWork(const rGUI::Animation& animation);
    Binding* getBindingStorage() const { return mpBindingStorage; }
    void setSequenceTable(uint32_t firstSequence, uint32_t count)
    {
        mFirstSequence = firstSequence;
        mSequenceNum = count;
    }

    // Switches every object to the sequence with the id; an unknown id
    // leaves the tree without a current sequence.
    void setSequence(uint32_t id);
    const rGUI::Sequence* getSequence() const { return mpSequence; }
    void update(float delta) override;
    void updateMatrices(const KxMatrix44& matrix, bool force);
    void draw(nGUI::Draw* context) override;
    // The id of the object hit at (x, y), the last drawn first; -1 for none.
    int32_t hitTestTree(float x, float y);
    // reset on every object of the tree.
    virtual void resetAll();

    uint32_t getDirty() const { return mDirty; }
    void setDirty(uint32_t bits) { mDirty |= bits; }
    uint32_t getAnimationId() const { return mAnimationId; }
    void setAnimationId(uint32_t id) { mAnimationId = id; }
    uint32_t getOwnerInstance() const { return mOwnerInstance; }
    void setOwnerInstance(uint32_t id) { mOwnerInstance = id; }
    // The list as the last draw built it, ending with a stop entry.
    const DrawEntry* getDrawList() const { return mpDrawList; }
    uint32_t getDrawCapacity() const { return mDrawCapacity; }

private:
    void rebuildDrawList();
    void onEvent(uint32_t argument);

    DrawEntry* mpDrawList = nullptr;
    uint32_t mDrawCapacity = 0;
    uint32_t mOwnerInstance = 0xFFFFFFFF;
    uint32_t mAnimationId = 0xFFFFFFFF;
    uint32_t mDirty = DIRTY_DRAW_LIST;
    uint32_t mFirstSequence = 0;
    uint32_t mSequenceNum = 0;
    const rGUI::Sequence* mpSequence = nullptr;
    cGUIObject** mppObjects = nullptr;
    uint32_t mObjectNum = 0;
    void* mpWork = nullptr;
    Binding* mpBindingStorage = nullptr;
    uint32_t mBindingCapacity = 0;
};
