#include "engine/core/serial/xml_tokenizer.h"

#include <array>
#include <cstring>

#include "engine/core/base/hex_digit.h"
#include "engine/core/base/string.h"
#include "engine/core/io/stream.h"
#include "engine/core/io/text.h"
#include "engine/core/memory/allocator.h"

namespace {

constexpr const char* kUnknownError = "Unknown error.";
constexpr uint32_t kFirstTextCapacity = 4096;
// A name, value or text beyond this is refused as an error.
constexpr uint32_t kMaxTextCapacity = 1u << 30;

KxAllocator* temporaryAllocator()
{
    return KxAllocator::getCategoryAllocator(KxMemoryAllocator::TEMPORARY);
}

bool isSpace(uint8_t b)
{
    return b <= 32;
}

// Bytes that end a run of plain bytes, by the states that stop at them.
enum : uint8_t {
    STOP_VALUE = 1,     // '"', '&'
    STOP_ELEMENT = 2,   // '/', '>', white space
    STOP_ATTRIBUTE = 4, // '=', white space
    STOP_TEXT = 8,      // '<', white space
};
constexpr auto kStops = [] {
    std::array<uint8_t, 256> t{};
    for (int b = 0; b <= 32; ++b)
        t[b] = STOP_ELEMENT | STOP_ATTRIBUTE | STOP_TEXT;
    t['"'] |= STOP_VALUE;
    t['&'] |= STOP_VALUE;
    t['/'] |= STOP_ELEMENT;
    t['>'] |= STOP_ELEMENT;
    t['='] |= STOP_ATTRIBUTE;
    t['<'] |= STOP_TEXT;
    return t;
}();

// The first byte in [p, end) that stops the states of mask, or end.
const uint8_t* findStop(const uint8_t* p, const uint8_t* end, uint8_t mask)
{
    while (p < end && !(kStops[*p] & mask))
        ++p;
    return p;
}

} // namespace

const char* KxXmlHandler::getAttribute(const char* name, const KxXmlAttribute* attributes, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
        if (std::strcmp(attributes[i].name, name) == 0)
            return attributes[i].value;
    return "";
}

bool KxXmlHandler::hasAttribute(const char* name, const KxXmlAttribute* attributes, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
        if (std::strcmp(attributes[i].name, name) == 0)
            return true;
    return false;
}

// The working state of one parse.
class KxXmlTokenizer::Parse {
public:
    Parse(KxXmlTokenizer& owner, KxXmlHandler& handler) : mOwner(owner), mHandler(handler) {}
    ~Parse()
    {
        KxAllocator* allocator = temporaryAllocator();
        if (mpBlock)
            allocator->free(mpBlock);
        if (mpText)
            allocator->free(mpText);
        if (mpRecords)
            allocator->free(mpRecords);
    }
    Parse(const Parse&) = delete;
    Parse& operator=(const Parse&) = delete;

    bool run();

private:
    enum class State : uint8_t {
        START,    // first byte of the input
        AFTER_FF, // byte-order marks
        AFTER_FE,
        AFTER_EF,
        BETWEEN_TAGS,   // text here is ignored
        TAG_OPEN,       // after "<"
        TAG_OPEN_SPACE, // white space after "<"
        ELEMENT_NAME,
        BETWEEN_ATTRIBUTES,
        ATTRIBUTE_NAME,
        BEFORE_VALUE, // waits for the opening double quote
        VALUE_FIRST,
        VALUE,
        AFTER_VALUE,
        AFTER_SLASH,  // "/" inside a tag
        TEXT,         // after a start tag
        END_TAG_OPEN, // after "</"
        END_TAG_NAME,
        PI_OPEN, // after "<?"
        PI_TARGET,
        PI_DATA,
        DECLARATION,
        VERSION_QUOTE, // version="..."
        VERSION_VALUE,
        ENCODING_QUOTE, // encoding="..."
        ENCODING_VALUE,
        BANG, // after "<!"
        BANG_DASH,
        COMMENT,
        COMMENT_DASH,
        MARKUP_END,    // waits for ">"
        ENTITY,        // after "&"
        ENTITY_A,      // "&a"
        ENTITY_NUMBER, // "&#"
        ENTITY_ZERO,   // "&#0"
        ENTITY_DECIMAL,
        ENTITY_HEX,
        ENTITY_SKIP, // up to ";"
        ERROR,
    };

    // An attribute while its tag is read: offsets into the text buffer.
    struct Record {
        uint32_t name;
        uint32_t value;
    };

    bool step(uint8_t b);
    bool takeRun(const uint8_t* bytes, uint32_t& i, uint32_t n);
    // Room for n more bytes in the text buffer.
    bool reserve(uint32_t n) { return mTextCapacity - mTextSize >= n || grow(n); }
    bool grow(uint32_t n);
    bool push(uint8_t b);
    void clearText() { mTextSize = 0; }
    bool beginAttribute();
    bool completeStartTag();
    bool convert(uint32_t& offset);
    void reportText();
    bool flushLongText();
    bool endEntity(uint8_t value);
    void startEntity() { mState = State::ENTITY; }
    const char* textAt(uint32_t offset) const { return reinterpret_cast<const char*>(mpText) + offset; }

    KxXmlTokenizer& mOwner;
    KxXmlHandler& mHandler;
    uint8_t* mpBlock = nullptr;
    uint8_t* mpText = nullptr;
    uint32_t mTextSize = 0;
    uint32_t mTextCapacity = 0;
    // kMaxAttributes records, then as many handler records.
    Record* mpRecords = nullptr;
    KxXmlAttribute* mpAttributes = nullptr;
    uint32_t mAttributeCount = 0;
    uint32_t mPiData = 0;
    State mState = State::START;
    uint32_t mSpaceRun = 0;
    uint32_t mEntityValue = 0;
    uint32_t mEntityDigits = 0;
    int64_t mOpenElements = 0;
    bool mbSawElement = false;
};

bool KxXmlTokenizer::parse(KxXmlHandler* handler)
{
    mbComplete = false;
    mEncoding = ENCODING_UTF8;
    if (!handler || !mpStream)
        return false;
    Parse parse(*this, *handler);
    return parse.run();
}

bool KxXmlTokenizer::Parse::run()
{
    KxAllocator* allocator = temporaryAllocator();
    mpBlock = static_cast<uint8_t*>(allocator->allocate(kBlockSize, 16));
    mpText = static_cast<uint8_t*>(allocator->allocate(kFirstTextCapacity, 16));
    mpRecords =
        static_cast<Record*>(allocator->allocate(kMaxAttributes * (sizeof(Record) + sizeof(KxXmlAttribute)), 16));
    mTextCapacity = mpText ? kFirstTextCapacity : 0;
    bool ok = mpBlock && mpText && mpRecords;
    if (ok)
        mpAttributes = reinterpret_cast<KxXmlAttribute*>(mpRecords + kMaxAttributes);
    while (ok) {
        const uint32_t n = mOwner.mpStream->read(mpBlock, kBlockSize);
        if (n == 0)
            break;
        // The handler's flag only changes inside its events, which only
        // step calls: testing it before each run and step tests it before
        // each byte.
        for (uint32_t i = 0; i < n && ok;) {
            ok = !mHandler.mbError && takeRun(mpBlock, i, n);
            if (ok && i < n)
                ok = !mHandler.mbError && step(mpBlock[i++]);
        }
    }
    // A handler that failed on the last byte fails the parse as well.
    if (!ok || mHandler.mbError) {
        mHandler.error(kUnknownError);
        return false;
    }
    mHandler.endDocument();
    mOwner.mbComplete = mbSawElement && mOpenElements == 0 && mState == State::BETWEEN_TAGS;
    return true;
}

bool KxXmlTokenizer::Parse::grow(uint32_t n)
{
    uint64_t capacity = mTextCapacity;
    while (capacity - mTextSize < n)
        capacity *= 2;
    if (capacity > kMaxTextCapacity)
        return false;
    KxAllocator* allocator = temporaryAllocator();
    auto* grown = static_cast<uint8_t*>(allocator->allocate(uint32_t(capacity), 16));
    if (!grown)
        return false;
    std::memcpy(grown, mpText, mTextSize);
    allocator->free(mpText);
    mpText = grown;
    mTextCapacity = uint32_t(capacity);
    return true;
}

bool KxXmlTokenizer::Parse::push(uint8_t b)
{
    if (!reserve(1))
        return false;
    mpText[mTextSize++] = b;
    return true;
}

// Takes the bytes from i on that the current state only appends or ignores
// in one go and moves i to the first byte step has to see; every state
// ends as it would byte by byte. False when the text buffer cannot grow.
bool KxXmlTokenizer::Parse::takeRun(const uint8_t* bytes, uint32_t& i, uint32_t n)
{
    const uint8_t* p = bytes + i;
    const uint8_t* end = bytes + n;
    const uint8_t* stop = p;
    auto skipTo = [&](uint8_t c) {
        const void* found = std::memchr(p, c, size_t(end - p));
        i = found ? uint32_t(static_cast<const uint8_t*>(found) - bytes) : n;
        return true;
    };
    switch (mState) {
        case State::BETWEEN_TAGS:
            return skipTo('<');
        case State::COMMENT:
            return skipTo('-');
        case State::MARKUP_END:
            return skipTo('>');
        case State::BETWEEN_ATTRIBUTES:
            while (stop < end && isSpace(*stop))
                ++stop;
            i = uint32_t(stop - bytes);
            return true;
        case State::VALUE:
            stop = findStop(p, end, STOP_VALUE);
            break;
        case State::ELEMENT_NAME:
            stop = findStop(p, end, STOP_ELEMENT);
            break;
        case State::ATTRIBUTE_NAME:
            stop = findStop(p, end, STOP_ATTRIBUTE);
            break;
        case State::TEXT: {
            // Up to one byte short of a full piece: step reports the piece.
            const uint32_t room = kTextPiece - 1 - mTextSize;
            if (uint32_t(end - p) > room)
                end = p + room;
            stop = findStop(p, end, STOP_TEXT);
            if (stop != p)
                mSpaceRun = 0;
            break;
        }
        default:
            return true;
    }
    const uint32_t run = uint32_t(stop - p);
    if (run == 0)
        return true;
    if (!reserve(run))
        return false;
    std::memcpy(mpText + mTextSize, p, run);
    mTextSize += run;
    i += run;
    return true;
}

bool KxXmlTokenizer::Parse::beginAttribute()
{
    if (mAttributeCount == kMaxAttributes)
        return false;
    mpRecords[mAttributeCount].name = mTextSize;
    mpRecords[mAttributeCount].value = mTextSize;
    return true;
}

// Appends the converted copy of the text at offset and points offset at it;
// a text that needs no conversion or does not convert stays.
bool KxXmlTokenizer::Parse::convert(uint32_t& offset)
{
    if (KxText::isAscii(textAt(offset), -1))
        return true;
    const KxText::Encoding encoding = KxText::detectEncoding(textAt(offset), -1);
    const bool fromSjis = mOwner.mMode == MODE_SJIS_TO_UTF8;
    if (fromSjis ? encoding != KxText::Encoding::SJIS
                 : encoding != KxText::Encoding::UTF8 && encoding != KxText::Encoding::UTF8_BOM)
        return true;
    auto converter = fromSjis ? &KxText::sjisToUtf8 : &KxText::utf8ToSjis;
    const int32_t need = converter(textAt(offset), -1, nullptr, 0);
    if (need <= 0)
        return true;
    const uint32_t start = mTextSize;
    for (int32_t i = 0; i < need; ++i)
        if (!push(0))
            return false;
    if (converter(textAt(offset), -1, reinterpret_cast<char*>(mpText + start), need) != need) {
        mTextSize = start;
        return true;
    }
    offset = start;
    return true;
}

bool KxXmlTokenizer::Parse::completeStartTag()
{
    const bool converts = mOwner.mMode == MODE_SJIS_TO_UTF8 || mOwner.mMode == MODE_UTF8_TO_SJIS;
    for (uint32_t i = 0; converts && i < mAttributeCount; ++i)
        if (!convert(mpRecords[i].name) || !convert(mpRecords[i].value))
            return false;
    for (uint32_t i = 0; i < mAttributeCount; ++i)
        mpAttributes[i] = {textAt(mpRecords[i].name), textAt(mpRecords[i].value)};
    mHandler.startElement(textAt(0), mpAttributes, mAttributeCount);
    ++mOpenElements;
    mbSawElement = true;
    return true;
}

void KxXmlTokenizer::Parse::reportText()
{
    if (mTextSize > 1 || (mTextSize == 1 && mpText[0] != ' ')) {
        if (!push(0))
            return;
        mHandler.characters(textAt(0), mTextSize);
    }
}

// Called when the collected text reaches kTextPiece bytes: the part before
// the last space is reported and the rest stays collected; a text without a
// space is reported whole.
bool KxXmlTokenizer::Parse::flushLongText()
{
    uint32_t space = mTextSize;
    while (space > 0 && mpText[space - 1] != ' ')
        --space;
    if (space > 1) {
        const uint32_t cut = space - 1;
        mpText[cut] = 0;
        mHandler.characters(textAt(0), cut);
        std::memmove(mpText, mpText + space, mTextSize - space);
        mTextSize -= space;
    } else if (space == 1) {
        std::memmove(mpText, mpText + 1, mTextSize - 1);
        --mTextSize;
    } else {
        if (!push(0))
            return false;
        mHandler.characters(textAt(0), kTextPiece);
        mTextSize = 0;
    }
    return true;
}

bool KxXmlTokenizer::Parse::endEntity(uint8_t value)
{
    if (!push(value))
        return false;
    mState = State::VALUE;
    return true;
}

// Runs one byte through the state machine; false after an error.
bool KxXmlTokenizer::Parse::step(uint8_t b)
{
    switch (mState) {
        case State::START:
            if (b == 0xFF)
                mState = State::AFTER_FF;
            else if (b == 0xFE)
                mState = State::AFTER_FE;
            else if (b == 0xEF)
                mState = State::AFTER_EF;
            else if (b == '<')
                mState = State::TAG_OPEN;
            else
                mState = State::ERROR;
            break;
        case State::AFTER_FF:
            if (b == 0xFE)
                mOwner.mEncoding = ENCODING_UTF16_LE;
            mState = State::BETWEEN_TAGS;
            break;
        case State::AFTER_FE:
            if (b == 0xFF)
                mOwner.mEncoding = ENCODING_UTF16_BE;
            mState = State::BETWEEN_TAGS;
            break;
        case State::AFTER_EF:
            if (b == 0xBF) {
                mOwner.mEncoding = ENCODING_UTF8;
                mState = State::BETWEEN_TAGS;
            } else if (b != 0xBB) {
                mState = State::BETWEEN_TAGS;
            }
            break;
        case State::BETWEEN_TAGS:
            if (b == '<')
                mState = State::TAG_OPEN;
            break;
        case State::TAG_OPEN:
        case State::TAG_OPEN_SPACE:
            if (mState == State::TAG_OPEN && b == '?') {
                mState = State::PI_OPEN;
            } else if (mState == State::TAG_OPEN && b == '!') {
                mState = State::BANG;
            } else if (mState == State::TAG_OPEN && b == '/') {
                mState = State::END_TAG_OPEN;
            } else if (isSpace(b)) {
                mState = State::TAG_OPEN_SPACE;
            } else {
                // The element name starts the text buffer.
                clearText();
                mAttributeCount = 0;
                if (!push(b))
                    return false;
                mState = State::ELEMENT_NAME;
            }
            break;
        case State::ELEMENT_NAME:
            if (b == '/' || b == '>' || isSpace(b)) {
                if (!push(0))
                    return false;
                if (b == '>') {
                    if (!completeStartTag())
                        return false;
                    clearText();
                    mSpaceRun = 0;
                    mState = State::TEXT;
                } else {
                    mState = b == '/' ? State::AFTER_SLASH : State::BETWEEN_ATTRIBUTES;
                }
            } else if (!push(b)) {
                return false;
            }
            break;
        case State::BETWEEN_ATTRIBUTES:
        case State::AFTER_VALUE:
            if (b == '/') {
                mState = State::AFTER_SLASH;
            } else if (b == '>') {
                if (!completeStartTag())
                    return false;
                clearText();
                mSpaceRun = 0;
                mState = State::TEXT;
            } else if (isSpace(b)) {
                mState = State::BETWEEN_ATTRIBUTES;
            } else if (mState == State::BETWEEN_ATTRIBUTES) {
                // Attributes must be separated by white space: after a value
                // other bytes are dropped.
                if (!beginAttribute() || !push(b))
                    return false;
                mState = State::ATTRIBUTE_NAME;
            }
            break;
        case State::ATTRIBUTE_NAME:
            if (b == '=' || isSpace(b)) {
                if (!push(0))
                    return false;
                mState = State::BEFORE_VALUE;
            } else if (!push(b)) {
                return false;
            }
            break;
        case State::BEFORE_VALUE:
            if (b == '"') {
                mpRecords[mAttributeCount].value = mTextSize;
                mState = State::VALUE_FIRST;
            }
            break;
        case State::VALUE_FIRST:
        case State::VALUE:
            if (b == '"') {
                if (!push(0))
                    return false;
                ++mAttributeCount;
                mState = State::AFTER_VALUE;
            } else if (b == '&') {
                startEntity();
            } else {
                if (!push(b))
                    return false;
                mState = State::VALUE;
            }
            break;
        case State::AFTER_SLASH:
            if (b != '>')
                return false;
            if (!completeStartTag())
                return false;
            mHandler.endElement(textAt(0));
            --mOpenElements;
            clearText();
            mState = State::BETWEEN_TAGS;
            break;
        case State::TEXT:
            if (b == '<') {
                reportText();
                mState = State::TAG_OPEN;
                break;
            }
            if (isSpace(b)) {
                if (mSpaceRun++ != 0)
                    break;
                b = ' ';
            } else {
                mSpaceRun = 0;
            }
            if (!push(b))
                return false;
            if (mTextSize == kTextPiece && !flushLongText())
                return false;
            break;
        case State::END_TAG_OPEN:
            if (!isSpace(b)) {
                clearText();
                if (!push(b))
                    return false;
                mState = State::END_TAG_NAME;
            }
            break;
        case State::END_TAG_NAME:
            if (b == '>') {
                if (!push(0))
                    return false;
                mHandler.endElement(textAt(0));
                --mOpenElements;
                clearText();
                mState = State::BETWEEN_TAGS;
            } else if (!isSpace(b) && !push(b)) {
                return false;
            }
            break;
        case State::PI_OPEN:
            if (b == 'x') {
                mHandler.xmlDeclaration();
                mState = State::DECLARATION;
            } else {
                clearText();
                if (!push(b))
                    return false;
                mState = State::PI_TARGET;
            }
            break;
        case State::PI_TARGET:
            if (isSpace(b)) {
                if (!push(0))
                    return false;
                mPiData = mTextSize;
                mState = State::PI_DATA;
            } else if (!push(b)) {
                return false;
            }
            break;
        case State::PI_DATA:
            if (b == '?') {
                if (!push(0))
                    return false;
                mHandler.processingInstruction(textAt(0), textAt(mPiData));
                clearText();
                mState = State::MARKUP_END;
            } else if (!push(b)) {
                return false;
            }
            break;
        case State::DECLARATION:
            if (b == 'v')
                mState = State::VERSION_QUOTE;
            else if (b == 'e')
                mState = State::ENCODING_QUOTE;
            else if (b == '>')
                mState = State::BETWEEN_TAGS;
            break;
        case State::VERSION_QUOTE:
            if (b == '"')
                mState = State::VERSION_VALUE;
            break;
        case State::VERSION_VALUE:
            if (b == '"')
                mState = State::DECLARATION;
            break;
        case State::ENCODING_QUOTE:
            if (b == '"') {
                clearText();
                mState = State::ENCODING_VALUE;
            }
            break;
        case State::ENCODING_VALUE:
            if (b == '"') {
                if (!push(0))
                    return false;
                const char* value = textAt(0);
                if (findTextNoCase(value, "shift-jis"))
                    mOwner.mEncoding = ENCODING_SJIS;
                else if (findTextNoCase(value, "utf-8"))
                    mOwner.mEncoding = ENCODING_UTF8;
                clearText();
                mState = State::DECLARATION;
            } else if (!push(b)) {
                return false;
            }
            break;
        case State::BANG:
            mState = b == '-' ? State::BANG_DASH : State::MARKUP_END;
            break;
        case State::BANG_DASH:
            if (b == '-')
                mState = State::COMMENT;
            break;
        case State::COMMENT:
            if (b == '-')
                mState = State::COMMENT_DASH;
            break;
        case State::COMMENT_DASH:
            mState = b == '-' ? State::MARKUP_END : State::COMMENT;
            break;
        case State::MARKUP_END:
            if (b == '>')
                mState = State::BETWEEN_TAGS;
            break;
        case State::ENTITY:
            if (b == 'l' || b == 'g' || b == 'q') {
                if (!push(b == 'l' ? '<' : b == 'g' ? '>' : '"'))
                    return false;
                mState = State::ENTITY_SKIP;
            } else if (b == 'a') {
                mState = State::ENTITY_A;
            } else if (b == '#') {
                mEntityValue = 0;
                mEntityDigits = 0;
                mState = State::ENTITY_NUMBER;
            } else {
                return false;
            }
            break;
        case State::ENTITY_A:
            if (b != 'm' && b != 'p')
                return false;
            if (!push(b == 'm' ? '&' : '\''))
                return false;
            mState = State::ENTITY_SKIP;
            break;
        case State::ENTITY_NUMBER:
            if (b == 'x' || b == 'X') {
                mState = State::ENTITY_HEX;
            } else if (b == '0') {
                mEntityDigits = 1;
                mState = State::ENTITY_ZERO;
            } else if (b >= '1' && b <= '9') {
                mEntityValue = b - '0';
                mEntityDigits = 1;
                mState = State::ENTITY_DECIMAL;
            } else {
                return false;
            }
            break;
        case State::ENTITY_ZERO:
            if (b == 'x' || b == 'X') {
                mEntityDigits = 0;
                mState = State::ENTITY_HEX;
                break;
            }
            mState = State::ENTITY_DECIMAL;
            [[fallthrough]];
        case State::ENTITY_DECIMAL:
            if (b == ';')
                return endEntity(static_cast<uint8_t>(mEntityValue));
            if (b < '0' || b > '9' || mEntityDigits == 3)
                return false;
            mEntityValue = mEntityValue * 10 + (b - '0');
            ++mEntityDigits;
            break;
        case State::ENTITY_HEX:
            if (b == ';' && mEntityDigits > 0)
                return endEntity(static_cast<uint8_t>(mEntityValue));
            if (hexDigitValue(char(b)) < 0 || mEntityDigits == 2)
                return false;
            mEntityValue = mEntityValue * 16 + static_cast<uint32_t>(hexDigitValue(char(b)));
            ++mEntityDigits;
            break;
        case State::ENTITY_SKIP:
            if (b == ';')
                mState = State::VALUE;
            break;
        case State::ERROR:
            return false;
    }
    return mState != State::ERROR;
}
