#include "engine/core/io/base64.h"

#include <array>

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr uint8_t kPad = 0x40;
constexpr uint8_t kInvalid = 0xFF;

// Character -> 6-bit value, kPad for "=", kInvalid for the rest.
constexpr std::array<uint8_t, 256> buildValues()
{
    std::array<uint8_t, 256> values{};
    values.fill(kInvalid);
    for (uint8_t i = 0; i < 64; ++i)
        values[uint8_t(kAlphabet[i])] = i;
    values['='] = kPad;
    return values;
}

constexpr std::array<uint8_t, 256> kValues = buildValues();

} // namespace

int32_t encodeBase64(const uint8_t* data, uint32_t length, char* destination, uint32_t capacity)
{
    if (!data || length == 0)
        return -1;
    const uint64_t total = (uint64_t(length) + 2) / 3 * 4;
    if (total > INT32_MAX)
        return -1;
    uint64_t out = 0;
    const auto store = [&](char c) {
        if (destination && out < capacity)
            destination[out] = c;
        ++out;
    };
    for (uint32_t i = 0; i < length; i += 3) {
        const uint32_t rest = length - i;
        const uint32_t group =
            uint32_t(data[i]) << 16 | (rest > 1 ? uint32_t(data[i + 1]) << 8 : 0) | (rest > 2 ? data[i + 2] : 0);
        store(kAlphabet[group >> 18]);
        store(kAlphabet[(group >> 12) & 0x3F]);
        store(rest > 1 ? kAlphabet[(group >> 6) & 0x3F] : '=');
        store(rest > 2 ? kAlphabet[group & 0x3F] : '=');
    }
    return int32_t(total);
}

int32_t base64Decode(const char* text, uint32_t length, uint8_t* buffer, uint32_t size)
{
    if (!text || length == 0)
        return -1;
    for (uint32_t i = 0; i < length; ++i)
        if (kValues[uint8_t(text[i])] == kInvalid)
            return -1;
    if ((uint64_t(length) + 3) / 4 * 3 > INT32_MAX)
        return -1;

    uint64_t out = 0;
    for (uint32_t i = 0; i < length; i += 4) {
        uint32_t group = 0;
        uint32_t pads = 0;
        for (uint32_t k = 0; k < 4; ++k) {
            const uint8_t value = i + k < length ? kValues[uint8_t(text[i + k])] : 0;
            pads += value == kPad;
            group = group << 6 | (value == kPad ? 0 : value);
        }
        // A group of four "=" gives nothing rather than a negative count.
        const uint32_t count = pads < 3 ? 3 - pads : 0;
        for (uint32_t k = 0; k < count; ++k, ++out)
            if (buffer && out < size)
                buffer[out] = uint8_t(group >> (16 - 8 * k));
    }
    return int32_t(out);
}
