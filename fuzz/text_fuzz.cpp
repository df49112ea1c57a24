// Runs arbitrary bytes through every text conversion, the encoding
// detection, the multibyte scanner and base64, with exact-size inputs so
// that any read past the length is caught, and checks counts and round
// trips.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/io/base64.h"
#include "engine/core/io/multi_byte_scanner.h"
#include "engine/core/io/text.h"

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

template <class In, class Out>
using Conversion = int32_t (*)(const In*, int32_t, Out*, int32_t);

// Counts, converts into exactly that room and into one unit less, and
// returns the output (without terminator); false when the text is refused.
template <class In, class Out>
bool convert(Conversion<In, Out> conversion, const In* in, int32_t length, std::vector<Out>& out)
{
    const int32_t need = conversion(in, length, nullptr, 0);
    if (need < 0)
        return false;
    check(need >= 1);
    out.assign(size_t(need), Out(0x7F));
    check(conversion(in, length, out.data(), need) == need);
    check(out.back() == 0);
    if (need > 1) {
        std::vector<Out> small(size_t(need - 1), Out(0x7F));
        check(conversion(in, length, small.data(), need - 1) == -1);
    }
    out.pop_back();
    return true;
}

int32_t sjisToUtf8(const char* in, int32_t length, char* out, int32_t capacity)
{
    return KxText::sjisToUtf8(in, length, out, capacity);
}

int32_t utf8ToSjis(const char* in, int32_t length, char* out, int32_t capacity)
{
    return KxText::utf8ToSjis(in, length, out, capacity);
}

template <KxText::Utf16Form form>
int32_t utf8ToUtf16(const char* in, int32_t length, uint16_t* out, int32_t capacity)
{
    return KxText::utf8ToUtf16(in, length, out, capacity, form);
}

template <bool bigEndian>
int32_t utf16ToUtf8(const uint16_t* in, int32_t length, char* out, int32_t capacity)
{
    return KxText::utf16ToUtf8(in, length, out, capacity, bigEndian);
}

std::string_view upToZero(std::string_view text)
{
    return text.substr(0, text.find('\0'));
}

std::string_view view(const std::vector<char>& v)
{
    return std::string_view(v.data(), v.size());
}

void checkConversions(const char* text, int32_t length)
{
    const std::string_view input = upToZero(std::string_view(text, size_t(length)));
    std::vector<char> utf8, sjis, back;
    if (convert<char, char>(&sjisToUtf8, text, length, utf8))
        check(convert<char, char>(&utf8ToSjis, utf8.data(), int32_t(utf8.size()), back));
    if (convert<char, char>(&utf8ToSjis, text, length, sjis)) {
        check(convert<char, char>(&sjisToUtf8, sjis.data(), int32_t(sjis.size()), back));
        check(view(back) == input);
    }
    std::vector<uint16_t> units;
    if (convert<char, uint16_t>(&utf8ToUtf16<KxText::Utf16Form::BIG_WITH_MARK>, text, length, units)) {
        check(convert<uint16_t, char>(&utf16ToUtf8<false>, units.data(), int32_t(units.size()), back));
        check(view(back) == input);
    }
    (void)convert<char, uint16_t>(&utf8ToUtf16<KxText::Utf16Form::LITTLE>, text, length, units);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 16)
        return 0;
    const char* text = reinterpret_cast<const char*>(data);
    const int32_t length = int32_t(size);
    const std::string terminated(text, size);

    checkConversions(text, length);
    checkConversions(terminated.c_str(), -1);

    std::vector<uint16_t> units(size / 2);
    if (!units.empty())
        std::memcpy(units.data(), data, units.size() * 2);
    std::vector<char> out;
    (void)convert<uint16_t, char>(&utf16ToUtf8<true>, units.data(), int32_t(units.size()), out);
    (void)convert<uint16_t, char>(&utf16ToUtf8<false>, units.data(), int32_t(units.size()), out);

    (void)KxText::detectEncoding(text, length);
    (void)KxText::detectEncoding(terminated.c_str(), -1);
    int32_t position = -1;
    if (!KxText::isAscii(text, length, &position))
        check(position >= 0 && position < length && uint8_t(text[position]) >= 0x80);

    KxMultiByteScanner scanner;
    scanner.setup(terminated.c_str());
    for (size_t i = 0; i < terminated.size(); ++i) {
        scanner.feed(terminated.c_str(), int32_t(i));
        check(!(scanner.isAtLead() && scanner.isOutside() && scanner.getEncoding() != KxText::Encoding::ASCII));
    }

    const int32_t decoded = base64Decode(text, uint32_t(size), nullptr, 0);
    if (decoded >= 0) {
        std::vector<uint8_t> bytes(static_cast<size_t>(decoded));
        check(base64Decode(text, uint32_t(size), bytes.data(), uint32_t(bytes.size())) == decoded);
    }
    const int32_t encoded = encodeBase64(data, uint32_t(size), nullptr, 0);
    if (size != 0) {
        std::vector<char> base64(static_cast<size_t>(encoded));
        check(encodeBase64(data, uint32_t(size), base64.data(), uint32_t(base64.size())) == encoded);
        std::vector<uint8_t> again(size);
        check(base64Decode(base64.data(), uint32_t(base64.size()), again.data(), uint32_t(size)) == int32_t(size));
        check(std::memcmp(again.data(), data, size) == 0);
    }
    return 0;
}
