#include "engine/core/io/text.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// glibc's converter: the reference for code page 932 and UTF-16.
class Iconv {
public:
    Iconv(const char* to, const char* from) : mHandle(iconv_open(to, from)) {}
    ~Iconv()
    {
        if (isValid())
            iconv_close(mHandle);
    }
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;

    bool isValid() const { return mHandle != iconv_t(-1); }

    // Null when any part of the input cannot be converted.
    std::optional<std::string> convert(std::string_view input)
    {
        iconv(mHandle, nullptr, nullptr, nullptr, nullptr);
        std::string out(input.size() * 4 + 16, '\0');
        char* in = const_cast<char*>(input.data());
        size_t inLeft = input.size();
        char* to = out.data();
        size_t outLeft = out.size();
        if (iconv(mHandle, &in, &inLeft, &to, &outLeft) == size_t(-1))
            return std::nullopt;
        out.resize(out.size() - outLeft);
        return out;
    }

private:
    iconv_t mHandle;
};

using Conversion = int32_t (*)(const char*, int32_t, char*, int32_t);

// Runs a byte conversion over exactly the given bytes: counting first, then
// into a buffer of the counted size. Null when it fails.
std::optional<std::string> run(Conversion convert, std::string_view input)
{
    const int32_t need = convert(input.data(), int32_t(input.size()), nullptr, 0);
    if (need < 0)
        return std::nullopt;
    std::string out(size_t(need), '\x7F');
    EXPECT_EQ(convert(input.data(), int32_t(input.size()), out.data(), need), need);
    EXPECT_EQ(out.back(), '\0');
    out.pop_back();
    return out;
}

std::optional<std::string> sjisToUtf8(std::string_view input)
{
    return run(&KxText::sjisToUtf8, input);
}

std::optional<std::string> utf8ToSjis(std::string_view input)
{
    return run(&KxText::utf8ToSjis, input);
}

std::string encodeUtf8(uint32_t c)
{
    std::string s;
    if (c < 0x80) {
        s += char(c);
    } else if (c < 0x800) {
        s += char(0xC0 | c >> 6);
        s += char(0x80 | (c & 0x3F));
    } else {
        s += char(0xE0 | c >> 12);
        s += char(0x80 | ((c >> 6) & 0x3F));
        s += char(0x80 | (c & 0x3F));
    }
    return s;
}

std::string hex(std::string_view bytes)
{
    std::string s;
    for (char c : bytes) {
        char part[4];
        std::snprintf(part, sizeof(part), "%02X", uint8_t(c));
        s += part;
    }
    return s;
}

std::string bytes(std::initializer_list<uint8_t> list)
{
    return std::string(list.begin(), list.end());
}

bool isSurrogate(uint32_t c)
{
    return c >= 0xD800 && c <= 0xDFFF;
}

TEST(KxTextCodePage932, TableIsSortedAndEveryEntryMatchesIconv)
{
    Iconv reference("UTF-8", "CP932");
    ASSERT_TRUE(reference.isValid());
    uint32_t previous = 0;
    for (const KxText::SjisEntry& e : KxText::sjisTable) {
        const uint32_t code = uint32_t(e.lead) << 8 | e.code;
        EXPECT_GT(code, previous);
        previous = code;
        const std::string sjis = e.lead ? bytes({e.lead, e.code}) : bytes({e.code});
        const std::string utf8(reinterpret_cast<const char*>(e.utf8), e.utf8Length);
        if (e.utf8Length == 0) {
            // Lead bytes and the unused single bytes: no character.
            EXPECT_TRUE(e.lead == 0 && ((e.code >= 0x80 && e.code <= 0xA0) || e.code >= 0xE0)) << hex(sjis);
            EXPECT_FALSE(reference.convert(sjis)) << hex(sjis);
        } else {
            EXPECT_EQ(reference.convert(sjis), utf8) << hex(sjis);
            EXPECT_EQ(encodeUtf8(e.unicode), utf8) << hex(sjis);
        }
    }
    EXPECT_EQ(KxText::sjisTable.front().code, 0x01);
    EXPECT_EQ(previous, 0xFC4Bu);
}

// Every single byte and every lead byte with every trail byte. Where the
// conversion differs from iconv it is for one of two documented reasons:
// leads 0xF0-0xFC (the user-defined area and the IBM extensions) are not
// double-byte leads, and a valid lead and trail without a character give
// nothing instead of an error.
TEST(KxTextCodePage932, SjisToUtf8AgreesWithIconvButForTheDocumentedCodes)
{
    Iconv reference("UTF-8", "CP932");
    ASSERT_TRUE(reference.isValid());
    uint32_t agreed = 0, highLeads = 0, withoutCharacter = 0;
    std::vector<std::string> unexpected;
    const auto check = [&](const std::string& sjis) {
        const std::optional<std::string> ours = sjisToUtf8(sjis);
        const std::optional<std::string> theirs = reference.convert(sjis);
        if (ours == theirs)
            ++agreed;
        else if (sjis.size() == 2 && uint8_t(sjis[0]) >= 0xF0 && !ours && theirs)
            ++highLeads;
        else if (sjis.size() == 2 && ours == "" && !theirs)
            ++withoutCharacter;
        else
            unexpected.push_back(hex(sjis));
    };
    for (uint32_t b = 0x01; b <= 0xFF; ++b)
        check(bytes({uint8_t(b)}));
    for (uint32_t lead = 0x80; lead <= 0xFF; ++lead)
        for (uint32_t trail = 0x01; trail <= 0xFF; ++trail)
            check(bytes({uint8_t(lead), uint8_t(trail)}));

    EXPECT_TRUE(unexpected.empty()) << unexpected.size() << " codes, first " << unexpected.front();
    EXPECT_EQ(highLeads, 1880u + 388u);            // F040-F9FC and FA40-FC4B
    EXPECT_EQ(withoutCharacter, 47u * 188 - 7336); // leads 81-9F and E0-EF
    EXPECT_GT(agreed, 7336u);
}

// Every character of the basic plane. Where the conversion differs from
// iconv it is for one of three documented reasons: the first code in table
// order wins, so the IBM characters that the NEC rows also hold get their
// NEC code (ED/EE) where iconv picks the IBM one (FA-FC); iconv's one-way
// mappings (U+00A5 to 0x5C, U+301C to 0x8160, ...) are not taken; and the
// user-defined area is not mapped.
TEST(KxTextCodePage932, Utf8ToSjisAgreesWithIconvButForTheDocumentedCharacters)
{
    Iconv reference("CP932", "UTF-8");
    ASSERT_TRUE(reference.isValid());
    uint32_t agreed = 0, necCodes = 0, oneWay = 0, userDefined = 0;
    std::vector<std::string> unexpected;
    for (uint32_t c = 1; c <= 0xFFFF; ++c) {
        if (isSurrogate(c))
            continue;
        const std::string utf8 = encodeUtf8(c);
        const std::optional<std::string> ours = utf8ToSjis(utf8);
        const std::optional<std::string> theirs = reference.convert(utf8);
        if (ours == theirs)
            ++agreed;
        else if (ours && theirs && uint8_t((*ours)[0]) >= 0xED && uint8_t((*ours)[0]) <= 0xEE &&
                 uint8_t((*theirs)[0]) >= 0xFA && sjisToUtf8(*ours) == utf8)
            ++necCodes;
        else if (!ours && theirs && c >= 0xE000 && c <= 0xF8FF)
            ++userDefined;
        else if (!ours && theirs && sjisToUtf8(*theirs) != utf8)
            ++oneWay;
        else
            unexpected.push_back(hex(utf8));
    }
    EXPECT_TRUE(unexpected.empty()) << unexpected.size() << " characters, first " << unexpected.front();
    EXPECT_EQ(necCodes, 373u);
    EXPECT_EQ(oneWay, 9u);
    EXPECT_EQ(userDefined, 1880u);
    EXPECT_EQ(agreed + necCodes + oneWay + userDefined, 0xFFFFu - 0x800);
}

TEST(KxTextCodePage932, EveryCharacterRoundTripsThroughItsFirstCode)
{
    for (const KxText::SjisEntry& e : KxText::sjisTable) {
        if (e.utf8Length == 0)
            continue;
        const std::string utf8(reinterpret_cast<const char*>(e.utf8), e.utf8Length);
        const std::optional<std::string> sjis = utf8ToSjis(utf8);
        ASSERT_TRUE(sjis) << hex(utf8);
        EXPECT_EQ(sjisToUtf8(*sjis), utf8) << hex(utf8);
    }
}

struct ConversionCase {
    const char* name;
    Conversion convert;
    std::string input;
    int32_t length; // -1: up to the zero
    int32_t capacity;
    int32_t result;
    std::string written; // up to the terminator
};

TEST(KxText, ByteConversionsFollowTheSharedCallingForm)
{
    const std::string a = bytes({0x82, 0xA0});           // hiragana a in Shift-JIS
    const std::string aUtf8 = bytes({0xE3, 0x81, 0x82}); // and in UTF-8
    const ConversionCase cases[] = {
        {"hiragana a", &KxText::sjisToUtf8, a, 2, 16, 4, aUtf8},
        {"half-width katakana", &KxText::sjisToUtf8, bytes({0xB1}), -1, 16, 4, bytes({0xEF, 0xBD, 0xB1})},
        {"exact fit", &KxText::sjisToUtf8, "abc", -1, 4, 4, "abc"},
        {"one short", &KxText::sjisToUtf8, "abc", -1, 3, -1, "ab"},
        {"character does not fit whole", &KxText::sjisToUtf8, "x" + a, -1, 4, -1, "x"},
        {"zero capacity", &KxText::sjisToUtf8, "abc", -1, 0, -1, ""},
        {"stops at a zero inside the length", &KxText::sjisToUtf8, std::string("ab\0cd", 5), 5, 16, 3, "ab"},
        {"length cuts the lead from its trail", &KxText::sjisToUtf8, a, 1, 16, -1, ""},
        {"valid code without character gives nothing", &KxText::sjisToUtf8, "a" + bytes({0x85, 0x40}) + "b", -1, 16, 3,
         "ab"},
        {"lead above 0xEF is invalid", &KxText::sjisToUtf8, "a" + bytes({0xFA, 0x40}), -1, 16, -1, "a"},
        {"trail outside the ranges", &KxText::sjisToUtf8, bytes({0x82, 0x7F}), -1, 16, -1, ""},
        {"back to Shift-JIS", &KxText::utf8ToSjis, "x" + aUtf8, -1, 16, 4, "x" + a},
        {"lowest code of a duplicate", &KxText::utf8ToSjis, bytes({0xE2, 0x85, 0xB0}), -1, 16, 3, bytes({0xEE, 0xEF})},
        {"four-byte sequence", &KxText::utf8ToSjis, bytes({0xF0, 0x9F, 0x98, 0x80}), -1, 16, -1, ""},
        {"overlong form", &KxText::utf8ToSjis, bytes({0xC1, 0x81}), -1, 16, -1, ""},
        {"sequence cut by the length", &KxText::utf8ToSjis, aUtf8, 2, 16, -1, ""},
        {"continuation byte first", &KxText::utf8ToSjis, bytes({0x81}), -1, 16, -1, ""},
        {"double-byte result does not fit", &KxText::utf8ToSjis, "x" + aUtf8, -1, 3, -1, "x"},
    };
    for (const ConversionCase& c : cases) {
        char out[16];
        std::fill(std::begin(out), std::end(out), '\x7F');
        EXPECT_EQ(c.convert(c.input.data(), c.length, out, c.capacity), c.result) << c.name;
        if (c.capacity > 0) {
            EXPECT_EQ(std::string(out), c.written) << c.name;
        } else {
            EXPECT_EQ(out[0], '\x7F') << c.name;
        }
        // Counting gives the same answer wherever the whole text converts.
        const int32_t counted = c.convert(c.input.data(), c.length, nullptr, 0);
        if (c.result > 0) {
            EXPECT_EQ(counted, c.result) << c.name;
        }
    }
}

TEST(KxText, NullSourceIsRefused)
{
    char out[4];
    uint16_t units[4];
    EXPECT_EQ(KxText::sjisToUtf8(nullptr, -1, out, 4), -1);
    EXPECT_EQ(KxText::utf8ToSjis(nullptr, -1, nullptr, 0), -1);
    EXPECT_EQ(KxText::utf16ToUtf8(nullptr, -1, out, 4, false), -1);
    EXPECT_EQ(KxText::utf8ToUtf16(nullptr, -1, units, 4, KxText::Utf16Form::LITTLE), -1);
}

// All of the basic plane but the surrogates, as UTF-8.
std::string basicPlaneUtf8()
{
    std::string s;
    for (uint32_t c = 1; c <= 0xFFFF; ++c)
        if (!isSurrogate(c))
            s += encodeUtf8(c);
    return s;
}

std::string unitBytes(const std::vector<uint16_t>& units)
{
    return std::string(reinterpret_cast<const char*>(units.data()), units.size() * 2);
}

std::vector<uint16_t> toUtf16(const std::string& utf8, KxText::Utf16Form form)
{
    const int32_t need = KxText::utf8ToUtf16(utf8.data(), int32_t(utf8.size()), nullptr, 0, form);
    EXPECT_GT(need, 0);
    std::vector<uint16_t> units(size_t(std::max(need, 1)));
    EXPECT_EQ(KxText::utf8ToUtf16(utf8.data(), int32_t(utf8.size()), units.data(), need, form), need);
    units.pop_back();
    return units;
}

std::string toUtf8(const std::vector<uint16_t>& units, bool bigEndian)
{
    const int32_t need = KxText::utf16ToUtf8(units.data(), int32_t(units.size()), nullptr, 0, bigEndian);
    EXPECT_GT(need, 0);
    std::string out(size_t(std::max(need, 1)), '\0');
    EXPECT_EQ(KxText::utf16ToUtf8(units.data(), int32_t(units.size()), out.data(), need, bigEndian), need);
    out.pop_back();
    return out;
}

TEST(KxTextUtf16, BasicPlaneMatchesIconvInBothByteOrdersWithAndWithoutMarks)
{
    Iconv toLittle("UTF-16LE", "UTF-8"), toBig("UTF-16BE", "UTF-8"), fromMarked("UTF-8", "UTF-16");
    ASSERT_TRUE(toLittle.isValid() && toBig.isValid() && fromMarked.isValid());
    const std::string text = basicPlaneUtf8();
    using Form = KxText::Utf16Form;

    const std::vector<uint16_t> little = toUtf16(text, Form::LITTLE);
    const std::vector<uint16_t> big = toUtf16(text, Form::BIG);
    EXPECT_EQ(unitBytes(little), toLittle.convert(text));
    EXPECT_EQ(unitBytes(big), toBig.convert(text));

    const std::vector<uint16_t> littleMarked = toUtf16(text, Form::LITTLE_WITH_MARK);
    const std::vector<uint16_t> bigMarked = toUtf16(text, Form::BIG_WITH_MARK);
    EXPECT_EQ(unitBytes(littleMarked), bytes({0xFF, 0xFE}) + unitBytes(little));
    EXPECT_EQ(unitBytes(bigMarked), bytes({0xFE, 0xFF}) + unitBytes(big));
    EXPECT_EQ(fromMarked.convert(unitBytes(littleMarked)), text);
    EXPECT_EQ(fromMarked.convert(unitBytes(bigMarked)), text);

    // Back: the flag decides without a mark; a mark overrides the flag.
    EXPECT_EQ(toUtf8(little, false), text);
    EXPECT_EQ(toUtf8(big, true), text);
    EXPECT_EQ(toUtf8(littleMarked, true), text);
    EXPECT_EQ(toUtf8(bigMarked, false), text);
}

TEST(KxTextUtf16, SurrogateHalvesBecomeSpaces)
{
    const std::vector<uint16_t> units = {'a', 0xD83D, 0xDE00, 'b', 0xDC00};
    EXPECT_EQ(toUtf8(units, false), "a  b ");
}

TEST(KxTextUtf16, Utf8ToUtf16RefusesMalformedSequences)
{
    const std::string cases[] = {
        bytes({0x80}),                   // continuation first
        bytes({0xF0, 0x9F, 0x98, 0x80}), // four bytes
        bytes({0xFE}),                   // no sequence
        bytes({0xC3, 0x41}),             // bad continuation
        bytes({0xE3, 0x81}),             // cut by the end
        bytes({0xC0, 0xAF}),             // overlong '/'
        bytes({0xED, 0xA0, 0x80}),       // an encoded surrogate
    };
    for (const std::string& c : cases) {
        uint16_t units[8] = {0xAAAA};
        EXPECT_EQ(KxText::utf8ToUtf16(c.data(), int32_t(c.size()), units, 8, KxText::Utf16Form::LITTLE), -1) << hex(c);
        EXPECT_EQ(units[0], 0) << hex(c);
    }
}

TEST(KxTextUtf16, CapacityCountsUnitsAndKeepsRoomForTheTerminator)
{
    uint16_t units[3];
    EXPECT_EQ(KxText::utf8ToUtf16("ab", -1, units, 3, KxText::Utf16Form::LITTLE), 3);
    EXPECT_EQ(KxText::utf8ToUtf16("ab", -1, units, 3, KxText::Utf16Form::LITTLE_WITH_MARK), -1);
    EXPECT_EQ(units[0], 0xFEFF);
    EXPECT_EQ(units[1], 'a');
    EXPECT_EQ(units[2], 0);
    char out[3];
    const uint16_t source[] = {0xFEFF, 0x3042, 0};
    EXPECT_EQ(KxText::utf16ToUtf8(source, -1, out, 3, false), -1);
    EXPECT_EQ(out[0], '\0');
}

TEST(KxText, ClassifiersFollowTheirRanges)
{
    using Kind = KxText::SjisKind;
    struct Case {
        uint8_t lead, trail;
        int32_t count;
        Kind kind;
        bool doubleByte;
    };
    const Case cases[] = {
        {0x41, 0x00, 1, Kind::ASCII, false},      {0x81, 0x40, 2, Kind::DOUBLE_BYTE, true},
        {0x9F, 0xFC, 2, Kind::DOUBLE_BYTE, true}, {0x81, 0x7F, 0, Kind::INVALID, false},
        {0x81, 0x3F, 0, Kind::INVALID, false},    {0x81, 0xFD, 0, Kind::INVALID, false},
        {0xE0, 0x80, 2, Kind::DOUBLE_BYTE, true}, {0xEF, 0x7E, 2, Kind::DOUBLE_BYTE, true},
        {0xF0, 0x40, 0, Kind::INVALID, true},     {0xFC, 0xFC, 0, Kind::INVALID, true},
        {0xA1, 0x00, 1, Kind::KATAKANA, false},   {0xDF, 0x41, 1, Kind::KATAKANA, false},
        {0x80, 0x40, 0, Kind::INVALID, false},    {0xA0, 0x40, 0, Kind::INVALID, false},
        {0xFD, 0x40, 0, Kind::INVALID, false},
    };
    for (const Case& c : cases) {
        const KxText::SjisClass got = KxText::classifySjis(c.lead, c.trail);
        EXPECT_EQ(got.count, c.count) << std::hex << int(c.lead) << " " << int(c.trail);
        EXPECT_EQ(got.kind, c.kind) << std::hex << int(c.lead) << " " << int(c.trail);
        EXPECT_EQ(KxText::isSjisDoubleByte(c.lead, c.trail), c.doubleByte) << std::hex << int(c.lead);
    }

    const std::pair<uint8_t, int32_t> lengths[] = {{0x00, 1}, {0x7F, 1}, {0x80, 0}, {0xBF, 0}, {0xC0, 2}, {0xDF, 2},
                                                   {0xE0, 3}, {0xEF, 3}, {0xF0, 4}, {0xF7, 4}, {0xF8, 5}, {0xFB, 5},
                                                   {0xFC, 6}, {0xFD, 6}, {0xFE, 0}, {0xFF, 0}};
    for (const auto& [first, length] : lengths)
        EXPECT_EQ(KxText::utf8SequenceLength(first), length) << std::hex << int(first);
}

TEST(KxText, IsAsciiReportsTheFirstHighByte)
{
    int32_t position = -1;
    EXPECT_TRUE(KxText::isAscii("plain", -1, &position));
    EXPECT_EQ(position, -1);
    const std::string text = "ab" + bytes({0x82, 0xA0});
    EXPECT_FALSE(KxText::isAscii(text.c_str(), -1, &position));
    EXPECT_EQ(position, 2);
    EXPECT_TRUE(KxText::isAscii(text.c_str(), 2, &position));
    // With a count, a zero does not end the scan.
    const std::string zero = std::string("a\0", 2) + bytes({0x90});
    EXPECT_TRUE(KxText::isAscii(zero.c_str(), -1));
    EXPECT_FALSE(KxText::isAscii(zero.c_str(), 3, &position));
    EXPECT_EQ(position, 2);
}

TEST(KxText, DetectEncodingWeighsShiftJisAgainstUtf8)
{
    using E = KxText::Encoding;
    const std::string bom = bytes({0xEF, 0xBB, 0xBF});
    struct Case {
        const char* name;
        std::string text;
        int32_t length;
        E expected;
    };
    const Case cases[] = {
        {"ASCII", "abc", -1, E::ASCII},
        {"empty", "", -1, E::ASCII},
        {"high byte after a zero", std::string("a\0", 2) + bytes({0x82}), 3, E::ASCII},
        {"mark and two ASCII bytes", bom + "ab", -1, E::UTF8_BOM},
        // The mark also reads as a double-byte character and a katakana,
        // which outweighs one UTF-8 byte.
        {"mark and one ASCII byte", bom + "a", -1, E::SJIS},
        {"Shift-JIS that is not UTF-8", bytes({0x82, 0xA0, 0x82, 0xA2}), -1, E::SJIS},
        {"UTF-8 that is also Shift-JIS", bytes({0xE3, 0x81, 0x82, 0xE3, 0x81, 0x84}), -1, E::UTF8},
        {"UTF-8 with a cut last sequence", bytes({0xE9}), -1, E::UTF8},
        {"neither", bytes({0x80, 0x80}), -1, E::NONE},
        {"length ends the text", bytes({0x82, 0xA0}) + "\x80", 2, E::SJIS},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KxText::detectEncoding(c.text.c_str(), c.length), c.expected) << c.name;
    EXPECT_EQ(KxText::detectEncoding(nullptr, -1), E::NONE);
}

} // namespace
