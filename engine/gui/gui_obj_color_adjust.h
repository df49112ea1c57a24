#pragma once
#include <cstdint>

#include "engine/gui/gui_object.h"
#include "engine/math/vector.h"

// Tints (mode 0: a colour transform of ColorScale and AmbientColor) or
// greys (mode 1: Saturation) everything drawn inside it; other modes leave
// it unchanged. It has no transform of its own.
class cGUIObjColorAdjust : public cGUIObject {
    KX_DTI_DECLARE(cGUIObjColorAdjust)

public:
    cGUIObjColorAdjust();

    void registerProperties(KxPropertyList* list) override;
    bool isDrawable() const override { return true; }
    void drawBegin(nGUI::Draw* context) override;
    void drawEnd(nGUI::Draw* context) override;

    uint32_t getMode() const { return mControl & 0xF; }
    void setMode(uint32_t mode) { mControl = (mControl & ~0xFu) | (mode & 0xF); }
    const KxVector4& getColorScale() const { return mColorScale; }
    void setColorScale(KxVector4 scale) { mColorScale = scale; }
    uint32_t getAmbientColor() const { return mAmbientColor; }
    void setAmbientColor(uint32_t color) { mAmbientColor = color; }
    // The fourth component of ColorScale.
    float getSaturation() const { return mColorScale.w; }
    void setSaturation(float value) { mColorScale.w = value; }

private:
    uint32_t mControl = 0;
    uint32_t mAmbientColor = 0;
    KxVector4 mColorScale{1.0f, 1.0f, 1.0f, 1.0f};
};
