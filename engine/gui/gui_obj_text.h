#pragma once
#include <cstdint>

#include "engine/gui/gui_typing_core.h"

// A message layout object that types its text out (see nGUI::TypingCore)
// and reports its progress to the unit's object hooks. It registers no
// events: game screens release its STAY and PAGE waits with cancelStay and
// nextPage.
class cGUIObjText : public nGUI::TypingCore<cGUIObjMessage> {
    KX_DTI_DECLARE(cGUIObjText)

public:
    cGUIObjText() = default;

    void registerProperties(KxPropertyList* list) override;
    // Typing runs forward whatever the sign of the delta.
    void update(float delta) override;

protected:
    void notifyTypingState(uint32_t state, uint32_t old) override;
    void notifyTyped(uint32_t count) override;
    void notifyCharTyped(uint32_t code) override;
};
