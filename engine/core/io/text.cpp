#include "engine/core/io/text.h"

#include <cstring>

namespace {

constexpr int64_t kMaxUnits = INT32_MAX;

// A source text read without passing its length; a negative length means up
// to the terminator. Callers stop at the first zero they read, so with a
// negative length no read goes past the terminator.
template <class Unit>
class Source {
public:
    Source(const Unit* text, int32_t length) : mpText(text), mLength(length) {}

    // The unit at i, or 0 at or past the end.
    Unit at(int64_t i) const { return mLength < 0 || i < mLength ? mpText[i] : Unit(0); }

private:
    const Unit* mpText;
    int64_t mLength;
};

// Collects converted units: only counts them without a destination, and
// keeps room for the terminator with one.
template <class Unit>
class Output {
public:
    Output(Unit* destination, int32_t capacity) : mpDestination(destination), mCapacity(capacity) {}

    // Writes a whole character or nothing; false when it does not fit.
    bool put(const Unit* units, int32_t n)
    {
        const int64_t limit = mpDestination ? mCapacity - 1 : kMaxUnits - 1;
        if (mCount + n > limit)
            return false;
        if (mpDestination)
            for (int32_t i = 0; i < n; ++i)
                mpDestination[mCount + i] = units[i];
        mCount += n;
        return true;
    }
    bool put(Unit unit) { return put(&unit, 1); }

    // The count including the terminator.
    int32_t finish()
    {
        terminate();
        return int32_t(mCount + 1);
    }
    int32_t fail()
    {
        terminate();
        return -1;
    }

private:
    void terminate()
    {
        if (mpDestination && mCapacity > 0)
            mpDestination[mCount] = 0;
    }

    Unit* mpDestination;
    int64_t mCapacity;
    int64_t mCount = 0;
};

bool isContinuation(uint8_t b)
{
    return b >= 0x80 && b <= 0xBF;
}

bool isTrail(uint8_t b)
{
    return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC);
}

bool isSurrogate(uint32_t c)
{
    return c >= 0xD800 && c <= 0xDFFF;
}

// A well-formed sequence of one to three bytes at i: its character and
// length, or a length of 0.
struct Decoded {
    uint32_t character;
    int32_t length;
};

Decoded decodeUtf8(const Source<uint8_t>& source, int64_t i)
{
    const uint8_t b0 = source.at(i);
    if (b0 < 0x80)
        return {b0, 1};
    if (b0 >= 0xC0 && b0 <= 0xDF) {
        const uint8_t b1 = source.at(i + 1);
        const uint32_t c = uint32_t(b0 & 0x1F) << 6 | (b1 & 0x3F);
        return isContinuation(b1) && c >= 0x80 ? Decoded{c, 2} : Decoded{0, 0};
    }
    if (b0 >= 0xE0 && b0 <= 0xEF) {
        const uint8_t b1 = source.at(i + 1);
        if (!isContinuation(b1))
            return {0, 0};
        const uint8_t b2 = source.at(i + 2);
        const uint32_t c = uint32_t(b0 & 0x0F) << 12 | uint32_t(b1 & 0x3F) << 6 | (b2 & 0x3F);
        return isContinuation(b2) && c >= 0x800 && !isSurrogate(c) ? Decoded{c, 3} : Decoded{0, 0};
    }
    return {0, 0};
}

uint16_t swapBytes(uint16_t unit)
{
    return uint16_t(unit >> 8 | unit << 8);
}

} // namespace

int32_t KxText::sjisToUtf8(const char* source, int32_t length, char* destination, int32_t capacity)
{
    Output<char> out(destination, capacity);
    if (!source || (destination && capacity <= 0))
        return out.fail();
    const Source<uint8_t> in(reinterpret_cast<const uint8_t*>(source), length);
    for (int64_t i = 0;;) {
        const uint8_t lead = in.at(i);
        if (lead == 0)
            break;
        const uint8_t trail = in.at(i + 1);
        const SjisClass c = classifySjis(lead, trail);
        if (c.kind == SjisKind::INVALID)
            return out.fail();
        if (c.kind == SjisKind::ASCII) {
            if (!out.put(char(lead)))
                return out.fail();
        } else {
            const SjisEntry* entry = c.kind == SjisKind::KATAKANA ? findSjis(0, lead) : findSjis(lead, trail);
            if (entry && !out.put(reinterpret_cast<const char*>(entry->utf8), int32_t(entry->utf8Length)))
                return out.fail();
        }
        i += c.count;
    }
    return out.finish();
}

int32_t KxText::utf8ToSjis(const char* source, int32_t length, char* destination, int32_t capacity)
{
    Output<char> out(destination, capacity);
    if (!source || (destination && capacity <= 0))
        return out.fail();
    const Source<uint8_t> in(reinterpret_cast<const uint8_t*>(source), length);
    for (int64_t i = 0;;) {
        if (in.at(i) == 0)
            break;
        const Decoded d = decodeUtf8(in, i);
        const SjisEntry* entry = d.length != 0 ? findUnicode(uint16_t(d.character)) : nullptr;
        if (!entry)
            return out.fail();
        const char bytes[2] = {char(entry->lead), char(entry->code)};
        const bool fits = entry->lead != 0 ? out.put(bytes, 2) : out.put(bytes[1]);
        if (!fits)
            return out.fail();
        i += d.length;
    }
    return out.finish();
}

int32_t KxText::utf16ToUtf8(const uint16_t* source, int32_t length, char* destination, int32_t capacity, bool bigEndian)
{
    Output<char> out(destination, capacity);
    if (!source || (destination && capacity <= 0))
        return out.fail();
    const Source<uint16_t> in(source, length);
    int64_t i = 0;
    if (in.at(0) == 0xFFFE) {
        bigEndian = true;
        i = 1;
    } else if (in.at(0) == 0xFEFF) {
        bigEndian = false;
        i = 1;
    }
    for (;; ++i) {
        uint16_t unit = in.at(i);
        if (unit == 0)
            break;
        if (bigEndian)
            unit = swapBytes(unit);
        char bytes[3];
        int32_t n;
        if (isSurrogate(unit)) {
            bytes[0] = ' ';
            n = 1;
        } else if (unit < 0x80) {
            bytes[0] = char(unit);
            n = 1;
        } else if (unit < 0x800) {
            bytes[0] = char(0xC0 | unit >> 6);
            bytes[1] = char(0x80 | (unit & 0x3F));
            n = 2;
        } else {
            bytes[0] = char(0xE0 | unit >> 12);
            bytes[1] = char(0x80 | ((unit >> 6) & 0x3F));
            bytes[2] = char(0x80 | (unit & 0x3F));
            n = 3;
        }
        if (!out.put(bytes, n))
            return out.fail();
    }
    return out.finish();
}

int32_t KxText::utf8ToUtf16(const char* source, int32_t length, uint16_t* destination, int32_t capacity, Utf16Form form)
{
    Output<uint16_t> out(destination, capacity);
    if (!source || (destination && capacity <= 0))
        return out.fail();
    const bool bigEndian = form != Utf16Form::LITTLE && form != Utf16Form::LITTLE_WITH_MARK;
    if (form == Utf16Form::LITTLE_WITH_MARK && !out.put(uint16_t(0xFEFF)))
        return out.fail();
    if (form == Utf16Form::BIG_WITH_MARK && !out.put(uint16_t(0xFFFE)))
        return out.fail();
    const Source<uint8_t> in(reinterpret_cast<const uint8_t*>(source), length);
    for (int64_t i = 0;;) {
        if (in.at(i) == 0)
            break;
        const Decoded d = decodeUtf8(in, i);
        if (d.length == 0)
            return out.fail();
        const uint16_t unit = uint16_t(d.character);
        if (!out.put(bigEndian ? swapBytes(unit) : unit))
            return out.fail();
        i += d.length;
    }
    return out.finish();
}

KxText::SjisClass KxText::classifySjis(uint8_t lead, uint8_t trail)
{
    if (lead < 0x80)
        return {1, SjisKind::ASCII};
    if (((lead >= 0x81 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xEF)) && isTrail(trail))
        return {2, SjisKind::DOUBLE_BYTE};
    if (lead >= 0xA1 && lead <= 0xDF)
        return {1, SjisKind::KATAKANA};
    return {0, SjisKind::INVALID};
}

int32_t KxText::utf8SequenceLength(uint8_t first)
{
    if (first < 0x80)
        return 1;
    if (first >= 0xC0 && first <= 0xDF)
        return 2;
    if (first >= 0xE0 && first <= 0xEF)
        return 3;
    if (first >= 0xF0 && first <= 0xF7)
        return 4;
    if (first >= 0xF8 && first <= 0xFB)
        return 5;
    if (first >= 0xFC && first <= 0xFD)
        return 6;
    return 0;
}

bool KxText::isAscii(const char* text, int32_t count, int32_t* position)
{
    if (!text)
        return true;
    for (int32_t i = 0; count < 0 || i < count; ++i) {
        const uint8_t b = uint8_t(text[i]);
        if (count < 0 && b == 0)
            break;
        if (b >= 0x80) {
            if (position)
                *position = i;
            return false;
        }
    }
    return true;
}

bool KxText::isSjisDoubleByte(uint8_t lead, uint8_t trail)
{
    return ((lead >= 0x81 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xFC)) && isTrail(trail);
}

KxText::Encoding KxText::detectEncoding(const char* text, int32_t length)
{
    if (!text)
        return Encoding::NONE;
    const int64_t n = length < 0 ? int64_t(std::strlen(text)) : length;
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(text);

    bool ascii = true;
    for (int64_t i = 0; i < n && bytes[i] != 0; ++i)
        if (bytes[i] >= 0x80) {
            ascii = false;
            break;
        }
    if (ascii)
        return Encoding::ASCII;

    // Shift-JIS: every character valid; counts the double-byte bytes.
    int64_t sjisCount = 0;
    Encoding candidate = Encoding::SJIS;
    for (int64_t i = 0; i < n;) {
        const SjisClass c = classifySjis(bytes[i], i + 1 < n ? bytes[i + 1] : 0);
        if (c.kind == SjisKind::INVALID) {
            candidate = Encoding::NONE;
            sjisCount = 0;
            break;
        }
        if (c.kind == SjisKind::DOUBLE_BYTE)
            sjisCount += 2;
        i += c.count;
    }

    // UTF-8: every sequence well started and continued (the last may be
    // cut off); counts the bytes of all sequences after the mark.
    const bool mark = n >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF;
    int64_t utf8Count = 0;
    for (int64_t i = mark ? 3 : 0; i < n;) {
        const int32_t sequence = utf8SequenceLength(bytes[i]);
        if (sequence == 0)
            return candidate;
        utf8Count += sequence;
        for (int64_t k = i + 1; k < i + sequence && k < n; ++k)
            if (!isContinuation(bytes[k]))
                return candidate;
        i += sequence;
    }
    if (utf8Count < sjisCount)
        return Encoding::SJIS;
    return mark ? Encoding::UTF8_BOM : Encoding::UTF8;
}
