#pragma once
#include <array>
#include <cstdint>

// Conversions between the engine's Shift-JIS texts (code page 932) and the
// UTF-8 and UTF-16 texts of files and the platform, encoding detection and
// byte classifiers. Stateless; any thread may call it.
//
// Every conversion has the form (source, source length, destination,
// capacity) -> units. A negative source length reads up to the terminating
// zero; a zero unit in the source always ends it. With a destination at most
// capacity - 1 units are written and a zero follows; the result counts the
// units written and the zero. Without one nothing is written and the result
// is the count needed. -1 for a null source, an invalid character, a
// capacity below 1 with a destination, a destination too small for the next
// whole character (the destination is still terminated where it stopped) or
// a result past the s32 range. No conversion reads past the source length.
class KxText {
public:
    // One code of code page 932: lead 0 for a single byte. Single bytes
    // 0x80-0xA0 and 0xE0-0xFF carry no character (UTF-8 length 0).
    struct SjisEntry {
        uint8_t lead;
        uint8_t code;
        uint16_t unicode;
        uint8_t utf8[4];
        uint32_t utf8Length;
    };
    // Single bytes 0x01-0xFF, then the double-byte codes with their NEC and
    // IBM extensions (the user-defined area is not mapped).
    static constexpr uint32_t kSjisTableSize = 7979;
    using SjisTable = std::array<SjisEntry, kSjisTableSize>;
    // Sorted by lead, then code.
    static const SjisTable sjisTable;

    enum class Encoding : int32_t {
        NONE = 0,
        ASCII = 1,
        SJIS = 2,
        UTF8_BOM = 3,
        UTF8 = 4,
    };

    enum class SjisKind : int32_t {
        INVALID = 0,
        ASCII = 1,
        KATAKANA = 2, // half-width, one byte
        DOUBLE_BYTE = 3,
    };
    struct SjisClass {
        int32_t count; // bytes of the character, 0 when invalid
        SjisKind kind;
    };

    // Byte order (and mark) of utf8ToUtf16's output.
    enum class Utf16Form : int32_t {
        LITTLE = 0,
        BIG = 1,
        LITTLE_WITH_MARK = 2, // 0xFEFF first
        BIG_WITH_MARK = 3,    // bytes FE FF first
    };

    // A code without a table entry converts to nothing; a byte that cannot
    // begin a character (leads 0x80, 0xA0, 0xF0-0xFF included) or a lead
    // without a valid trail byte is invalid.
    static int32_t sjisToUtf8(const char* source, int32_t length, char* destination, int32_t capacity);
    // Each character becomes the lowest code that maps to it; a character
    // outside the table (any four-byte sequence among them) is invalid.
    static int32_t utf8ToSjis(const char* source, int32_t length, char* destination, int32_t capacity);
    // A leading mark (0xFEFF or 0xFFFE) decides the byte order and is
    // skipped; otherwise bigEndian does. Each surrogate half becomes a space.
    static int32_t utf16ToUtf8(const uint16_t* source, int32_t length, char* destination, int32_t capacity,
                               bool bigEndian);
    // One- to three-byte sequences; a sequence that is cut short or has a
    // byte outside 0x80-0xBF after its first is invalid. length and capacity
    // count bytes and units respectively.
    static int32_t utf8ToUtf16(const char* source, int32_t length, uint16_t* destination, int32_t capacity,
                               Utf16Form form);

    // Lead 0x81-0x9F or 0xE0-0xEF with trail 0x40-0x7E or 0x80-0xFC is a
    // double-byte character; 0xA1-0xDF half-width katakana.
    static SjisClass classifySjis(uint8_t lead, uint8_t trail);
    // 1-6 from the first byte; 0 for 0x80-0xBF, 0xFE and 0xFF.
    static int32_t utf8SequenceLength(uint8_t first);
    // True when no byte below count (or before the zero when count is
    // negative) is 0x80 or above; otherwise false, with the first such
    // byte's index in position when given.
    static bool isAscii(const char* text, int32_t count, int32_t* position = nullptr);
    // Lead 0x81-0x9F or 0xE0-0xFC and trail 0x40-0x7E or 0x80-0xFC.
    static bool isSjisDoubleByte(uint8_t lead, uint8_t trail);
    // ASCII when no byte before the end or the first zero is 0x80 or above;
    // else Shift-JIS or UTF-8 by validity over all bytes, Shift-JIS winning
    // when its double-byte count is larger than the UTF-8 byte count.
    static Encoding detectEncoding(const char* text, int32_t length);

private:
    static const SjisEntry* findSjis(uint8_t lead, uint8_t code);
    // The first entry in table order with this character; null when none.
    static const SjisEntry* findUnicode(uint16_t unicode);
};
