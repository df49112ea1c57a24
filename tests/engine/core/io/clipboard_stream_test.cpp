#include "engine/core/io/clipboard_stream.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/clipboard.h"

namespace {

constexpr uint32_t kText = KxClipboardStream::kFormatText;

std::string clipboardBytes(uint32_t format)
{
    std::string bytes(platform::getClipboardSize(format), '\0');
    platform::getClipboardData(format, bytes.data(), static_cast<uint32_t>(bytes.size()));
    return bytes;
}

TEST(ClipboardStream, ClosingAWriterPutsTheBytesAndAZero)
{
    platform::setClipboardData(99, "other", 5);
    KxClipboardStream stream;
    ASSERT_TRUE(stream.open(KxClipboardStream::MODE_WRITE, kText));
    EXPECT_TRUE(stream.isWritable());
    EXPECT_FALSE(stream.isReadable());
    EXPECT_EQ(stream.write("abc", 3), 3u);
    stream.close();
    EXPECT_EQ(clipboardBytes(kText), std::string("abc\0", 4));
    EXPECT_EQ(platform::getClipboardSize(99), 0u) << "the clipboard is emptied first";
    EXPECT_FALSE(stream.isWritable());
    EXPECT_EQ(stream.getSize(), 0u);

    ASSERT_TRUE(stream.open(KxClipboardStream::MODE_READ, kText));
    EXPECT_EQ(stream.getSize(), 4u);
    char out[8] = {};
    EXPECT_EQ(stream.read(out, sizeof(out)), 4u);
    EXPECT_STREQ(out, "abc");
    EXPECT_EQ(stream.read(out, sizeof(out)), 0u);
    EXPECT_EQ(stream.write("x", 1), 0u);
    stream.close();
}

TEST(ClipboardStream, AWriterGrowsFromAnyCapacity)
{
    std::string text(1000, '\0');
    for (std::size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<char>('a' + i % 26);
    for (uint32_t capacity : {0u, 1u, 64u, 999u, 1000u}) {
        KxClipboardStream stream;
        ASSERT_TRUE(stream.open(KxClipboardStream::MODE_WRITE, kText, capacity));
        for (std::size_t i = 0; i < text.size(); i += 100)
            ASSERT_EQ(stream.write(text.data() + i, 100), 100u) << capacity;
        EXPECT_GT(stream.getSize(), 1000u) << "room for the zero";
        stream.close();
        EXPECT_EQ(clipboardBytes(kText), text + std::string(1, '\0')) << capacity;
    }
}

TEST(ClipboardStream, SeeksStayInsideTheData)
{
    platform::emptyClipboard();
    platform::setClipboardData(kText, "0123456789", 10);
    KxClipboardStream stream;
    ASSERT_TRUE(stream.open(KxClipboardStream::MODE_READ, kText));
    struct Case {
        uint32_t start;
        int32_t offset;
        uint32_t origin;
        uint32_t position;
    };
    const Case cases[] = {
        {5, 20, KxStream::ORIGIN_BEGIN, 10},
        {5, -9, KxStream::ORIGIN_CURRENT, 0}, // before the start
        {5, 9, KxStream::ORIGIN_CURRENT, 10},
        {5, -1, KxStream::ORIGIN_END, 10},
        {5, 11, KxStream::ORIGIN_END, 0},
        {5, 3, KxStream::ORIGIN_END, 7},
        {5, 3, 9, 0},
    };
    for (const Case& c : cases) {
        stream.seek(static_cast<int32_t>(c.start), KxStream::ORIGIN_BEGIN);
        EXPECT_EQ(stream.seek(c.offset, c.origin), c.position) << c.offset << " " << c.origin;
    }
    stream.close();

    // A writer keeps the last byte of its buffer for the zero.
    ASSERT_TRUE(stream.open(KxClipboardStream::MODE_WRITE, kText, 64));
    EXPECT_EQ(stream.seek(0, KxStream::ORIGIN_END), 63u);
    EXPECT_EQ(stream.seek(0, KxStream::ORIGIN_BEGIN), 0u);
    stream.write("z", 1);
    stream.close();
    EXPECT_EQ(clipboardBytes(kText), std::string("z\0", 2));
}

TEST(ClipboardStream, OpenFailsWithoutData)
{
    platform::emptyClipboard();
    KxClipboardStream stream;
    EXPECT_FALSE(stream.open(KxClipboardStream::MODE_READ, kText));
    EXPECT_FALSE(stream.open(3, kText));
    EXPECT_FALSE(stream.isReadable());
    EXPECT_FALSE(stream.isWritable());
    stream.close();
    EXPECT_EQ(platform::getClipboardSize(kText), 0u) << "closing an unopened stream puts nothing";
}

} // namespace
