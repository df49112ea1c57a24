#pragma once

namespace platform {

// True for the first byte of a two-byte Shift-JIS character. Its second
// byte may be 0x5C, so a scan for backslashes must step over the pair.
constexpr bool isShiftJisLeadByte(char c)
{
    const unsigned char u = static_cast<unsigned char>(c);
    return (u >= 0x81 && u <= 0x9F) || (u >= 0xE0 && u <= 0xFC);
}

// Length of the character at text: 2 for a lead byte with a second byte.
constexpr int shiftJisCharLength(const char* text)
{
    return isShiftJisLeadByte(text[0]) && text[1] != '\0' ? 2 : 1;
}

} // namespace platform
