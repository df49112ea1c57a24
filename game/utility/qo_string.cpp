#include "game/utility/qo_string.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "engine/core/base/hex_digit.h"

namespace qoString {

namespace {

// atoi rules without the overflow: a value past the 32-bit range is clamped.
int32_t leadingDecimal(const char* text)
{
    const long long value = std::strtoll(text, nullptr, 10);
    if (value > INT32_MAX)
        return INT32_MAX;
    if (value < INT32_MIN)
        return INT32_MIN;
    return static_cast<int32_t>(value);
}

bool allHex(const char* text)
{
    if (*text == '\0')
        return false;
    for (; *text; ++text)
        if (hexDigitValue(*text) < 0)
            return false;
    return true;
}

} // namespace

KxString mid(const KxString& text, int32_t first, int32_t last)
{
    const int32_t length = static_cast<int32_t>(text.getLength());
    if (first < 0)
        first = 0;
    if (last >= length)
        last = length - 1;
    KxString result;
    for (int32_t i = first; i <= last; ++i)
        result.appendChar(text.getText()[i]);
    return result;
}

int32_t find(const KxString& text, const char* part)
{
    if (!part)
        return -1;
    const char* found = std::strstr(text.getText(), part);
    return found ? static_cast<int32_t>(found - text.getText()) : -1;
}

bool isNumber(const KxString& text)
{
    return allHex(text.getText());
}

bool isDecimal(const KxString& text)
{
    for (const char* c = text.getText(); *c; ++c)
        if (*c < '0' || *c > '9')
            return false;
    return true;
}

int32_t toInt(const KxString& text)
{
    return leadingDecimal(text.getText());
}

int32_t tailToInt(const KxString& text, uint32_t n)
{
    const uint32_t length = text.getLength();
    const char* tail = text.getText() + (n < length ? length - n : 0);
    return allHex(tail) ? leadingDecimal(tail) : -1;
}

int32_t hexToInt(const KxString& text)
{
    uint32_t value = 0;
    const uint32_t length = text.getLength();
    const char* chars = text.getText();
    for (uint32_t i = 0; i < length && i < 8; ++i) {
        const int32_t digit = hexDigitValue(chars[length - 1 - i]);
        if (digit > 0)
            value += static_cast<uint32_t>(digit) << (4 * i);
    }
    return static_cast<int32_t>(value);
}

} // namespace qoString
