#pragma once
#include "engine/gui/gui_obj_2d.h"

// A transform node with its own scale; the tree builder's stand-in for an
// object whose class is missing or of another family.
class cGUIObjNull : public cGUIObj2D {
    KX_DTI_DECLARE(cGUIObjNull)

public:
    cGUIObjNull() = default;

    void registerProperties(KxPropertyList* list) override;
    KxVector4 getOwnScale() const override { return mScale; }

private:
    template <int Axis>
    float getScale() const
    {
        return (&mScale.x)[Axis];
    }
    template <int Axis>
    void setScale(float value)
    {
        setTransformValue((&mScale.x)[Axis], value);
    }

    KxVector4 mScale{1.0f, 1.0f, 1.0f, 1.0f};
};
