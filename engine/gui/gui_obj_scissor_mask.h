#pragma once
#include <cstdint>

#include "engine/core/base/rect.h"
#include "engine/core/property/property_value.h"
#include "engine/gui/gui_draw.h"
#include "engine/gui/gui_obj_2d.h"

// Clips everything drawn inside it (its descendants) to the screen
// rectangle its transformed size covers, within the clip already in force.
class cGUIObjScissorMask : public cGUIObj2D {
    KX_DTI_DECLARE(cGUIObjScissorMask)

public:
    static constexpr uint32_t MASK_ENABLE = 1u << 0;
    static constexpr uint32_t MASK_OUT_OF_DATE = 1u << 1;

    cGUIObjScissorMask();

    void registerProperties(KxPropertyList* list) override;
    bool isDrawable() const override { return true; }
    void drawBegin(nGUI::Draw* context) override;
    void drawEnd(nGUI::Draw* context) override;
    // The transform, then the rectangle is out of date.
    void setMatrix(const KxMatrix44& parent) override;
    bool hitTest(float x, float y) override { return hitTestMargin(x, y, 1.0f); }
    // False for 3D layouts; the margin factor grows each side.
    bool hitTestMargin(float x, float y, float margin);

    bool getEnable() const { return (mMaskFlags & MASK_ENABLE) != 0; }
    void setEnable(bool on) { mMaskFlags = on ? (mMaskFlags | MASK_ENABLE) : (mMaskFlags & ~MASK_ENABLE); }
    void setSize(int32_t width, int32_t height);
    // The rectangle, recomputed when out of date.
    const KxRect& getMaskRect();

private:
    KxPropertyValue::Point getSizeValue() const { return {mWidth, mHeight}; }
    void setSizeValue(KxPropertyValue::Point size) { setSize(size.x, size.y); }

    uint32_t mMaskFlags = MASK_ENABLE | MASK_OUT_OF_DATE;
    int32_t mWidth = 128;
    int32_t mHeight = 128;
    KxRect mRect;
    nGUI::Draw::ScissorSave mSaved;
};
