#include "engine/core/io/base64.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>

namespace {

std::string encode(std::string_view data)
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(data.data());
    const int32_t length = encodeBase64(bytes, uint32_t(data.size()), nullptr, 0);
    if (length < 0)
        return "<fail>";
    std::string text(size_t(length), '?');
    EXPECT_EQ(encodeBase64(bytes, uint32_t(data.size()), text.data(), uint32_t(text.size())), length);
    return text;
}

std::string decode(std::string_view text)
{
    const int32_t length = base64Decode(text.data(), uint32_t(text.size()), nullptr, 0);
    if (length < 0)
        return "<fail>";
    std::string data(size_t(length), '?');
    EXPECT_EQ(base64Decode(text.data(), uint32_t(text.size()), reinterpret_cast<uint8_t*>(data.data()),
                           uint32_t(data.size())),
              length);
    return data;
}

// RFC 4648, section 10.
constexpr std::pair<std::string_view, std::string_view> kVectors[] = {
    {"f", "Zg=="},          {"fo", "Zm8="},  {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="},
    {"foobar", "Zm9vYmFy"}, {"abc", "YWJj"}, {"ab", "YWI="},  {"a", "YQ=="},        {"\xFB\xFF\xBF", "+/+/"},
};

TEST(Base64, EncodesAndDecodesTheRfcVectors)
{
    for (const auto& [data, text] : kVectors) {
        EXPECT_EQ(encode(data), text);
        EXPECT_EQ(decode(text), data);
    }
}

TEST(Base64, EveryByteValueRoundTrips)
{
    std::string data;
    for (int i = 0; i < 256; ++i)
        data += char(i);
    for (size_t n = 1; n <= data.size(); n += 37)
        EXPECT_EQ(decode(encode(data.substr(0, n))), data.substr(0, n)) << n;
}

TEST(Base64, EncodeStoresOnlyBelowTheCapacityAndReturnsTheFullLength)
{
    char out[8];
    std::fill(std::begin(out), std::end(out), '#');
    const auto* data = reinterpret_cast<const uint8_t*>("foobar");
    EXPECT_EQ(encodeBase64(data, 6, out, 5), 8);
    EXPECT_EQ(std::string(out, 8), "Zm9vY###");
    // No terminator after a text that fits.
    EXPECT_EQ(encodeBase64(data, 3, out, 8), 4);
    EXPECT_EQ(std::string(out, 8), "Zm9vY###");
}

TEST(Base64, EncodeRefusesMissingData)
{
    char out[8];
    EXPECT_EQ(encodeBase64(nullptr, 3, out, 8), -1);
    EXPECT_EQ(encodeBase64(reinterpret_cast<const uint8_t*>("a"), 0, out, 8), -1);
}

TEST(Base64, DecodeCompletesShortGroupsAndCountsPadding)
{
    struct Case {
        std::string_view text;
        int32_t length;
    };
    const Case cases[] = {
        {"QUJD", 3},                    // three bytes per group
        {"QUI=", 2},                    // one less per "="
        {"QQ==", 1},   {"QQ", 3},       // missing characters count as zero values
        {"QUJDRA", 6}, {"QQ==QQ==", 2}, // padded groups one after the other
        {"====", 0},                    // never a negative count
    };
    for (const Case& c : cases)
        EXPECT_EQ(base64Decode(c.text.data(), uint32_t(c.text.size()), nullptr, 0), c.length) << c.text;
    EXPECT_EQ(decode("QQ==QQ=="), "AA");
}

TEST(Base64, DecodeRefusesTextOutsideTheAlphabet)
{
    const std::string_view cases[] = {"QUJ-", "QU JD", "QUJD\n", std::string_view("QU\0D", 4), "\xC3\xA9"};
    uint8_t out[8] = {};
    for (std::string_view text : cases)
        EXPECT_EQ(base64Decode(text.data(), uint32_t(text.size()), out, 8), -1) << text;
    EXPECT_EQ(base64Decode(nullptr, 4, out, 8), -1);
    EXPECT_EQ(base64Decode("QUJD", 0, out, 8), -1);
    EXPECT_EQ(out[0], 0);
}

TEST(Base64, DecodeStoresOnlyBelowTheSize)
{
    uint8_t out[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    EXPECT_EQ(base64Decode("QUJD", 4, out, 2), 3);
    EXPECT_EQ(out[0], 'A');
    EXPECT_EQ(out[1], 'B');
    EXPECT_EQ(out[2], 0xEE);
}

} // namespace
