#include "platform/clipboard.h"

#include <gtest/gtest.h>

namespace {

TEST(Clipboard, KeepsOneBlockPerFormat)
{
    platform::emptyClipboard();
    EXPECT_EQ(platform::getClipboardSize(1), 0u);

    platform::setClipboardData(1, "text", 5);
    platform::setClipboardData(7, "\x01\x02", 2);
    EXPECT_EQ(platform::getClipboardSize(1), 5u);
    EXPECT_EQ(platform::getClipboardSize(7), 2u);

    char out[8] = {};
    EXPECT_EQ(platform::getClipboardData(1, out, 3), 3u) << "at most the capacity";
    EXPECT_EQ(std::string(out, 3), "tex");
    EXPECT_EQ(platform::getClipboardData(1, out, sizeof(out)), 5u);
    EXPECT_STREQ(out, "text");

    platform::setClipboardData(1, "x", 1);
    EXPECT_EQ(platform::getClipboardSize(1), 1u) << "replaced";

    platform::emptyClipboard();
    EXPECT_EQ(platform::getClipboardSize(1), 0u);
    EXPECT_EQ(platform::getClipboardSize(7), 0u);
    EXPECT_EQ(platform::getClipboardData(7, out, sizeof(out)), 0u);
}

} // namespace
