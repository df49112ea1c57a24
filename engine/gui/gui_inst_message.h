#pragma once
#include <cstdint>

#include "engine/gui/gui_message_core.h"

// An instance that shows one message (see nGUI::MessageCore for the text,
// its settings and its drawing). Game screens give it texts with
// setMessage or pick a labelled message of the layout through MessageId
// and MessageIndex. In the 3D world it can face the camera (Billboard, bits
// 20-23 of the layout word).
class cGUIInstMessage : public nGUI::MessageCore<cGUIInstNull> {
    KX_DTI_DECLARE(cGUIInstMessage)

public:
    static constexpr uint32_t BILLBOARD_SHIFT = OWN_FIELD_SHIFT;

    cGUIInstMessage() = default;

    void registerProperties(KxPropertyList* list) override;
    // A point in the unit's frame against the text box grown by scale; false
    // for an instance in the 3D world.
    bool hitTest(float x, float y, float scale) override;
    KxAABB getBounds() const override;

    // A world ray against the box on the instance's plane (facing the
    // camera of view for billboards); false for a 2D instance.
    bool hitTestRay(const KxRay& ray, float scale, const KxMatrix44* view) const;
    // With Billboard 0 the world matrix in the unit's frame; with 1 or 2 the
    // billboard against view. False for another mode.
    virtual bool getBillboardTransform(const KxMatrix44* view, KxMatrix44* out) const;

protected:
    bool setDrawTransform(nGUI::Draw& context) override;
    bool corners(KxVector3 out[4], float scale, const KxMatrix44& matrix) const;

private:
    uint32_t getBillboardValue() const { return getLayoutField(BILLBOARD_SHIFT, 0xF); }
    void setBillboardValue(uint32_t mode);
    uint32_t getResolutionAdjustValue() const { return getResolutionAdjust(); }
    void setResolutionAdjustValue(uint32_t mode) { setResolutionAdjust(mode); }
};
