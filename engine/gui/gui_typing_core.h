#pragma once
#include <cstdint>

#include "engine/gui/gui_inst_message.h"
#include "engine/gui/gui_obj_message.h"

namespace nGUI {

// The typing of the text instances and the text layout objects, over their
// message class: the text is revealed character by character at
// TypingSpeed frames per character and waits where it says (TIME, STAY,
// PAGE, DISP). Progress goes to the unit through the owner's own hooks.
template <class Base>
class TypingCore : public Base {
public:
    using Command = typename Base::Command;

    enum TypingFlag : uint32_t {
        TYPING_EVENT = 1u << 0,
        TYPING_CHAR_EVENT = 1u << 1,
        TYPING_STAY_CANCEL = 1u << 8,
        TYPING_NEXT_PAGE = 1u << 9,
        TYPING_SKIP = 1u << 10,
        TYPING_REVEAL = 1u << 11,
    };
    static constexpr uint32_t kRequestBits = TYPING_STAY_CANCEL | TYPING_NEXT_PAGE | TYPING_SKIP | TYPING_REVEAL;
    enum TypingState : uint32_t {
        TYPING_IDLE,
        TYPING_TYPING,
        TYPING_TIME,
        TYPING_STAY,
        TYPING_PAGE,
        TYPING_DISP,
    };

    TypingCore() = default;

    // Re-lays the text when asked, then runs the typing by the frames passed.
    void update(float frames) override;

    using Base::setMessage;
    // Starts typing the new text from its first command.
    void setMessage(const char* text, uint32_t length, int32_t page) override;
    void setMessage(const char* text, int32_t speaker, int32_t listener, uint32_t length) override;
    void clear() override;
    Command* getCursor() const override { return mpCursor; }
    Command* getPageStart() const override { return mpPageStart; }
    virtual void setTypingSpeed(float speed);
    // An inline object was revealed; nothing in this class.
    virtual void onInlineObjectTyped(Command*) {}

    bool isTyping() override { return true; }
    float getTypingSpeed() override { return mTypingSpeed; }

    uint32_t getTypingState() const { return mTypingState; }
    uint32_t getTypingFlags() const { return mTypingFlags; }
    uint32_t getTypedCount() const { return mTypedCount; }
    float getInterval() const { return mInterval; }
    void setTypingEvent(bool on) { setTypingFlag(TYPING_EVENT, on); }
    void setCharEvent(bool on) { setTypingFlag(TYPING_CHAR_EVENT, on); }
    // Releases a STAY wait (now or when it comes).
    void cancelStay() { mTypingFlags |= TYPING_STAY_CANCEL; }
    // Releases a PAGE wait (now or when it comes).
    void nextPage() { mTypingFlags |= TYPING_NEXT_PAGE; }
    // At the next update: everything up to the page's end is shown.
    void skipPage() { mTypingFlags |= TYPING_SKIP; }
    // At the next update: everything up to the next typing command is shown.
    void revealAtOnce() { mTypingFlags |= TYPING_REVEAL; }

protected:
    // The unit's hooks for the owner's kind.
    virtual void notifyTypingState(uint32_t state, uint32_t old) = 0;
    virtual void notifyTyped(uint32_t count) = 0;
    virtual void notifyCharTyped(uint32_t code) = 0;
    // Registers "TypingSpeed" and "TypingEvent".
    void registerTypingProperties(KxPropertyList* list);
    void setTypingState(uint32_t state);
    void resetTyping();
    void startTyping();
    void typeStep();
    void skip();

    uint32_t mTypingFlags = 0;
    float mTypingSpeed = 10.0f;
    uint32_t mTypingState = TYPING_IDLE;
    float mElapsed = 0.0f;
    float mInterval = 10.0f;
    uint32_t mTypedCount = 0;
    Command* mpPageStart = nullptr;
    Command* mpCursor = nullptr;
    // The cursor is inside ruby text, whose characters come with their base.
    bool mbInRubyText = false;

private:
    void setTypingFlag(uint32_t bit, bool on) { mTypingFlags = on ? (mTypingFlags | bit) : (mTypingFlags & ~bit); }
    float getTypingSpeedValue() const { return mTypingSpeed; }
    bool getTypingEvent() const { return (mTypingFlags & TYPING_EVENT) != 0; }
};

extern template class TypingCore<cGUIInstMessage>;
extern template class TypingCore<cGUIObjMessage>;

} // namespace nGUI
