#pragma once
#include <cstdint>

#include "engine/gui/gui_typing_core.h"

// A message instance that types its text out (see nGUI::TypingCore) and
// reports its progress to the unit's instance hooks. The events
// "StayCancel" and "NextPage" release its STAY and PAGE waits.
class cGUIInstText : public nGUI::TypingCore<cGUIInstMessage> {
    KX_DTI_DECLARE(cGUIInstText)

public:
    cGUIInstText() = default;

    void registerProperties(KxPropertyList* list) override;
    void registerEvents(KxPropertyList* list) override;

protected:
    void notifyTypingState(uint32_t state, uint32_t old) override;
    void notifyTyped(uint32_t count) override;
    void notifyCharTyped(uint32_t code) override;

private:
    void stayCancelEvent(uint32_t) { cancelStay(); }
    void nextPageEvent(uint32_t) { nextPage(); }
};
