#pragma once
#include "engine/core/property/property_value.h"
#include "engine/gui/gui_draw.h"
#include "engine/gui/gui_inst_null.h"

// An instance that clips what is drawn inside it to the screen rectangle
// its transformed size covers.
class cGUIInstScissorMask : public cGUIInstNull {
    KX_DTI_DECLARE(cGUIInstScissorMask)

public:
    static constexpr uint32_t MASK_ENABLE = 1u << 0;
    static constexpr uint32_t MASK_SIZE_CHANGED = 1u << 1;

    // Left, top, right, bottom.
    struct Rect {
        int32_t left = 0;
        int32_t top = 0;
        int32_t right = 0;
        int32_t bottom = 0;
    };

    cGUIInstScissorMask() = default;

    void registerProperties(KxPropertyList* list) override;
    // The transform, then the mask rectangle when the size or the
    // transform changed.
    void calcMatrix(const KxMatrix44& parent) override;
    // While enabled, what is drawn inside is clipped to the rectangle.
    void drawBegin(nGUI::Draw* context) override;
    void drawEnd(nGUI::Draw* context) override;
    // False in 3D; margin scales the rectangle about its size.
    bool hitTest(float x, float y, float margin) override;

    void setSize(int32_t width, int32_t height);
    const Rect& getMaskRect() const { return mRect; }
    bool getEnable() const { return (mMaskFlags & MASK_ENABLE) != 0; }
    void setEnable(bool on) { mMaskFlags = on ? (mMaskFlags | MASK_ENABLE) : (mMaskFlags & ~MASK_ENABLE); }

private:
    void computeRect();
    KxPropertyValue::Point getSizeValue() const { return {mWidth, mHeight}; }
    void setSizeValue(KxPropertyValue::Point size) { setSize(size.x, size.y); }

    uint32_t mMaskFlags = MASK_ENABLE | MASK_SIZE_CHANGED;
    int32_t mWidth = 128;
    int32_t mHeight = 128;
    Rect mRect;
    nGUI::Draw::ScissorSave mSaved;
};
