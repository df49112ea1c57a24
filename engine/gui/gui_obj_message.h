#pragma once
#include <cstdint>

#include "engine/gui/gui_message_core.h"

// A layout object that shows one message (see nGUI::MessageCore): the text
// sits in the control rectangle of its Size. It is in its tree's draw list
// only while it has a text. Bits 20-23 of the layout word are its own
// ResolutionAdjust (0: the mode of its tree).
class cGUIObjMessage : public nGUI::MessageCore<cGUIObj2D> {
    KX_DTI_DECLARE(cGUIObjMessage)

public:
    static constexpr uint32_t RESOLUTION_ADJUST_SHIFT = OWN_FIELD_SHIFT;
    // Set by game screens: hiding the object clears its text.
    static constexpr uint32_t FLAG_CLEAR_ON_HIDE = 1u << 5;

    cGUIObjMessage() = default;

    void registerProperties(KxPropertyList* list) override;
    bool isDrawable() const override { return true; }
    KxAABB getBounds() const override;
    uint32_t getResolutionAdjust() const override;
    bool hitTest(float x, float y) override;
    bool hitTestRay(const KxVector3& origin, const KxVector3& direction, float margin) const override;
    void onHide() override;
    void refreshDrawState() override { invalidate(); }

    using MessageCore::setMessage;
    void setMessage(const char* text, uint32_t length, int32_t page) override;
    void setMessage(const char* text, int32_t speaker, int32_t listener, uint32_t length) override;
    void clear() override;

    // Where the text box's top-left corner is, in the text's own units.
    Offset getAnchorOffset() override;

protected:
    bool setDrawTransform(nGUI::Draw& context) override;

private:
    // The drawable flag follows whether there is a text; a change marks the
    // tree's draw list for rebuilding.
    void updateDrawable();
    uint32_t getOwnResolutionAdjust() const { return getLayoutField(RESOLUTION_ADJUST_SHIFT, 0xF); }
    void setOwnResolutionAdjust(uint32_t mode) { setLayoutField(RESOLUTION_ADJUST_SHIFT, 0xF, mode, false); }
};
