#include "engine/core/io/memory_cached_stream.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/platform/temp_folder.h"

namespace {

std::string pattern(std::size_t size)
{
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>('A' + i % 26);
    return bytes;
}

TEST(MemoryCachedStream, WritesAndReadsAcrossWindows)
{
    TempFolder folder;
    const std::string scratch = folder.engine("scratch.bin");
    KxMemoryCachedStream stream;
    ASSERT_TRUE(stream.open(scratch.c_str(), 16));
    EXPECT_TRUE(stream.isReadable()) << "no file yet";
    EXPECT_TRUE(stream.isWritable());

    const std::string bytes = pattern(100);
    EXPECT_EQ(stream.write(bytes.data(), 40), 40u);
    EXPECT_EQ(stream.write(bytes.data() + 40, 60), 60u);
    EXPECT_EQ(stream.getSize(), 100u);
    EXPECT_EQ(stream.tell(), 100u);

    struct Case {
        uint32_t position, n, expected;
    };
    const Case cases[] = {{0, 100, 100}, {10, 30, 30}, {15, 2, 2}, {16, 16, 16}, {90, 50, 10}, {100, 5, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(stream.seek(static_cast<int32_t>(c.position), KxStream::ORIGIN_BEGIN), c.position);
        std::string out(c.n, '\0');
        EXPECT_EQ(stream.read(out.data(), c.n), c.expected) << c.position;
        EXPECT_EQ(out.substr(0, c.expected), bytes.substr(c.position, c.expected)) << c.position;
        EXPECT_EQ(stream.tell(), c.position + c.expected);
    }

    // Overwriting in an earlier window.
    stream.seek(20, KxStream::ORIGIN_BEGIN);
    EXPECT_EQ(stream.write("xyz", 3), 3u);
    EXPECT_EQ(stream.getSize(), 100u);

    // Whole windows go to the scratch file.
    stream.close();
    EXPECT_EQ(stream.getSize(), 0u);
    const std::string stored = readBytes(folder / "scratch.bin");
    EXPECT_EQ(stored.size(), 112u);
    std::string expected = bytes;
    expected.replace(20, 3, "xyz");
    EXPECT_EQ(stored.substr(0, 100), expected);
}

TEST(MemoryCachedStream, SeeksStayInsideTheData)
{
    TempFolder folder;
    KxMemoryCachedStream stream;
    ASSERT_TRUE(stream.open(folder.engine("scratch.bin").c_str(), 8));
    const std::string bytes = pattern(20);
    stream.write(bytes.data(), 20);

    struct Case {
        uint32_t start;
        int32_t offset;
        uint32_t origin;
        uint32_t position;
    };
    const Case cases[] = {
        {5, 21, KxStream::ORIGIN_BEGIN, 5}, // past the size: refused
        {5, 20, KxStream::ORIGIN_BEGIN, 20},
        {5, -10, KxStream::ORIGIN_CURRENT, 0}, // before the start
        {5, 4, KxStream::ORIGIN_END, 16},
        {5, 30, KxStream::ORIGIN_END, 0},
        {5, 9, 7, 0}, // unknown origin: target 0
    };
    for (const Case& c : cases) {
        stream.seek(static_cast<int32_t>(c.start), KxStream::ORIGIN_BEGIN);
        EXPECT_EQ(stream.seek(c.offset, c.origin), c.position) << c.offset << " " << c.origin;
        char out = 0;
        if (c.position < 20) {
            EXPECT_EQ(stream.read(&out, 1), 1u);
            EXPECT_EQ(out, bytes[c.position]);
        }
    }

    // Shrinking keeps the position inside the data.
    stream.seek(18, KxStream::ORIGIN_BEGIN);
    stream.resize(4);
    EXPECT_EQ(stream.getSize(), 4u);
    EXPECT_EQ(stream.tell(), 4u);
    stream.resize(10);
    EXPECT_EQ(stream.getSize(), 4u) << "never grows";
    char out[8];
    EXPECT_EQ(stream.read(out, 8), 0u);
    stream.seek(0, KxStream::ORIGIN_BEGIN);
    EXPECT_EQ(stream.read(out, 8), 4u);
    EXPECT_EQ(std::string(out, 4), bytes.substr(0, 4));
}

TEST(MemoryCachedStream, NeedsAWindowSize)
{
    KxObject* object = KxMemoryCachedStream::DTI().createInstance();
    ASSERT_NE(object, nullptr);
    auto* stream = static_cast<KxMemoryCachedStream*>(object);
    char out[4];
    EXPECT_EQ(stream->write("abc", 3), 0u);
    EXPECT_EQ(stream->read(out, 3), 0u);
    EXPECT_EQ(stream->seek(0, KxStream::ORIGIN_BEGIN), 0u);
    EXPECT_FALSE(stream->open("x", 0));
    delete object; // nothing was written: no scratch file is made
}

} // namespace
