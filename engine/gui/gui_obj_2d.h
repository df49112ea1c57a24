#pragma once
#include "engine/gui/gui_object.h"
#include "engine/math/vector.h"

// A layout object with a 2D transform: position, rotation and how much of
// its parent's frame it inherits.
class cGUIObj2D : public cGUIObject {
    KX_DTI_DECLARE(cGUIObj2D)

public:
    // Settings bits.
    static constexpr uint32_t CONTROL_POINT_MASK = 0xF;
    static constexpr uint32_t INHERIT_POSITION = 1u << 4;
    static constexpr uint32_t INHERIT_ROTATION = 1u << 5;
    static constexpr uint32_t SCALE_MODE_SHIFT = 6;
    static constexpr uint32_t kDefaultSettings = INHERIT_POSITION | INHERIT_ROTATION | (0x3Fu << SCALE_MODE_SHIFT);

    cGUIObj2D() = default;

    void registerProperties(KxPropertyList* list) override;
    void setMatrix(const KxMatrix44& parent) override;

    void setPos(const KxVector4& position);
    const KxVector4& getPos() const { return mPos; }
    // Radians.
    const KxVector4& getRotation() const { return mRotation; }
    uint32_t getSettings() const { return mSettings; }

    // The rectangle a w x h box covers about the object's origin by its
    // control point (y goes down in 2D; 3D layouts negate h).
    struct ControlRect {
        float left = 0.0f;
        float top = 0.0f;
        float right = 0.0f;
        float bottom = 0.0f;
    };
    ControlRect getControlRect(float width, float height) const;

    // Own scale of the transform; 1 for kinds without one.
    virtual KxVector4 getOwnScale() const { return KxVector4(1.0f, 1.0f, 1.0f, 1.0f); }

protected:
    static constexpr float kEpsilon = 1.1920929e-7f;

    // The box of rectangle r through the world matrix.
    KxAABB getRectBounds(const ControlRect& r) const;
    // The point hits rectangle r, grown by the margin about its centre,
    // through the world matrix; a rectangle without area is never hit.
    bool hitTestRect(float x, float y, const ControlRect& r, float margin) const;
    // 3D layouts: the ray, taken into object space, crosses z = 0 inside
    // rectangle r grown by the margin.
    bool hitTestRectRay(const KxVector3& origin, const KxVector3& direction, const ControlRect& r, float margin) const;
    // Stores and marks the transform changed when the value differs.
    void setTransformValue(float& field, float value);
    void setSettingBits(uint32_t mask, uint32_t shift, uint32_t value);

    KxVector4 mPos{0.0f, 0.0f, 0.0f, 1.0f};
    KxVector4 mRotation{0.0f, 0.0f, 0.0f, 0.0f};
    uint32_t mSettings = kDefaultSettings;

private:
    uint32_t getControlPoint() const { return mSettings & CONTROL_POINT_MASK; }
    void setControlPoint(uint32_t value);
    bool getReferencePosition() const { return (mSettings & INHERIT_POSITION) != 0; }
    void setReferencePosition(bool on) { setSettingBits(1, 4, on ? 1 : 0); }
    bool getReferenceRotation() const { return (mSettings & INHERIT_ROTATION) != 0; }
    void setReferenceRotation(bool on) { setSettingBits(1, 5, on ? 1 : 0); }
    template <int Axis>
    uint32_t getReferenceScale() const
    {
        return (mSettings >> (SCALE_MODE_SHIFT + 2 * Axis)) & 3;
    }
    template <int Axis>
    void setReferenceScale(uint32_t mode)
    {
        setSettingBits(3, SCALE_MODE_SHIFT + 2 * Axis, mode);
    }
    template <int Axis>
    float getPosAxis() const
    {
        return (&mPos.x)[Axis];
    }
    template <int Axis>
    void setPosAxis(float value)
    {
        setTransformValue((&mPos.x)[Axis], value);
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
};
