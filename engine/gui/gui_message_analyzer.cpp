#include "engine/gui/gui_message_analyzer.h"

#include <cstdlib>
#include <cstring>

#include "engine/gui/gui_font.h"
#include "engine/gui/gui_system.h"
#include "engine/gui/gui_utf8.h"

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
        const char c = text[i];
        uint32_t v = 0;
        if (c >= '0' && c <= '9')
            v = uint32_t(c - '0');
        else if (c >= 'a' && c <= 'f')
            v = uint32_t(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            v = uint32_t(c - 'A' + 10);
        else
            break; // stops at anything else, the terminator included
        value = (value << 4) | v;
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
    }
    if (mTargetPage == -1)
        mTargetPage = 0;
    else
        mMode |= MODE_PAGE;
}

cGUIMessageAnalyzer::~cGUIMessageAnalyzer()
{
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
