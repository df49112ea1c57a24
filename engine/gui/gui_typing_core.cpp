#include "engine/gui/gui_typing_core.h"

#include "engine/core/property/property_list.h"
#include "engine/gui/gui_font.h"
#include "engine/gui/gui_unit.h"

namespace nGUI {

namespace {

// Frames a TIME or DISP command waits.
int32_t waitCount(const cGUIMessageAnalyzer::Command* command)
{
    return int32_t(command->mWords[0]);
}

} // namespace

template <class Base>
void TypingCore<Base>::registerTypingProperties(KxPropertyList* list)
{
    using P = KxProperty;
    using C = TypingCore<Base>;
    list->addProperty(P::accessor<P::TYPE_F32, &C::getTypingSpeedValue, &C::setTypingSpeed>(this, "TypingSpeed"));
    list->addProperty(P::accessor<P::TYPE_BOOL, &C::getTypingEvent, &C::setTypingEvent>(this, "TypingEvent"));
}

template <class Base>
void TypingCore<Base>::setTypingSpeed(float speed)
{
    mTypingSpeed = speed;
    mInterval = speed;
}

template <class Base>
void TypingCore<Base>::setTypingState(uint32_t state)
{
    const uint32_t old = mTypingState;
    if (state == old)
        return;
    mTypingState = state;
    notifyTypingState(state, old);
}

template <class Base>
void TypingCore<Base>::resetTyping()
{
    mTypingFlags &= ~kRequestBits;
    mElapsed = 0.0f;
    mTypedCount = 0;
    mbInRubyText = false;
}

template <class Base>
void TypingCore<Base>::clear()
{
    Base::clear();
    mpPageStart = mpCursor = nullptr;
    setTypingState(TYPING_IDLE);
    resetTyping();
}

template <class Base>
void TypingCore<Base>::startTyping()
{
    if (!this->mpCommands)
        return;
    mpPageStart = mpCursor = this->mpCommands;
    setTypingState(TYPING_TYPING);
    resetTyping();
}

template <class Base>
void TypingCore<Base>::setMessage(const char* text, uint32_t length, int32_t page)
{
    Base::setMessage(text, length, page);
    startTyping();
}

template <class Base>
void TypingCore<Base>::setMessage(const char* text, int32_t speaker, int32_t listener, uint32_t length)
{
    Base::setMessage(text, speaker, listener, length);
    startTyping();
}

template <class Base>
void TypingCore<Base>::update(float frames)
{
    Base::update(frames);
    if (!this->mpCommands)
        return;
    if (mTypingFlags & TYPING_SKIP) {
        skip();
        mTypingFlags &= ~TYPING_SKIP;
        return;
    }
    mElapsed += frames;
    switch (mTypingState) {
        case TYPING_TYPING: {
            const uint32_t before = mTypedCount;
            typeStep();
            if (mTypedCount != before) {
                this->invalidate();
                if (mTypingFlags & TYPING_EVENT)
                    notifyTyped(mTypedCount - before);
            }
            break;
        }
        case TYPING_TIME:
            if (mpCursor && int64_t(mElapsed) >= waitCount(mpCursor)) {
                mElapsed -= float(waitCount(mpCursor));
                setTypingState(TYPING_TYPING);
                mpCursor = mpCursor->mpNext;
            }
            break;
        case TYPING_STAY:
            if (mTypingFlags & TYPING_STAY_CANCEL) {
                mTypingFlags &= ~TYPING_STAY_CANCEL;
                setTypingState(TYPING_TYPING);
                mElapsed = 0.0f;
                if (mpCursor)
                    mpCursor = mpCursor->mpNext;
            }
            break;
        case TYPING_PAGE:
            if (mTypingFlags & TYPING_NEXT_PAGE) {
                mTypingFlags &= ~TYPING_NEXT_PAGE;
                setTypingState(TYPING_TYPING);
                mElapsed = 0.0f;
                mTypedCount = 0;
                mpPageStart = mpCursor = mpCursor ? mpCursor->mpNext : nullptr;
                // The batches were the previous page's.
                this->mMessageFlags &= ~Base::MESSAGE_CACHE_VALID;
                this->invalidate();
            }
            break;
        case TYPING_DISP:
            if (mpCursor && int64_t(mElapsed) >= waitCount(mpCursor)) {
                this->setVisible(false);
                setTypingState(TYPING_IDLE);
            }
            break;
        default:
            break;
    }
}

template <class Base>
void TypingCore<Base>::typeStep()
{
    const bool atOnce = (mTypingFlags & TYPING_REVEAL) != 0;
    mTypingFlags &= ~TYPING_REVEAL;
    auto waitOne = [&]() {
        if (!atOnce && mElapsed < mInterval)
            return false;
        mElapsed -= mInterval;
        ++mTypedCount;
        return true;
    };
    while (mpCursor && mTypingState == TYPING_TYPING) {
        Command* command = mpCursor;
        switch (command->mKind) {
            case Command::KIND_SPEED:
                mInterval = command->getFloat(0);
                break;
            case Command::KIND_CHAR:
            case Command::KIND_ICON:
            case Command::KIND_TAB:
                if (mbInRubyText)
                    break;
                if (!waitOne())
                    return;
                if (command->mKind == Command::KIND_CHAR && command->mpItem && (mTypingFlags & TYPING_CHAR_EVENT))
                    notifyCharTyped(static_cast<const rGUIFont::Glyph*>(command->mpItem)->mCode);
                break;
            case Command::KIND_BLOCK:
                if (!(command->mFlags & Command::FLAG_VISIBLE))
                    break;
                if (!waitOne())
                    return;
                onInlineObjectTyped(command);
                break;
            case Command::KIND_TIME:
                mElapsed = 0.0f;
                setTypingState(TYPING_TIME);
                return;
            case Command::KIND_STAY:
                setTypingState(TYPING_STAY);
                return;
            case Command::KIND_PAGE:
                if (command != mpPageStart) {
                    setTypingState(TYPING_PAGE);
                    return;
                }
                break;
            case Command::KIND_DISP:
                mElapsed = 0.0f;
                setTypingState(TYPING_DISP);
                return;
            case Command::KIND_HOOK_EVENT:
                if (this->mpOwner)
                    this->mpOwner->onHookEvent(command->mWords[0], command->mWords[1], command->mWords[2]);
                break;
            case Command::KIND_RUBY_TEXT:
                mbInRubyText = !(command->mFlags & Command::FLAG_CLOSE);
                break;
            default:
                break;
        }
        mpCursor = command->mpNext;
    }
    if (!mpCursor)
        setTypingState(TYPING_IDLE);
}

template <class Base>
void TypingCore<Base>::skip()
{
    while (mpCursor) {
        Command* command = mpCursor;
        if (command->mKind == Command::KIND_PAGE && command != mpPageStart) {
            setTypingState(TYPING_PAGE);
            break;
        }
        if (command->mKind == Command::KIND_RUBY_TEXT)
            mbInRubyText = !(command->mFlags & Command::FLAG_CLOSE);
        else if ((command->mKind == Command::KIND_CHAR || command->mKind == Command::KIND_ICON ||
                  command->mKind == Command::KIND_TAB) &&
                 !mbInRubyText)
            ++mTypedCount;
        mpCursor = command->mpNext;
    }
    if (!mpCursor)
        setTypingState(TYPING_IDLE);
    this->invalidate();
}

template class TypingCore<cGUIInstMessage>;
template class TypingCore<cGUIObjMessage>;

} // namespace nGUI
