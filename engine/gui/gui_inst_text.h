#pragma once
#include <cstdint>

#include "engine/gui/gui_inst_message.h"

// A message instance that types its text out character by character at
// TypingSpeed frames per character, waits where the text says (TIME, STAY,
// PAGE, DISP) and reports its progress to the unit that plays it.
class cGUIInstText : public cGUIInstMessage {
    KX_DTI_DECLARE(cGUIInstText)

public:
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

    cGUIInstText() = default;

    void registerProperties(KxPropertyList* list) override;
    void registerEvents(KxPropertyList* list) override;
    // Re-lays the text when asked, then runs the typing by the frames passed.
    void update(float frames) override;

    using cGUIInstMessage::setMessage;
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
    void setTypingState(uint32_t state);
    void resetTyping();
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
    void stayCancelEvent(uint32_t) { cancelStay(); }
    void nextPageEvent(uint32_t) { nextPage(); }
};
