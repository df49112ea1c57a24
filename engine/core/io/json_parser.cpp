#include "engine/core/io/json_parser.h"

#include <locale.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "engine/core/base/hex_digit.h"
#include "engine/core/io/stream.h"
#include "engine/core/memory/allocator.h"

namespace {

constexpr const char* kNoMemory = "No enough memory";
constexpr uint32_t kReplacementCharacter = 0xFFFD;

KxAllocator* temporaryAllocator()
{
    return KxAllocator::getCategoryAllocator(KxMemoryAllocator::TEMPORARY);
}

// Growable bytes from the TEMPORARY category, always with room for a
// terminator. Growth that cannot be had leaves the buffer as it was.
class ByteBuffer {
public:
    ByteBuffer() = default;
    ByteBuffer(const ByteBuffer&) = delete;
    ByteBuffer& operator=(const ByteBuffer&) = delete;
    ~ByteBuffer()
    {
        if (mpData)
            mpAllocator->free(mpData);
    }

    bool push(uint8_t b)
    {
        if (mSize + 1 >= mCapacity && !grow(uint64_t(mSize) + 2))
            return false;
        mpData[mSize++] = b;
        return true;
    }
    bool append(const uint8_t* bytes, uint32_t n)
    {
        if (uint64_t(mSize) + n >= mCapacity && !grow(uint64_t(mSize) + n + 1))
            return false;
        std::memcpy(mpData + mSize, bytes, n);
        mSize += n;
        return true;
    }
    void clear() { mSize = 0; }
    void pop() { --mSize; }
    bool isEmpty() const { return mSize == 0; }
    uint8_t back() const { return mpData[mSize - 1]; }
    uint32_t size() const { return mSize; }
    // Zero-terminated; never null.
    const char* text()
    {
        if (!mpData)
            return "";
        mpData[mSize] = 0;
        return reinterpret_cast<const char*>(mpData);
    }

private:
    // Tokens and nesting beyond this are refused as out of memory.
    static constexpr uint64_t kMaxCapacity = uint64_t(1) << 30;

    bool grow(uint64_t need)
    {
        if (need > kMaxCapacity)
            return false;
        uint64_t capacity = std::max<uint64_t>(mCapacity, 64);
        while (capacity < need)
            capacity *= 2;
        capacity = std::min(capacity, kMaxCapacity);
        KxAllocator* allocator = mpAllocator ? mpAllocator : temporaryAllocator();
        uint8_t* data = allocator ? static_cast<uint8_t*>(allocator->allocate(uint32_t(capacity), 16)) : nullptr;
        if (!data)
            return false;
        if (mpData) {
            std::memcpy(data, mpData, mSize);
            allocator->free(mpData);
        }
        mpAllocator = allocator;
        mpData = data;
        mCapacity = uint32_t(capacity);
        return true;
    }

    KxAllocator* mpAllocator = nullptr; // the one that made mpData
    uint8_t* mpData = nullptr;
    uint32_t mSize = 0;
    uint32_t mCapacity = 0;
};

// Bytes that a number or keyword simply appends: not the separators that
// end it, the line breaks it skips, the zero or the marks of a real.
constexpr std::array<bool, 256> buildPlainTokenBytes()
{
    std::array<bool, 256> plain{};
    plain.fill(true);
    for (uint8_t c : {'\t', ' ', ',', ']', '}', '\n', '\r', '\0', '.', 'e', 'E'})
        plain[c] = false;
    return plain;
}

constexpr std::array<bool, 256> kPlainTokenByte = buildPlainTokenBytes();

bool isHighSurrogate(uint32_t c)
{
    return c >= 0xD800 && c <= 0xDBFF;
}

bool isLowSurrogate(uint32_t c)
{
    return c >= 0xDC00 && c <= 0xDFFF;
}

// "%lld" on the token: the leading integer, saturated; 0 when there is none.
int64_t readInteger(const char* text, uint32_t length)
{
    int64_t value = 0;
    const std::from_chars_result r = std::from_chars(text, text + length, value);
    if (r.ec == std::errc::result_out_of_range)
        return text[0] == '-' ? INT64_MIN : INT64_MAX;
    return r.ec == std::errc() ? value : 0;
}

// "%lf" on the token in the C locale: the leading real; 0 when there is none.
double readReal(const char* text, uint32_t length)
{
    double value = 0.0;
    const std::from_chars_result r = std::from_chars(text, text + length, value);
    if (r.ec == std::errc::result_out_of_range) {
        // Infinity or zero with the right sign, as strtod gives them.
        static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(0));
        return cLocale ? strtod_l(text, nullptr, cLocale) : 0.0;
    }
    return r.ec == std::errc() ? value : 0.0;
}

// The state of one parse, carried across pieces.
class Scanner {
public:
    explicit Scanner(KxJsonHandler& handler) : mHandler(handler) {}

    // Processes one piece; false when the parse stops in it (an error, or a
    // zero byte between tokens).
    bool feed(const uint8_t* bytes, uint32_t n);

    bool hasError() const { return mbError; }
    const char* getMessage() const { return mMessage; }
    bool isComplete() const { return !mbError && mState == State::BETWEEN && mContainers.isEmpty() && mbValueSeen; }

private:
    enum class State : uint8_t { BETWEEN, STRING, NUMBER, KEYWORD, UNICODE };
    enum Container : uint8_t { ARRAY = 1, OBJECT = 2 };

    bool between(uint8_t c);
    bool inString(uint8_t c);
    bool inUnicode(uint8_t c);
    bool inNumber(uint8_t c);
    bool inKeyword(uint8_t c);
    bool open(Container kind);
    bool close(Container kind, const char* message);
    bool endValue(uint8_t c);
    bool startToken(State state, uint8_t c);
    bool addByte(uint8_t c);
    bool addBytes(const uint8_t* bytes, uint32_t n);
    bool addPacked(uint32_t packed);
    bool addCodeUnit(uint32_t unit);
    bool flushHighSurrogate();
    void reportNumber();
    bool fail(const char* format, ...) __attribute__((format(printf, 2, 3)));

    KxJsonHandler& mHandler;
    State mState = State::BETWEEN;
    ByteBuffer mToken;
    ByteBuffer mContainers;
    bool mbEscape = false;
    bool mbAfterColon = false;
    bool mbStringIsValue = false;
    bool mbReal = false; // the number has a point or an exponent
    bool mbValueSeen = false;
    bool mbError = false;
    int32_t mDigitsLeft = 0;
    uint32_t mCode = 0;
    uint32_t mPendingHigh = 0; // a \u high surrogate waiting for its low half
    char mMessage[1024] = {};
};

bool Scanner::feed(const uint8_t* bytes, uint32_t n)
{
    for (uint32_t i = 0; i < n; ++i) {
        switch (mState) {
            case State::BETWEEN:
                if (!between(bytes[i]))
                    return false;
                break;
            case State::STRING:
                if (!mbEscape && mPendingHigh == 0) {
                    // Ordinary bytes go in as one run.
                    const uint32_t start = i;
                    while (i < n && bytes[i] != '"' && bytes[i] != '\\' && bytes[i] != 0)
                        ++i;
                    if (i > start && !addBytes(bytes + start, i - start))
                        return false;
                    if (i == n)
                        return true;
                }
                if (!inString(bytes[i]))
                    return false;
                break;
            case State::NUMBER:
            case State::KEYWORD: {
                // Bytes without a meaning of their own go in as one run.
                const uint32_t start = i;
                while (i < n && kPlainTokenByte[bytes[i]])
                    ++i;
                if (i > start && !addBytes(bytes + start, i - start))
                    return false;
                if (i == n)
                    return true;
                if (!(mState == State::NUMBER ? inNumber(bytes[i]) : inKeyword(bytes[i])))
                    return false;
                break;
            }
            case State::UNICODE:
                if (!inUnicode(bytes[i]))
                    return false;
                break;
        }
    }
    return true;
}

bool Scanner::between(uint8_t c)
{
    switch (c) {
        case 0:
            return false;
        case '\t':
        case '\n':
        case '\r':
        case ' ':
        case ',':
        case '.':
            return true;
        case '"':
            mToken.clear();
            mbEscape = false;
            mbStringIsValue = mbAfterColon || mContainers.isEmpty() || mContainers.back() == ARRAY;
            mState = State::STRING;
            return true;
        case ':':
            if (mbAfterColon)
                return fail("Not key");
            mbAfterColon = true;
            return true;
        case '[':
            return open(ARRAY);
        case ']':
            return close(ARRAY, "Outside array");
        case '{':
            return open(OBJECT);
        case '}':
            return close(OBJECT, "Outside object");
        case 'f':
        case 'n':
        case 't':
            return startToken(State::KEYWORD, c);
        default:
            if (c == '-' || (c >= '0' && c <= '9'))
                return startToken(State::NUMBER, c);
            return fail("Unknown character '%1c'", c);
    }
}

bool Scanner::startToken(State state, uint8_t c)
{
    mToken.clear();
    mbReal = false;
    mState = state;
    return addByte(c);
}

bool Scanner::open(Container kind)
{
    if (!mContainers.push(kind))
        return fail("%s", kNoMemory);
    if (kind == ARRAY)
        mHandler.onStartArray();
    else
        mHandler.onStartObject();
    mbAfterColon = false;
    mbValueSeen = true;
    return true;
}

bool Scanner::close(Container kind, const char* message)
{
    if (mContainers.isEmpty() || mContainers.back() != kind)
        return fail("%s", message);
    mContainers.pop();
    if (kind == ARRAY)
        mHandler.onEndArray();
    else
        mHandler.onEndObject();
    return true;
}

bool Scanner::inString(uint8_t c)
{
    if (mbEscape) {
        mbEscape = false;
        switch (c) {
            case 'u':
                mCode = 0;
                mDigitsLeft = 4;
                mState = State::UNICODE;
                return true;
            case 'b':
                return addByte(8);
            case 'f':
                return addByte(12);
            case 'n':
                return addByte(10);
            case 'r':
                return addByte(13);
            case 't':
                return addByte(9);
            default: // '"', '\\', '/' and any other byte stand for themselves
                return addByte(c);
        }
    }
    if (c == '"') {
        if (!flushHighSurrogate())
            return false;
        mState = State::BETWEEN;
        const char* text = mToken.text();
        if (mbStringIsValue) {
            mHandler.onString(text, int32_t(mToken.size()));
            mbAfterColon = false;
            mbValueSeen = true;
        } else {
            mHandler.onKey(text, int32_t(mToken.size()));
        }
        return true;
    }
    if (c == '\\') {
        if (!mbStringIsValue)
            return fail("Cannot escape property name");
        mbEscape = true;
        return true;
    }
    return addByte(c);
}

bool Scanner::inUnicode(uint8_t c)
{
    const int32_t value = hexDigitValue(char(c));
    if (value < 0)
        return fail("Invalid unicode number");
    mCode |= uint32_t(value) << (4 * (mDigitsLeft - 1));
    if (--mDigitsLeft != 0)
        return true;
    mState = State::STRING;
    return addCodeUnit(mCode);
}

// A surrogate pair becomes one character; a half without its partner
// becomes U+FFFD, since no valid UTF-8 can hold it.
bool Scanner::addCodeUnit(uint32_t unit)
{
    if (mPendingHigh != 0) {
        const uint32_t high = mPendingHigh;
        mPendingHigh = 0;
        if (isLowSurrogate(unit))
            return addPacked(KxJsonParser::packUtf8(0x10000 + ((high - 0xD800) << 10) + (unit - 0xDC00)));
        if (!addPacked(KxJsonParser::packUtf8(kReplacementCharacter)))
            return false;
    }
    if (isHighSurrogate(unit)) {
        mPendingHigh = unit;
        return true;
    }
    return addPacked(KxJsonParser::packUtf8(isLowSurrogate(unit) ? kReplacementCharacter : unit));
}

bool Scanner::flushHighSurrogate()
{
    if (mPendingHigh == 0)
        return true;
    mPendingHigh = 0;
    return addPacked(KxJsonParser::packUtf8(kReplacementCharacter));
}

// The bytes highest first; the upper three only when not zero.
bool Scanner::addPacked(uint32_t packed)
{
    for (int32_t shift = 24; shift > 0; shift -= 8)
        if (uint8_t(packed >> shift) != 0 && !addByte(uint8_t(packed >> shift)))
            return false;
    return addByte(uint8_t(packed));
}

// A zero byte adds nothing: texts handed on never hold one.
bool Scanner::addByte(uint8_t c)
{
    if (c == 0)
        return true;
    if (mState == State::STRING && !flushHighSurrogate())
        return false;
    if (!mToken.push(c))
        return fail("%s", kNoMemory);
    return true;
}

bool Scanner::addBytes(const uint8_t* bytes, uint32_t n)
{
    if (!mToken.append(bytes, n))
        return fail("%s", kNoMemory);
    return true;
}

bool Scanner::inNumber(uint8_t c)
{
    switch (c) {
        case '\t':
        case ' ':
        case ',':
        case ']':
        case '}':
            reportNumber();
            return endValue(c);
        case '\n':
        case '\r':
            return true;
        case '.':
        case 'e':
        case 'E':
            mbReal = true;
            return addByte(c);
        default:
            return addByte(c);
    }
}

void Scanner::reportNumber()
{
    const char* text = mToken.text();
    if (mbReal) {
        mHandler.onDouble(readReal(text, mToken.size()));
    } else {
        const int64_t value = readInteger(text, mToken.size());
        mHandler.onInt64(value);
        mHandler.onInteger(value);
    }
    mbValueSeen = true;
}

bool Scanner::inKeyword(uint8_t c)
{
    switch (c) {
        case '\t':
        case ' ':
        case ',':
        case ']':
        case '}': {
            const char* text = mToken.text();
            if (std::strcmp(text, "true") == 0)
                mHandler.onTrue();
            else if (std::strcmp(text, "false") == 0)
                mHandler.onFalse();
            else if (std::strcmp(text, "null") == 0)
                mHandler.onNull();
            else
                return fail("Unknown keyword \"%s\"", text);
            mbValueSeen = true;
            return endValue(c);
        }
        case '\n':
        case '\r':
            return true;
        default:
            return addByte(c);
    }
}

bool Scanner::endValue(uint8_t c)
{
    mbAfterColon = false;
    mState = State::BETWEEN;
    if (c == ']')
        return close(ARRAY, "Outside array (end of value)");
    if (c == '}')
        return close(OBJECT, "Outside object (end of value)");
    return true;
}

bool Scanner::fail(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::vsnprintf(mMessage, sizeof(mMessage), format, args);
    va_end(args);
    mbError = true;
    return false;
}

} // namespace

bool KxJsonParser::parse(KxJsonHandler* handler)
{
    mbComplete = false;
    if (!handler)
        return false;
    KxAllocator* allocator = temporaryAllocator();
    uint8_t* piece = allocator ? static_cast<uint8_t*>(allocator->allocate(kPieceSize, 16)) : nullptr;
    if (!piece) {
        handler->onError(kNoMemory);
        return false;
    }

    Scanner scanner(*handler);
    while (mpStream) {
        // A stream that claims more than was asked for is held to the piece.
        const uint32_t n = std::min(mpStream->read(piece, kPieceSize), kPieceSize);
        if (n == 0 || !scanner.feed(piece, n))
            break;
    }
    allocator->free(piece);

    if (scanner.hasError()) {
        handler->onError(scanner.getMessage());
        return false;
    }
    mbComplete = scanner.isComplete();
    return true;
}

uint32_t KxJsonParser::packUtf8(uint32_t codePoint)
{
    const uint32_t c = codePoint & 0x1FFFFF;
    if (c < 0x80)
        return c;
    if (c < 0x800)
        return (0xC0 | c >> 6) << 8 | (0x80 | (c & 0x3F));
    if (c < 0x10000)
        return (0xE0 | c >> 12) << 16 | (0x80 | ((c >> 6) & 0x3F)) << 8 | (0x80 | (c & 0x3F));
    return (0xF0 | ((c >> 18) & 0x07)) << 24 | (0x80 | ((c >> 12) & 0x3F)) << 16 | (0x80 | ((c >> 6) & 0x3F)) << 8 |
           (0x80 | (c & 0x3F));
}

void* KxJsonHandler::operator new(std::size_t size) noexcept
{
    return allocGlobal(uint32_t(size));
}

void KxJsonHandler::operator delete(void* p)
{
    freeGlobal(p);
}

void* KxJsonParser::operator new(std::size_t size) noexcept
{
    return allocGlobal(uint32_t(size));
}

void KxJsonParser::operator delete(void* p)
{
    freeGlobal(p);
}
