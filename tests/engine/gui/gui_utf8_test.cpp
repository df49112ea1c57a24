#include "engine/gui/gui_utf8.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(GUIUtf8, DecodesWithoutValidationAndNeverReadsPastTheEndOrTheTerminator)
{
    struct Case {
        const char* bytes;
        uint32_t size; // bytes the decoder may read
        uint32_t taken;
        uint32_t code;
    };
    const Case cases[] = {
        {"A", 1, 1, 'A'},
        {"\xC3\xA9", 2, 2, 0xE9},
        {"\xE3\x81\x82", 3, 3, 0x3042},
        {"\xF0\x9F\x98\x80", 4, 4, 0x1F600},
        {"\xFC\x80\x80\x80\x80\x81", 6, 6, 1},
        {"\xC3\x29", 2, 2, 0xE9}, // the continuation is not checked
        {"\x80", 1, 1, 0x80},     // a byte that leads nothing is one character
        {"\xFF", 1, 1, 0xFF},
        {"\xE3\x81\x82", 2, 0, 0}, // cut by the end
        {"\xE3\x81", 3, 0, 0},     // cut by the terminator
        {"", 1, 0, 0},
        {"A", 0, 0, 0},
    };
    for (const Case& c : cases) {
        uint32_t code = 12345;
        EXPECT_EQ(nGUI::decodeUtf8(c.bytes, c.bytes + c.size, &code), c.taken) << c.bytes;
        EXPECT_EQ(code, c.code) << c.bytes;
    }
}

} // namespace
