#pragma once
#include <cstdint>

#include "engine/core/base/array.h"
#include "engine/framework/system.h"

class cAreaHit;

// One action-button prompt of one player: pressed this frame and shown
// while enabled.
class cActionButtonEntry : public KxObject {
    KX_DTI_DECLARE(cActionButtonEntry)

public:
    using PressHandler = void (*)(void* context, int32_t player);
    using VisibilityTest = bool (*)(void* context, int32_t player);

    cActionButtonEntry() = default;
    ~cActionButtonEntry() override = default;

    KxObject* mpOwner = nullptr;
    int32_t mPlayer = -1;
    int32_t mPromptClass = 0;
    // Push kind in the high byte, button kind in the low byte.
    uint32_t mKind = 0;
    uint32_t mMessageId = 0;
    uint32_t mMashCount = 0;
    cAreaHit* mpAreaHit = nullptr;
    PressHandler mpPress = nullptr;
    void* mpPressContext = nullptr;
    VisibilityTest mpVisible = nullptr;
    void* mpVisibleContext = nullptr;
    uint8_t mPressed = 0;
    uint8_t mEnable = 1;
};

// The action-button prompts. So far a least form: prompts are added and
// removed, a press marks the entry for the frame and runs its handler.
class sActionButton : public cSystem {
    KX_DTI_DECLARE(sActionButton)

public:
    struct Request {
        KxObject* owner = nullptr;
        int32_t player = -1;
        int32_t promptClass = 0;
        uint32_t kind = 0;
        uint32_t messageId = 0;
        uint32_t mashCount = 0;
        cAreaHit* areaHit = nullptr;
        cActionButtonEntry::PressHandler press = nullptr;
        void* pressContext = nullptr;
        cActionButtonEntry::VisibilityTest visible = nullptr;
        void* visibleContext = nullptr;
    };

    sActionButton();
    ~sActionButton() override;

    // Null when it cannot be had.
    cActionButtonEntry* addButton(const Request& request);
    bool removeButton(cActionButtonEntry* entry);
    // The player pressed the prompt: pressed for this frame and the handler
    // runs. Nothing for a disabled prompt.
    void press(cActionButtonEntry* entry);
    // A new frame: no prompt is pressed.
    void move() override;
    uint32_t getCount() const { return mEntries.getLength(); }
    cActionButtonEntry* getEntry(uint32_t i) const { return static_cast<cActionButtonEntry*>(mEntries.get(i)); }

    static sActionButton* mpInstance;

private:
    KxArray mEntries;
};
