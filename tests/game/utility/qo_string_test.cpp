#include <gtest/gtest.h>

#include "game/utility/qo_string.h"

namespace {

TEST(QoString, MidClampsToTheText)
{
    const KxString text("abcdef");
    const struct {
        int32_t first;
        int32_t last;
        const char* out;
    } cases[] = {{1, 3, "bcd"}, {-5, 1, "ab"}, {4, 99, "ef"}, {3, 2, ""}, {9, 12, ""}, {0, 5, "abcdef"}};
    for (const auto& c : cases)
        EXPECT_STREQ(qoString::mid(text, c.first, c.last).getText(), c.out) << c.first << ".." << c.last;
    EXPECT_STREQ(qoString::mid(KxString(), 0, 3).getText(), "");
}

TEST(QoString, FindAndClassify)
{
    EXPECT_EQ(qoString::find(KxString("stage_mes_mes"), "_mes"), 5);
    EXPECT_EQ(qoString::find(KxString("stage"), "_"), -1);
    EXPECT_EQ(qoString::find(KxString("stage"), nullptr), -1);
    const struct {
        const char* text;
        bool number;
        bool decimal;
        int32_t value;
    } cases[] = {
        {"", false, true, 0},      {"0123", true, true, 123},
        {"00a5", true, false, 0},  {"fF", true, false, 0},
        {"12x", false, false, 12}, {"-42", false, false, -42},
        {" 7", false, false, 7},   {"99999999999", true, true, INT32_MAX},
    };
    for (const auto& c : cases) {
        const KxString text(c.text);
        EXPECT_EQ(qoString::isNumber(text), c.number) << c.text;
        EXPECT_EQ(qoString::isDecimal(text), c.decimal) << c.text;
        EXPECT_EQ(qoString::toInt(text), c.value) << c.text;
    }
}

TEST(QoString, TailAndHexNumbers)
{
    const struct {
        const char* text;
        uint32_t n;
        int32_t value;
    } tails[] = {{"sdl_0105", 4, 105}, {"sdl_01x5", 4, -1}, {"sdl_00a5", 4, 0},
                 {"42", 4, 42},        {"sdl_", 4, -1},     {"", 4, -1}};
    for (const auto& c : tails)
        EXPECT_EQ(qoString::tailToInt(KxString(c.text), c.n), c.value) << c.text;
    const struct {
        const char* text;
        int32_t value;
    } hex[] = {
        {"ff", 0xFF},
        {"1A2b", 0x1A2B},
        {"1z3", 0x103},
        {"", 0},
        {"FFFFFFFF", -1},
        // Only the last eight characters fit the word.
        {"123456789", 0x23456789},
    };
    for (const auto& c : hex)
        EXPECT_EQ(qoString::hexToInt(KxString(c.text)), c.value) << c.text;
}

} // namespace
