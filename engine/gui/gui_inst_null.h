#pragma once
#include "engine/gui/gui_instance.h"
#include "engine/math/vector.h"

// An instance with a transform, colour settings and how much of its
// parent's frame it follows; the base of the drawing kinds.
class cGUIInstNull : public cGUIInstance {
    KX_DTI_DECLARE(cGUIInstNull)

public:
    // Settings word fields.
    static constexpr uint32_t kDefaultSettings = 0xFF102000;
    static constexpr uint32_t DRAW_PASS_SHIFT = 0;
    static constexpr uint32_t DEPTH_STATE_SHIFT = 4;
    static constexpr uint32_t ALIGNMENT_SHIFT = 8;
    static constexpr uint32_t COLOR_CONTROL_SHIFT = 12;
    static constexpr uint32_t RESOLUTION_SHIFT = 16;
    static constexpr uint32_t INHERITED_RESOLUTION_SHIFT = 20;
    static constexpr uint32_t REFERENCE_POSITION = 1u << 24;
    static constexpr uint32_t REFERENCE_ROTATION = 1u << 25;
    static constexpr uint32_t SCALE_MODE_SHIFT = 26;

    cGUIInstNull() = default;

    void registerProperties(KxPropertyList* list) override;
    void update(float) override {}
    // The colour begin: ColorControl 1 switches the alpha change on, 0
    // pushes ColorScale and AmbientColor as a colour transform (unless they
    // change nothing).
    void drawBegin(nGUI::Draw* context) override { colorBegin(context); }
    // Selects DrawPass and DepthState.
    void draw(nGUI::Draw* context) override;
    void drawEnd(nGUI::Draw* context) override { colorEnd(context); }
    void calcMatrix(const KxMatrix44& parent) override;

    // Stores the mode and hands the effective one down (see the cpp).
    virtual void setResolutionAdjust(uint32_t mode);
    virtual void setInheritedResolutionAdjust(uint32_t mode);

    void setPosX(float v) { setTransformValue(mPos.x, v); }
    void setPosY(float v) { setTransformValue(mPos.y, v); }
    void setPosZ(float v) { setTransformValue(mPos.z, v); }
    void setPos(const KxVector4& v);
    void setSclX(float v) { setTransformValue(mScale.x, v); }
    void setSclY(float v) { setTransformValue(mScale.y, v); }
    void setSclZ(float v) { setTransformValue(mScale.z, v); }
    // Radians.
    void setRotZ(float v) { setTransformValue(mRotation.z, v); }
    void setReferenceScaleX(uint32_t mode) { setField(SCALE_MODE_SHIFT, 3, mode, true); }
    void setReferenceScaleY(uint32_t mode) { setField(SCALE_MODE_SHIFT + 2, 3, mode, true); }
    void setReferenceScaleZ(uint32_t mode) { setField(SCALE_MODE_SHIFT + 4, 3, mode, true); }
    void setColorScale(const KxVector4& scale) { mColorScale = scale; }
    void setColorControl(uint32_t mode) { setField(COLOR_CONTROL_SHIFT, 0xF, mode, false); }

    const KxVector4& getPos() const { return mPos; }
    const KxVector4& getScale() const { return mScale; }
    const KxVector4& getRotation() const { return mRotation; }
    uint32_t getSettings() const { return mSettings; }
    uint32_t getResolutionAdjust() const { return field(RESOLUTION_SHIFT, 0xF); }
    uint32_t getInheritedResolutionAdjust() const { return field(INHERITED_RESOLUTION_SHIFT, 0xF); }
    // Own mode, or the inherited one when it is 0.
    uint32_t getEffectiveResolutionAdjust() const;

protected:
    void colorBegin(nGUI::Draw* context) const;
    void colorEnd(nGUI::Draw* context) const;
    // ColorControl 0 with a scale or ambient colour that changes something.
    bool pushesColor() const;
    uint32_t field(uint32_t shift, uint32_t mask) const { return (mSettings >> shift) & mask; }
    // Stores a settings field; with transform, a change marks it.
    void setField(uint32_t shift, uint32_t mask, uint32_t value, bool transform);
    // Stores and marks the transform changed when different (NaN always is).
    void setTransformValue(float& field, float value);

    uint32_t mSettings = kDefaultSettings;
    uint32_t mAmbientColor = 0;
    KxVector4 mColorScale{1.0f, 1.0f, 1.0f, 1.0f};
    KxVector4 mPos{0.0f, 0.0f, 0.0f, 0.0f};
    KxVector4 mScale{1.0f, 1.0f, 1.0f, 0.0f};
    KxVector4 mRotation{0.0f, 0.0f, 0.0f, 0.0f};

private:
    template <uint32_t Shift, uint32_t Mask, bool Transform>
    uint32_t getFieldValue() const
    {
        return field(Shift, Mask);
    }
    template <uint32_t Shift, uint32_t Mask, bool Transform>
    void setFieldValue(uint32_t value)
    {
        setField(Shift, Mask, value, Transform);
    }
    template <uint32_t Bit>
    bool getBit() const
    {
        return (mSettings & Bit) != 0;
    }
    template <uint32_t Bit>
    void setBit(bool on)
    {
        const uint32_t settings = on ? (mSettings | Bit) : (mSettings & ~Bit);
        if (settings != mSettings)
            mFlags |= FLAG_TRANSFORM_CHANGED;
        mSettings = settings;
    }
    template <int Axis>
    float getPosAxis() const
    {
        return (&mPos.x)[Axis];
    }
    template <int Axis>
    void setPosAxis(float v)
    {
        setTransformValue((&mPos.x)[Axis], v);
    }
    template <int Axis>
    float getSclAxis() const
    {
        return (&mScale.x)[Axis];
    }
    template <int Axis>
    void setSclAxis(float v)
    {
        setTransformValue((&mScale.x)[Axis], v);
    }
    template <int Axis>
    float getRotationDegrees() const
    {
        return (&mRotation.x)[Axis] * 57.29578f;
    }
    template <int Axis>
    void setRotationDegrees(float degrees)
    {
        setTransformValue((&mRotation.x)[Axis], degrees * 0.017453292f);
    }
    KxVector4 getColorScale() const { return mColorScale; }
    uint32_t getAmbientColor() const { return mAmbientColor; }
    void setAmbientColor(uint32_t color) { mAmbientColor = color; }
    float getSaturation() const { return mColorScale.w; }
    void setSaturation(float v) { mColorScale.w = v; }
    uint32_t getResolutionAdjustValue() const { return getResolutionAdjust(); }
    void setResolutionAdjustValue(uint32_t mode) { setResolutionAdjust(mode); }
};
