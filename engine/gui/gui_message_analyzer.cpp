#include "engine/gui/gui_message_analyzer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "engine/core/base/hex_digit.h"
#include "engine/gui/gui_font.h"
#include "engine/gui/gui_system.h"
#include "engine/gui/gui_utf8.h"
#include "engine/gui/gui_wrap_point.h"

KX_DTI_DEFINE(cGUIMessageAnalyzer, KxObject, 0, 0)

namespace {

using Command = cGUIMessageAnalyzer::Command;

constexpr uint32_t tagCode(const char* name)
{
    uint32_t code = 0;
    for (uint32_t i = 0; name[i]; ++i)
        code |= uint32_t(uint8_t(name[i])) << (8 * i);
    return code;
}

// Colour parameters: digits hex digits, either case, in reading order.
uint32_t readHex(const char* text, uint32_t digits)
{
    uint32_t value = 0;
    for (uint32_t i = 0; i < digits; ++i) {
        const int32_t v = hexDigitValue(text[i]);
        if (v < 0)
            break; // stops at anything else, the terminator included
        value = (value << 4) | uint32_t(v);
    }
    return value;
}

// Bytes R, G, B, A in memory order of the colour word.
uint32_t colorWord(uint32_t rrggbbaa)
{
    return (rrggbbaa >> 24) | ((rrggbbaa >> 8) & 0xFF00) | ((rrggbbaa << 8) & 0xFF0000) | (rrggbbaa << 24);
}

} // namespace

float Command::getFloat(uint32_t word) const
{
    float f;
    std::memcpy(&f, &mWords[word], 4);
    return f;
}

void Command::setFloat(uint32_t word, float value)
{
    std::memcpy(&mWords[word], &value, 4);
}

cGUIMessageAnalyzer::cGUIMessageAnalyzer(Owner* owner, int32_t ownerKind, int32_t targetPage, int32_t speaker,
                                         int32_t listener)
    : mpOwner(owner), mOwnerKind(ownerKind), mTargetPage(targetPage), mSpeaker(speaker), mListener(listener)
{
    if (owner && owner->isTyping())
        mMode |= MODE_TYPING;
    mpHead = append(Command::KIND_PAGE);
    mpLine = append(Command::KIND_LINE);
    if (owner) {
        pushFont(owner->getSlotFont(owner->getFontSlot()));
        int32_t width = 0, height = 0;
        owner->getFontSize(&width, &height);
        pushSize(1, float(width), float(height));
        if (mMode & MODE_TYPING)
            pushSpeed(owner->getTypingSpeed());
        mLetterSpace = float(owner->getLetterSpace());
        owner->getSize(&mBoxWidth, &mBoxHeight);
        mLayout = owner->getLayoutWord();
        mLineSpace = owner->getLineSpace();
        mAutoScale = owner->isAutoScale();
        mMonospace = owner->isMonospace();
        mUseRuby = owner->isUseRuby();
    }
    if (mTargetPage == -1)
        mTargetPage = 0;
    else
        mMode |= MODE_PAGE;
}

cGUIMessageAnalyzer::~cGUIMessageAnalyzer()
{
    // A list never handed out (no analyze) still holds the nodes the
    // construction appended.
    if (mbOwnHead)
        clearStack(&mpHead);
    for (Command** stack : {&mpFontStack, &mpSizeStack, &mpColorStack, &mpRgbStack, &mpSpeedStack, &mpFree})
        clearStack(stack);
}

void cGUIMessageAnalyzer::clearStack(Command** stack)
{
    if (sGUI* gui = sGUI::mpInstance)
        gui->freeCommands(stack);
    *stack = nullptr;
}

uint32_t cGUIMessageAnalyzer::stackDepth(const Command* stack)
{
    uint32_t depth = 0;
    for (; stack; stack = stack->mpNext)
        ++depth;
    return depth;
}

Command* cGUIMessageAnalyzer::takeNode()
{
    if (mState & STATE_NO_NODES)
        return nullptr;
    if (!mpFree) {
        sGUI* gui = sGUI::mpInstance;
        mpFree = gui ? gui->allocCommands(kNodeBatch) : nullptr;
        if (!mpFree) {
            mState |= STATE_NO_NODES;
            return nullptr;
        }
    }
    Command* node = mpFree;
    mpFree = node->mpNext;
    std::memset(static_cast<void*>(node), 0, sizeof(Command));
    return node;
}

void cGUIMessageAnalyzer::returnNode(Command* node)
{
    node->mpNext = mpFree;
    mpFree = node;
}

Command* cGUIMessageAnalyzer::append(uint8_t kind)
{
    Command* command = takeNode();
    if (!command)
        return nullptr;
    command->mKind = kind;
    if (mpCursor)
        mpCursor->mpNext = command;
    mpCursor = command;
    return command;
}

Command* cGUIMessageAnalyzer::analyze(const char* text, uint32_t length)
{
    if (!(mState & STATE_NO_NODES) && text)
        parse(text, length);
    if (!(mState & STATE_NO_NODES))
        layout();
    Command* list = mpHead;
    mpHead = mpCursor = mpLine = nullptr;
    if (mState & STATE_NO_NODES) {
        if (sGUI* gui = sGUI::mpInstance)
            gui->freeCommands(&list);
        return nullptr;
    }
    return list;
}

rGUIFont* cGUIMessageAnalyzer::getFont() const
{
    return mpFontStack ? static_cast<rGUIFont*>(const_cast<void*>(mpFontStack->mpItem)) : nullptr;
}

// ---- Stacks ----

void cGUIMessageAnalyzer::pushFont(rGUIFont* font)
{
    Command* command = append(Command::KIND_FONT);
    Command* entry = takeNode();
    if (!command || !entry)
        return;
    command->mpItem = font;
    entry->mpItem = font;
    entry->mpNext = mpFontStack;
    mpFontStack = entry;
}

void cGUIMessageAnalyzer::popFont()
{
    // The owner's font at the bottom stays.
    if (stackDepth(mpFontStack) <= 1)
        return;
    Command* top = mpFontStack;
    mpFontStack = top->mpNext;
    returnNode(top);
    if (Command* command = append(Command::KIND_FONT))
        command->mpItem = mpFontStack->mpItem;
}

void cGUIMessageAnalyzer::pushSize(uint32_t base, float width, float height)
{
    Command* command = append(Command::KIND_SIZE);
    Command* entry = takeNode();
    if (!command || !entry)
        return;
    for (Command* c : {command, entry}) {
        c->mWords[0] = base;
        c->setFloat(1, width);
        c->setFloat(2, height);
    }
    entry->mpNext = mpSizeStack;
    mpSizeStack = entry;
}

void cGUIMessageAnalyzer::popSize()
{
    if (stackDepth(mpSizeStack) <= 1)
        return;
    Command* top = mpSizeStack;
    mpSizeStack = top->mpNext;
    returnNode(top);
    if (Command* command = append(Command::KIND_SIZE)) {
        std::memcpy(command->mWords, mpSizeStack->mWords, sizeof(command->mWords));
        command->mFlags = Command::FLAG_CLOSE;
    }
}

void cGUIMessageAnalyzer::pushColor(uint8_t kind, uint32_t color)
{
    Command** stack = kind == Command::KIND_RGB ? &mpRgbStack : &mpColorStack;
    Command* command = append(kind);
    Command* entry = takeNode();
    if (!command || !entry)
        return;
    command->mWords[0] = entry->mWords[0] = color;
    entry->mpNext = *stack;
    *stack = entry;
}

void cGUIMessageAnalyzer::popColor(uint8_t kind)
{
    Command** stack = kind == Command::KIND_RGB ? &mpRgbStack : &mpColorStack;
    if (Command* top = *stack) {
        *stack = top->mpNext;
        returnNode(top);
    }
    Command* command = append(kind);
    if (!command)
        return;
    if (*stack)
        command->mWords[0] = (*stack)->mWords[0];
    else
        command->mFlags = Command::FLAG_CLOSE;
}

void cGUIMessageAnalyzer::pushSpeed(float speed)
{
    Command* command = append(Command::KIND_SPEED);
    Command* entry = takeNode();
    if (!command || !entry)
        return;
    command->setFloat(0, speed);
    entry->setFloat(0, speed);
    entry->mpNext = mpSpeedStack;
    mpSpeedStack = entry;
}

void cGUIMessageAnalyzer::popSpeed()
{
    if (stackDepth(mpSpeedStack) <= 1)
        return;
    Command* top = mpSpeedStack;
    mpSpeedStack = top->mpNext;
    returnNode(top);
    if (Command* command = append(Command::KIND_SPEED))
        command->mWords[0] = mpSpeedStack->mWords[0];
}

// ---- Characters ----

void cGUIMessageAnalyzer::appendChar(uint32_t code, uint8_t kind)
{
    rGUIFont* font = getFont();
    if (!font) {
        mState |= STATE_NO_FONT;
        return;
    }
    const rGUIFont::Glyph* glyph = font->findGlyph(code);
    if (glyph && (!font->canDraw(code) || !font->getTexture(glyph->getPage())))
        glyph = nullptr;
    if (!glyph) {
        sGUI* gui = sGUI::mpInstance;
        if (gui && gui->onMissingGlyph(this, font, code))
            return;
        mState |= STATE_MISSING_GLYPH;
    }
    Command* command = append(kind);
    if (!command)
        return;
    command->mpItem = glyph;
    if (glyph && !glyph->isBlank())
        command->mFlags |= Command::FLAG_VISIBLE;
}

void cGUIMessageAnalyzer::appendText(const char* text, const char* end)
{
    uint32_t code = 0;
    for (uint32_t n; !(mState & STATE_NO_NODES) && (n = nGUI::decodeUtf8(text, end, &code)) != 0; text += n)
        appendChar(code, Command::KIND_CHAR);
}

// ---- Parsing ----

void cGUIMessageAnalyzer::parse(const char* text, uint32_t length)
{
    if (!text)
        return;
    mPageCount = 0;
    bool emitting = !(mMode & MODE_PAGE) || mTargetPage == 0;
    const bool tags = !mpOwner || mpOwner->areTagsEnabled();
    const char* end = text + length;
    const char* p = text;
    char parameter[kParameterSize];
    while (!(mState & STATE_NO_NODES)) {
        uint32_t code = 0;
        const uint32_t n = nGUI::decodeUtf8(p, end, &code);
        if (n == 0 || code == 0)
            break;
        if (!emitting && code != '<') {
            p += n;
            continue;
        }
        p += n;
        if (code == 9) {
            append(Command::KIND_TAB);
            mMode &= ~MODE_PAGE_BREAK;
        } else if (code == 10 || code == 13) {
            // A carriage return swallows a line feed behind it only.
            if (code == 13 && p < end && *p == '\n')
                ++p;
            if (mMode & MODE_PAGE_BREAK)
                mMode &= ~MODE_PAGE_BREAK;
            else
                mpLine = append(Command::KIND_LINE);
        } else if (code == '&') {
            if (tags && end - p >= 2 && (p[0] == '<' || p[0] == '>') && p[1] == ';') {
                appendChar(uint8_t(p[0]), Command::KIND_CHAR);
                p += 2;
            } else {
                appendChar('&', Command::KIND_CHAR);
            }
            mMode &= ~MODE_PAGE_BREAK;
        } else if (code == '<' && tags) {
            uint32_t tag = 0;
            bool closing = false;
            const uint32_t taken = readTag(p, end, &tag, &closing, parameter);
            if (taken == 0)
                break; // a tag cut off by the end of the text
            p += taken;
            const bool styling =
                tag == tagCode("SPD") || tag == tagCode("COL") || tag == tagCode("SIZE") || tag == tagCode("FONT");
            if (emitting || styling)
                dispatch(tag, parameter, closing);
            if (tag == tagCode("PAGE") && (mMode & MODE_PAGE)) {
                ++mPageCount;
                if (p < end && *p == '\r' && end - p >= 2 && p[1] == '\n')
                    p += 2;
                else if (p < end && *p == '\n')
                    ++p;
                if (mPageCount > mTargetPage)
                    break;
                emitting = mPageCount == mTargetPage;
            }
        } else if (code >= 32) {
            appendChar(code, Command::KIND_CHAR);
            mMode &= ~MODE_PAGE_BREAK;
        }
        // Other control characters vanish.
    }
}

uint32_t cGUIMessageAnalyzer::readTag(const char* text, const char* end, uint32_t* tag, bool* closing, char* parameter)
{
    const char* p = text;
    parameter[0] = 0;
    *tag = 0;
    *closing = false;
    auto at = [&](const char* q) { return q < end ? *q : '\0'; };
    if (at(p) == '/') {
        *closing = true;
        ++p;
    }
    uint32_t count = 0;
    while (count < 4) {
        const char c = at(p);
        if (c == 0)
            return 0;
        if (c == '>' || c == ' ')
            break;
        *tag |= uint32_t(uint8_t(c)) << (8 * count++);
        ++p;
    }
    const char c = at(p);
    if (c == '>')
        return uint32_t(p + 1 - text);
    if (c != ' ')
        return uint32_t(p - text); // a longer name: the rest is read again as text
    ++p;
    // The parameter runs to the next '>'; whole characters up to 255 bytes
    // are kept.
    uint32_t kept = 0;
    bool full = false;
    for (;;) {
        if (at(p) == '>')
            break;
        uint32_t code = 0;
        const uint32_t n = nGUI::decodeUtf8(p, end, &code);
        if (n == 0)
            return 0;
        if (!full && kept + n <= kParameterSize - 1) {
            std::memcpy(parameter + kept, p, n);
            kept += n;
        } else {
            full = true;
        }
        p += n;
    }
    parameter[kept] = 0;
    return uint32_t(p + 1 - text);
}

bool cGUIMessageAnalyzer::typingTagAllowed()
{
    if (mMode & MODE_TYPING)
        return true;
    if (!(mMode & MODE_PAGE))
        mState |= STATE_TYPING_TAG;
    return false;
}

void cGUIMessageAnalyzer::emitPageStart()
{
    append(Command::KIND_PAGE);
    mMode |= MODE_PAGE_BREAK;
    mpLine = append(Command::KIND_LINE);
    if (Command* font = append(Command::KIND_FONT))
        font->mpItem = getFont();
    if (Command* size = append(Command::KIND_SIZE); size && mpSizeStack)
        std::memcpy(size->mWords, mpSizeStack->mWords, sizeof(size->mWords));
    if (Command* color = append(Command::KIND_COLOR)) {
        if (mpColorStack)
            color->mWords[0] = mpColorStack->mWords[0];
        else
            color->mFlags = Command::FLAG_CLOSE;
    }
    if (Command* speed = append(Command::KIND_SPEED)) {
        if (mpSpeedStack)
            speed->mWords[0] = mpSpeedStack->mWords[0];
        else if (mpOwner)
            speed->setFloat(0, mpOwner->getTypingSpeed());
    }
}

void cGUIMessageAnalyzer::appendChoice(const char* parameter, int32_t selector)
{
    if (selector < 0 || selector > 2)
        return;
    const uint32_t wanted = selector == 2 ? 1 : 0;
    const char* p = parameter;
    for (uint32_t group = 0; group <= wanted; ++group) {
        const char* open = std::strchr(p, '{');
        if (!open)
            return;
        const char* close = std::strchr(open + 1, '}');
        if (!close)
            return;
        if (group == wanted)
            appendText(open + 1, close);
        p = close + 1;
    }
}

void cGUIMessageAnalyzer::dispatch(uint32_t tag, const char* parameter, bool closing)
{
    sGUI* gui = sGUI::mpInstance;
    switch (tag) {
        case tagCode("FONT"):
            if (closing) {
                popFont();
            } else if (const int32_t slot = std::atoi(parameter); slot >= 0 && mpOwner) {
                if (rGUIFont* font = mpOwner->getSlotFont(slot))
                    pushFont(font);
            }
            return;
        case tagCode("SIZE"):
            if (closing) {
                popSize();
            } else if (mRubyState != 0 && mpSizeStack) {
                pushSize(mpSizeStack->mWords[0], mpSizeStack->getFloat(1), mpSizeStack->getFloat(2));
            } else {
                const float size = float(std::atoi(parameter));
                pushSize(0, size, size);
            }
            return;
        case tagCode("COL"):
            if (closing)
                popColor(Command::KIND_COLOR);
            else
                pushColor(Command::KIND_COLOR, colorWord(readHex(parameter, 8)));
            return;
        case tagCode("RGB"):
            if (closing)
                popColor(Command::KIND_RGB);
            else
                pushColor(Command::KIND_RGB, colorWord(readHex(parameter, 6) << 8));
            return;
        case tagCode("SPD"):
            if (typingTagAllowed()) {
                if (closing)
                    popSpeed();
                else
                    pushSpeed(float(std::strtod(parameter, nullptr)));
            }
            return;
        case tagCode("TIME"):
        case tagCode("DISP"):
            if (typingTagAllowed())
                if (Command* command = append(tag == tagCode("TIME") ? Command::KIND_TIME : Command::KIND_DISP))
                    command->mWords[0] = uint32_t(std::atoi(parameter));
            return;
        case tagCode("STAY"):
            if (typingTagAllowed())
                append(Command::KIND_STAY);
            return;
        case tagCode("PAGE"):
            if (typingTagAllowed())
                emitPageStart();
            return;
        case tagCode("ICON"): {
            rGUIFont* icons = gui ? gui->getIconFont() : nullptr;
            if (!icons) {
                mState |= STATE_NO_FONT;
                return;
            }
            const int32_t code = gui->findByName(parameter, gui->getIconTable());
            pushFont(icons);
            appendChar(uint32_t(code), Command::KIND_ICON);
            // The icon font goes again, even from the bottom of the stack.
            if (mpFontStack && mpFontStack->mpItem == icons) {
                Command* top = mpFontStack;
                mpFontStack = top->mpNext;
                returnNode(top);
                if (Command* command = append(Command::KIND_FONT))
                    command->mpItem = getFont();
            }
            return;
        }
        case tagCode("SPKR"):
            appendChoice(parameter, mSpeaker);
            return;
        case tagCode("LSNR"):
            appendChoice(parameter, mListener);
            return;
        case tagCode("CNTR"):
            append(Command::KIND_CENTER);
            return;
        case tagCode("LEFT"):
            append(Command::KIND_LEFT);
            return;
        case tagCode("RGHT"):
            append(Command::KIND_RIGHT);
            return;
        case tagCode("WW"):
        case tagCode("WWNH"):
            if (Command* command = append(Command::KIND_WRAP))
                command->mWords[0] = tag == tagCode("WW") ? 1 : 0;
            return;
        case tagCode("RUBY"):
            if (!closing) {
                if (Command* command = append(Command::KIND_RUBY))
                    command->setFloat(0, float(std::atoi(parameter)));
                mRubyState = 1;
            } else if (mRubyState == 1) {
                if (Command* command = append(Command::KIND_RUBY))
                    command->mFlags = Command::FLAG_CLOSE;
                mRubyState = 0;
            }
            return;
        case tagCode("RB"):
            if (!closing && mRubyState == 1) {
                append(Command::KIND_RUBY_BASE);
                mRubyState = 2;
            } else if (closing && mRubyState == 2) {
                if (Command* command = append(Command::KIND_RUBY_BASE))
                    command->mFlags = Command::FLAG_CLOSE;
                mRubyState = 1;
            }
            return;
        case tagCode("RT"): {
            rGUIFont* ruby = gui ? gui->getRubyFont() : nullptr;
            if (!closing && mRubyState == 1) {
                append(Command::KIND_RUBY_TEXT);
                mRubyState = 3;
                if (ruby)
                    pushFont(ruby);
                pushSize(0, 0.0f, 0.0f);
            } else if (closing) {
                if (mRubyState == 3) {
                    if (ruby)
                        popFont();
                    popSize();
                    if (Command* command = append(Command::KIND_RUBY_TEXT))
                        command->mFlags = Command::FLAG_CLOSE;
                }
                mRubyState = 1;
            }
            return;
        }
        case tagCode("ANIM"):
            return;
        default:
            if (!onTag(tag, parameter, closing) && gui)
                gui->onTag(this, tag, parameter, closing, mpOwner ? mpOwner->getUnit() : nullptr);
            return;
    }
}

bool cGUIMessageAnalyzer::onTag(uint32_t, const char*, bool)
{
    return false;
}

// ---- Layout ----

namespace {

float word(const Command* c, uint32_t index)
{
    return c->getFloat(index);
}

bool isGlyphKind(uint8_t kind)
{
    return kind == Command::KIND_CHAR || kind == Command::KIND_ICON;
}

// Ruby state after a ruby command: 0 outside, 1 in the group, 2 in the base,
// 3 in the ruby text.
int32_t rubyStateAfter(const Command* c, int32_t state)
{
    const bool close = c->mFlags & Command::FLAG_CLOSE;
    switch (c->mKind) {
        case Command::KIND_RUBY:
            return close ? 0 : 1;
        case Command::KIND_RUBY_BASE:
            return close ? 1 : 2;
        case Command::KIND_RUBY_TEXT:
            return close ? 1 : 3;
        default:
            return state;
    }
}

} // namespace

bool cGUIMessageAnalyzer::rubySpaceOn() const
{
    const sGUI* gui = sGUI::mpInstance;
    return mUseRuby && gui && ((gui->getEnableRubySpace() >> gui->getLanguage(0)) & 1);
}

bool cGUIMessageAnalyzer::relayout(Command* list)
{
    if (mbOwnHead)
        clearStack(&mpHead);
    mbOwnHead = false;
    mpHead = list;
    mpCursor = nullptr;
    for (Command* c = list; c; c = c->mpNext)
        mpCursor = c;
    return layout();
}

bool cGUIMessageAnalyzer::layout()
{
    mState &= ~(STATE_OVER_WIDTH | STATE_OVER_HEIGHT);
    mWidth = mHeight = 0.0f;
    measure();
    if ((mLayout >> 18 & 3) != 0 && (mState & STATE_OVER_WIDTH) && !wrap()) {
        mState |= STATE_NO_NODES;
        if (sGUI* gui = sGUI::mpInstance)
            gui->freeCommands(&mpHead);
        mpHead = mpCursor = mpLine = nullptr;
        return false;
    }
    if (mAutoScale && (mState & STATE_OVER_WIDTH))
        squeeze();
    place();
    if (mOwnerKind == 1 && mpOwner)
        offsetByAnchor();
    return true;
}

void cGUIMessageAnalyzer::measure()
{
    mState &= ~STATE_OVER_WIDTH;
    const sGUI* gui = sGUI::mpInstance;
    const float rubyRatio = gui ? gui->getRubyRatio() : 0.0f;
    const float rubyLineSpace = gui ? float(gui->getRubyLineSpace()) : 0.0f;
    int32_t ownerWidth = 0, ownerHeight = 0;
    if (mpOwner)
        mpOwner->getFontSize(&ownerWidth, &ownerHeight);
    mRubyBand = rubySpaceOn() ? float(ownerHeight) * rubyRatio + rubyLineSpace : 0.0f;
    const bool baseline = (mLayout >> 10 & 3) == 3;

    const rGUIFont* font = nullptr;
    const Command* size = nullptr;
    const Command* rubyOpen = nullptr;
    Command* line = nullptr;
    int32_t ruby = 0;
    bool counted = false;

    auto scale = [&](float* sx, float* sy) {
        *sx = *sy = 1.0f;
        const float fontSize = font ? float(font->getFontSize()) : 0.0f;
        if (size && word(size, 1) > 0.0f && word(size, 2) > 0.0f && fontSize > 0.0f) {
            *sx = word(size, 1) / fontSize;
            *sy = word(size, 2) / fontSize;
        }
    };
    auto applyMetrics = [&]() {
        if (!line || !font || !size)
            return;
        float sx, sy;
        scale(&sx, &sy);
        if (baseline) {
            const float ascent = std::max(word(line, WORD_ASCENT), font->getMaxAscent() * sy);
            const float descent = std::max(word(line, WORD_DESCENT), font->getMaxDescent() * sy);
            line->setFloat(WORD_ASCENT, ascent);
            line->setFloat(WORD_DESCENT, descent);
            line->setFloat(WORD_HEIGHT, ascent + descent);
        } else {
            line->setFloat(WORD_HEIGHT,
                           std::max(word(line, WORD_HEIGHT), (font->getMaxAscent() + font->getMaxDescent()) * sy));
        }
    };
    auto closeLine = [&]() {
        if (!line)
            return;
        float width = word(line, WORD_WIDTH);
        if (counted)
            width -= mLetterSpace;
        line->setFloat(WORD_WIDTH, width);
        if (mBoxWidth > 0.0f && width > mBoxWidth + 0.5f)
            mState |= STATE_OVER_WIDTH;
    };
    // Widens the line by an advance, or raises the ruby height in ruby text.
    auto take = [&](float advance, float height) {
        if (!line)
            return;
        if (ruby == 3) {
            const float raised = rubyLineSpace + height;
            line->setFloat(WORD_RUBY, std::max(word(line, WORD_RUBY), raised));
            mRubyBand = std::max(mRubyBand, raised);
            return;
        }
        line->setFloat(WORD_WIDTH, word(line, WORD_WIDTH) + mLetterSpace + advance);
        counted = true;
    };

    for (Command* c = mpHead; c; c = c->mpNext) {
        const float lineWidth = line ? word(line, WORD_WIDTH) : 0.0f;
        switch (c->mKind) {
            case Command::KIND_FONT:
                font = static_cast<const rGUIFont*>(c->mpItem);
                if (ruby != 3)
                    applyMetrics();
                break;
            case Command::KIND_SIZE:
                if (c->mWords[0]) {
                    c->setFloat(1, float(ownerWidth));
                    c->setFloat(2, float(ownerHeight));
                } else if (ruby == 3 && !(c->mFlags & Command::FLAG_CLOSE) && rubyOpen) {
                    c->setFloat(1, word(rubyOpen, 1));
                    c->setFloat(2, word(rubyOpen, 2));
                }
                size = c;
                if (ruby != 3)
                    applyMetrics();
                break;
            case Command::KIND_CHAR:
            case Command::KIND_ICON: {
                const auto* glyph = static_cast<const rGUIFont::Glyph*>(c->mpItem);
                const float sizeWidth = size ? word(size, 1) : 0.0f;
                const float sizeHeight = size ? word(size, 2) : 0.0f;
                float advance, drawn, height, left = 0.0f, offset = 0.0f;
                if (glyph && font) {
                    float sx, sy;
                    scale(&sx, &sy);
                    drawn = float(glyph->getWidth()) * sx;
                    height = float(glyph->getHeight()) * sy;
                    if (mMonospace) {
                        advance = sizeWidth > 0.0f && sizeHeight > 0.0f ? sizeWidth : float(font->getFontSize());
                        left = (drawn - advance) * 0.5f;
                    } else {
                        advance = float(glyph->getAdvance()) * sx;
                        left = float(glyph->getOverhang()) * sx;
                    }
                    offset = font->getBaseline(glyph->getBaselineClass()) * sy;
                } else {
                    advance = drawn = sizeWidth;
                    height = sizeHeight;
                }
                c->setFloat(WORD_ADVANCE, advance);
                c->setFloat(WORD_HEIGHT, height);
                c->setFloat(WORD_X, lineWidth - left);
                c->setFloat(WORD_DRAWN, drawn);
                c->setFloat(WORD_LEFT, left);
                c->setFloat(WORD_OFFSET, offset);
                take(advance, height);
                break;
            }
            case Command::KIND_TAB: {
                const float sizeWidth = size ? word(size, 1) : 0.0f;
                // Without a size width the font decides: twice its size.
                const float advance = sizeWidth > 0.0f ? 2.0f * sizeWidth
                                      : font           ? 2.0f * float(font->getFontSize())
                                                       : 0.0f;
                const float height = size && word(size, 2) > 0.0f ? word(size, 2)
                                     : font                       ? float(font->getFontSize())
                                                                  : 0.0f;
                c->setFloat(WORD_ADVANCE, advance);
                c->setFloat(WORD_HEIGHT, height);
                c->setFloat(WORD_X, lineWidth);
                c->setFloat(WORD_DRAWN, advance);
                c->setFloat(WORD_LEFT, 0.0f);
                c->setFloat(WORD_OFFSET, 0.0f);
                take(advance, height);
                break;
            }
            case Command::KIND_BLOCK:
                if (c->mFlags & Command::FLAG_VISIBLE) {
                    c->setFloat(WORD_X, lineWidth);
                    take(word(c, WORD_ADVANCE), word(c, WORD_HEIGHT));
                }
                break;
            case Command::KIND_WRAP:
                c->mpItem = font;
                c->setFloat(1, size ? word(size, 1) : 0.0f);
                c->setFloat(2, size ? word(size, 2) : 0.0f);
                break;
            case Command::KIND_RUBY:
                if (!(c->mFlags & Command::FLAG_CLOSE)) {
                    const float value = word(c, 0);
                    const float width = value != 0.0f ? value : size ? word(size, 1) * rubyRatio : 0.0f;
                    const float height = value != 0.0f ? value : size ? word(size, 2) * rubyRatio : 0.0f;
                    c->setFloat(1, width);
                    c->setFloat(2, height);
                    rubyOpen = c;
                }
                break;
            case Command::KIND_LINE:
                closeLine();
                line = c;
                for (uint32_t w : {WORD_WIDTH, WORD_HEIGHT, WORD_RUBY, WORD_ASCENT, WORD_DESCENT})
                    line->setFloat(w, 0.0f);
                counted = false;
                applyMetrics();
                break;
            default:
                break;
        }
        ruby = rubyStateAfter(c, ruby);
    }
    closeLine();
}

bool cGUIMessageAnalyzer::wrap()
{
    const sGUI* gui = sGUI::mpInstance;
    const uint32_t mode = mLayout >> 18 & 3;
    auto codeOf = [](const Command* c) -> uint32_t {
        const auto* glyph = static_cast<const rGUIFont::Glyph*>(c->mpItem);
        return c && c->mKind == Command::KIND_CHAR && glyph ? glyph->mCode : 0;
    };
    int32_t ruby = 0;
    for (Command* line = mpHead; line; line = line->mpNext) {
        if (line->mKind != Command::KIND_LINE) {
            ruby = rubyStateAfter(line, ruby);
            continue;
        }
        if (!(mBoxWidth > 0.0f && word(line, WORD_WIDTH) > mBoxWidth + 0.5f))
            continue;
        Command* fitted = nullptr;
        Command* breakAt = nullptr;
        uint32_t previous = 0;
        int32_t state = ruby;
        for (Command* c = line->mpNext; c && c->mKind != Command::KIND_LINE && c->mKind != Command::KIND_PAGE;
             c = c->mpNext) {
            state = rubyStateAfter(c, state);
            if (c->mKind == Command::KIND_WRAP) {
                if (fitted && state == 0)
                    breakAt = c;
                continue;
            }
            if (!isGlyphKind(c->mKind) && c->mKind != Command::KIND_TAB)
                continue;
            if (state == 3)
                continue;
            const float right = word(c, WORD_X) + word(c, WORD_LEFT) + word(c, WORD_ADVANCE);
            if (right > mBoxWidth + 0.5f)
                break;
            const uint32_t code = codeOf(c);
            if (state == 0) {
                fitted = c;
                const nGUI::WrapPoint* entry = mode == 2 && gui && code ? gui->findWrapPoint(code) : nullptr;
                if (entry && entry->getValid()) {
                    const bool continues = codeOf(c->mpNext) == code;
                    const bool lone = previous != code && !continues;
                    if (lone || (entry->getNewLineAfterContinued() && !continues))
                        breakAt = c;
                }
            }
            previous = code;
        }
        Command* after = breakAt ? breakAt : fitted;
        if (!after) {
            mState |= STATE_OVER_WIDTH;
            continue;
        }
        if (after->mKind == Command::KIND_WRAP && after->mWords[0] == 1) {
            const auto* font = static_cast<const rGUIFont*>(after->mpItem);
            const rGUIFont::Glyph* hyphen = font ? font->findGlyph('-') : nullptr;
            if (hyphen) {
                after->mKind = Command::KIND_CHAR;
                after->mpItem = hyphen;
                after->mFlags = hyphen->isBlank() ? 0 : Command::FLAG_VISIBLE;
            } else {
                mState |= STATE_MISSING_GLYPH;
            }
        }
        Command* inserted = takeNode();
        if (!inserted)
            return false;
        inserted->mKind = Command::KIND_LINE;
        inserted->mpNext = after->mpNext;
        after->mpNext = inserted;
        if (mpCursor == after)
            mpCursor = inserted;
        measure();
    }
    return true;
}

void cGUIMessageAnalyzer::measureWidths(Command* page)
{
    Command* line = nullptr;
    bool counted = false;
    int32_t ruby = 0;
    auto close = [&]() {
        if (line && counted)
            line->setFloat(WORD_WIDTH, word(line, WORD_WIDTH) - mLetterSpace);
    };
    for (Command* c = page->mpNext; c && c->mKind != Command::KIND_PAGE; c = c->mpNext) {
        if (c->mKind == Command::KIND_LINE) {
            close();
            line = c;
            line->setFloat(WORD_WIDTH, 0.0f);
            counted = false;
        } else if (line && ruby != 3 &&
                   (isGlyphKind(c->mKind) || c->mKind == Command::KIND_TAB ||
                    (c->mKind == Command::KIND_BLOCK && (c->mFlags & Command::FLAG_VISIBLE)))) {
            const float width = word(line, WORD_WIDTH);
            c->setFloat(WORD_X, width - (c->mKind == Command::KIND_BLOCK ? 0.0f : word(c, WORD_LEFT)));
            line->setFloat(WORD_WIDTH, width + mLetterSpace + word(c, WORD_ADVANCE));
            counted = true;
        }
        ruby = rubyStateAfter(c, ruby);
    }
    close();
}

void cGUIMessageAnalyzer::squeeze()
{
    for (Command* page = mpHead; page; page = page->mpNext) {
        if (page->mKind != Command::KIND_PAGE)
            continue;
        float factor = 1.0f;
        float width = -1.0f, fixed = 0.0f;
        auto lineFactor = [&]() {
            // A line no wider than what never shrinks has nothing to give.
            if (width > 0.0f && width > fixed)
                factor = std::min(factor, std::max(0.0f, (mBoxWidth - fixed) / (width - fixed)));
        };
        bool last = true;
        for (Command* c = page->mpNext; c; c = c->mpNext) {
            if (c->mKind == Command::KIND_PAGE) {
                last = false;
                break;
            }
            if (c->mKind == Command::KIND_LINE) {
                lineFactor();
                width = word(c, WORD_WIDTH);
                fixed = 0.0f;
            } else if (c->mKind == Command::KIND_ICON || c->mKind == Command::KIND_BLOCK ||
                       c->mKind == Command::KIND_HOOK_GLYPH) {
                fixed += word(c, WORD_ADVANCE);
            }
        }
        lineFactor();
        if (factor >= 1.0f)
            continue;
        if (last)
            mLetterSpace *= factor;
        for (Command* c = page->mpNext; c && c->mKind != Command::KIND_PAGE; c = c->mpNext) {
            if (c->mKind != Command::KIND_CHAR && c->mKind != Command::KIND_TAB)
                continue;
            for (uint32_t w : {WORD_ADVANCE, WORD_DRAWN, WORD_LEFT})
                c->setFloat(w, word(c, w) * factor);
        }
        measureWidths(page);
    }
    mState &= ~STATE_OVER_WIDTH;
    for (Command* c = mpHead; c; c = c->mpNext)
        if (c->mKind == Command::KIND_LINE && mBoxWidth > 0.0f && word(c, WORD_WIDTH) > mBoxWidth + 0.5f)
            mState |= STATE_OVER_WIDTH;
}

void cGUIMessageAnalyzer::place()
{
    const sGUI* gui = sGUI::mpInstance;
    const float rubyLineSpace = gui ? float(gui->getRubyLineSpace()) : 0.0f;
    const bool band = rubySpaceOn();
    // First pass: page extents, lines grown by their ruby reserve.
    for (Command* page = mpHead; page; page = page->mpNext) {
        if (page->mKind != Command::KIND_PAGE)
            continue;
        float width = 0.0f, height = 0.0f;
        bool any = false;
        for (Command* c = page->mpNext; c && c->mKind != Command::KIND_PAGE; c = c->mpNext) {
            if (c->mKind != Command::KIND_LINE)
                continue;
            if (band)
                c->setFloat(WORD_RUBY, mRubyBand);
            c->setFloat(WORD_HEIGHT, word(c, WORD_HEIGHT) + word(c, WORD_RUBY));
            width = std::max(width, word(c, WORD_WIDTH));
            height += word(c, WORD_HEIGHT) + mLineSpace;
            any = true;
        }
        if (any)
            height -= mLineSpace;
        page->setFloat(WORD_WIDTH, width);
        page->setFloat(WORD_HEIGHT, height);
        mWidth = std::max(mWidth, width);
        mHeight = std::max(mHeight, height);
        if (mBoxHeight > 0.0f && height > mBoxHeight + 0.5f)
            mState |= STATE_OVER_HEIGHT;
    }

    const uint32_t blockH = mLayout & 0xF;
    const uint32_t blockV = mLayout >> 4 & 0xF;
    const uint32_t letterH = mLayout >> 8 & 3;
    const uint32_t letterV = mLayout >> 10 & 3;
    float pageWidth = 0.0f, top = 0.0f, origin = 0.0f;
    Command* line = nullptr;
    int32_t ruby = 0;
    // Ruby group: the base glyphs' span and lowest y, the ruby text's glyphs.
    float baseLeft = 0.0f, baseRight = 0.0f, baseBottom = 0.0f;
    bool baseAny = false;
    Command* rubyFirst = nullptr;

    auto lineX = [&](float lineWidth) {
        const uint32_t h = letterH == 3 ? 0 : letterH;
        if (blockH == 1)
            return h == 0   ? (mBoxWidth - pageWidth) * 0.5f
                   : h == 1 ? (mBoxWidth - lineWidth) * 0.5f
                            : (mBoxWidth + pageWidth) * 0.5f - lineWidth;
        if (blockH == 2)
            return h == 0   ? mBoxWidth - pageWidth
                   : h == 1 ? mBoxWidth - (lineWidth + pageWidth) * 0.5f
                            : mBoxWidth - lineWidth;
        return h == 0 ? 0.0f : h == 1 ? (pageWidth - lineWidth) * 0.5f : pageWidth - lineWidth;
    };
    auto glyphY = [&](const Command* c) {
        const float lineTop = word(line, WORD_Y);
        const float lineHeight = word(line, WORD_HEIGHT);
        const float rubyHeight = word(line, WORD_RUBY);
        const float height = word(c, WORD_HEIGHT);
        if (c->mKind == Command::KIND_TAB || letterV == 0)
            return lineTop + rubyHeight;
        if (letterV == 1)
            return lineTop + rubyHeight + (lineHeight - (height + rubyHeight)) * 0.5f;
        if (letterV == 2)
            return lineTop + lineHeight - height;
        return lineTop + lineHeight - height - (word(line, WORD_DESCENT) - word(c, WORD_OFFSET));
    };
    auto spreadRuby = [&](Command* end) {
        float total = 0.0f;
        uint32_t count = 0;
        for (Command* c = rubyFirst; c && c != end; c = c->mpNext)
            if (isGlyphKind(c->mKind)) {
                total += word(c, WORD_ADVANCE);
                ++count;
            }
        if (!count)
            return;
        const float span = baseAny ? baseRight - baseLeft : 0.0f;
        const float gap = total <= span ? (span - total) / float(count + 1) : 0.0f;
        float x = total <= span ? baseLeft : baseLeft - (total - span) * 0.5f;
        for (Command* c = rubyFirst; c && c != end; c = c->mpNext) {
            if (!isGlyphKind(c->mKind))
                continue;
            x += gap;
            c->setFloat(WORD_X, x - word(c, WORD_LEFT));
            x += word(c, WORD_ADVANCE);
        }
    };

    for (Command* c = mpHead; c; c = c->mpNext) {
        const int32_t before = ruby;
        ruby = rubyStateAfter(c, ruby);
        switch (c->mKind) {
            case Command::KIND_PAGE: {
                pageWidth = word(c, WORD_WIDTH);
                const float height = word(c, WORD_HEIGHT);
                top = blockV == 1 ? (mBoxHeight - height) * 0.5f : blockV == 2 ? mBoxHeight - height : 0.0f;
                line = nullptr;
                break;
            }
            case Command::KIND_LINE:
                if (line)
                    top += word(line, WORD_HEIGHT) + mLineSpace;
                line = c;
                origin = lineX(word(c, WORD_WIDTH));
                c->setFloat(WORD_X, origin);
                c->setFloat(WORD_Y, top);
                break;
            case Command::KIND_CENTER:
            case Command::KIND_LEFT:
            case Command::KIND_RIGHT:
                if (line) {
                    const float width = word(line, WORD_WIDTH);
                    origin = c->mKind == Command::KIND_CENTER ? (mBoxWidth - width) * 0.5f
                             : c->mKind == Command::KIND_LEFT ? 0.0f
                                                              : mBoxWidth - width;
                }
                break;
            case Command::KIND_RUBY_BASE:
                if (ruby == 2) {
                    baseAny = false;
                    baseBottom = 0.0f;
                }
                break;
            case Command::KIND_RUBY_TEXT:
                if (ruby == 3)
                    rubyFirst = c->mpNext;
                else if (before == 3)
                    spreadRuby(c);
                break;
            case Command::KIND_CHAR:
            case Command::KIND_ICON:
            case Command::KIND_TAB: {
                if (!line)
                    break;
                if (ruby == 3 && c->mKind != Command::KIND_TAB) {
                    // Placed across the base when the ruby text ends.
                    c->setFloat(WORD_X, origin + word(c, WORD_X));
                    c->setFloat(WORD_Y, baseBottom - (rubyLineSpace + word(c, WORD_HEIGHT)));
                    break;
                }
                const float x = origin + word(c, WORD_X);
                const float y = glyphY(c);
                c->setFloat(WORD_X, x);
                c->setFloat(WORD_Y, y);
                if (ruby == 2 && isGlyphKind(c->mKind)) {
                    const float left = x + word(c, WORD_LEFT);
                    const float right = left + word(c, WORD_ADVANCE);
                    baseLeft = baseAny ? baseLeft : left;
                    baseRight = right;
                    baseBottom = baseAny ? std::max(baseBottom, y) : y;
                    baseAny = true;
                }
                break;
            }
            case Command::KIND_BLOCK:
                if (line) {
                    c->setFloat(WORD_X, origin + word(c, WORD_X));
                    c->setFloat(WORD_Y, word(line, WORD_Y));
                }
                break;
            default:
                break;
        }
    }
}

void cGUIMessageAnalyzer::offsetByAnchor()
{
    const Owner::Offset offset = mpOwner->getAnchorOffset();
    for (Command* c = mpHead; c; c = c->mpNext) {
        switch (c->mKind) {
            case Command::KIND_LINE:
            case Command::KIND_CHAR:
            case Command::KIND_ICON:
            case Command::KIND_TAB:
            case Command::KIND_BLOCK:
                c->setFloat(WORD_X, word(c, WORD_X) + offset.x);
                c->setFloat(WORD_Y, word(c, WORD_Y) + offset.y);
                break;
            default:
                break;
        }
    }
}
