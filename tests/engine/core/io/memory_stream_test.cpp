#include "engine/core/io/memory_stream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/core/memory/allocator.h"

namespace {

constexpr uint32_t kReadWrite = KxMemoryStream::FLAG_READ | KxMemoryStream::FLAG_WRITE;

TEST(MemoryStream, TypeRecordMakesAGrowableWriteStream)
{
    KxObject* object = KxMemoryStream::DTI().createInstance();
    ASSERT_NE(object, nullptr);
    auto* stream = static_cast<KxMemoryStream*>(object);
    EXPECT_EQ(stream->getSize(), 4096u);
    EXPECT_TRUE(stream->isWritable());
    EXPECT_FALSE(stream->isReadable());

    std::string written;
    const uint32_t sizes[] = {4096, 4096, 4096, 4096, 8192};
    for (uint32_t i = 0; i < 5; ++i) {
        const std::string piece(1000, static_cast<char>('a' + i));
        written += piece;
        ASSERT_EQ(stream->write(piece.data(), 1000), 1000u);
        EXPECT_EQ(stream->getSize(), sizes[i]);
    }
    // Doubling keeps what was written.
    std::string big(10000, 'z');
    ASSERT_EQ(stream->write(big.data(), 10000), 10000u);
    written += big;
    EXPECT_EQ(stream->getSize(), 16384u);
    EXPECT_EQ(std::string(static_cast<char*>(stream->getBuffer()), written.size()), written);
    EXPECT_FALSE(stream->hasError());
    delete object;
}

TEST(MemoryStream, AWrappedBlockRefusesWhatDoesNotFit)
{
    char block[10];
    KxMemoryStream stream(block, sizeof(block), kReadWrite | KxMemoryStream::FLAG_OWN);
    EXPECT_EQ(stream.write("01234567890", 11), 0u);
    EXPECT_TRUE(stream.hasError());
    EXPECT_EQ(stream.tell(), 0u);
    EXPECT_EQ(stream.write("0123456789", 10), 10u);
    EXPECT_EQ(stream.write("x", 1), 0u);
    stream.resize(100);
    EXPECT_EQ(stream.getSize(), 10u) << "a wrapped block of known size never grows";

    stream.seek(0, KxStream::ORIGIN_BEGIN);
    char out[16] = {};
    EXPECT_EQ(stream.read(out, 16), 10u);
    EXPECT_STREQ(out, "0123456789");
    EXPECT_EQ(stream.read(out, 16), 0u);
    stream.close();
    EXPECT_EQ(stream.getBuffer(), nullptr);
    EXPECT_EQ(stream.getSize(), 0u);
}

TEST(MemoryStream, SeeksStayInsideTheBlock)
{
    char block[3] = {'a', 'b', 'c'};
    KxMemoryStream stream(block, 3, KxMemoryStream::FLAG_READ);
    struct Case {
        uint32_t start;
        int32_t offset;
        uint32_t origin;
        uint32_t position;
    };
    const Case cases[] = {
        {1, 5, KxStream::ORIGIN_END, 0},     {1, 100, KxStream::ORIGIN_BEGIN, 3},
        {1, 1, KxStream::ORIGIN_END, 2},     {1, 0, KxStream::ORIGIN_END, 3},
        {1, -1, KxStream::ORIGIN_END, 3},    {2, -10, KxStream::ORIGIN_CURRENT, 0}, // before the start
        {2, 5, KxStream::ORIGIN_CURRENT, 3}, {2, -1, KxStream::ORIGIN_CURRENT, 1},
        {2, -1, KxStream::ORIGIN_BEGIN, 0},
    };
    for (const Case& c : cases) {
        stream.seek(static_cast<int32_t>(c.start), KxStream::ORIGIN_BEGIN);
        EXPECT_EQ(stream.seek(c.offset, c.origin), c.position) << c.start << " " << c.offset << " " << c.origin;
        EXPECT_EQ(stream.tell(), c.position);
    }
    stream.seek(1, KxStream::ORIGIN_BEGIN);
    EXPECT_EQ(stream.seek(1, 3), 0u) << "unknown origin";
    EXPECT_EQ(stream.tell(), 1u);
    char out;
    EXPECT_EQ(stream.read(&out, 1), 1u);
    EXPECT_EQ(out, 'b');
}

TEST(MemoryStream, GrowthFromNothingEnds)
{
    KxMemoryStream empty(0, KxMemoryStream::FLAG_WRITE | KxMemoryStream::FLAG_OWN);
    EXPECT_EQ(empty.getBuffer(), nullptr);
    EXPECT_TRUE(empty.isWritable());
    EXPECT_EQ(empty.write("hello", 5), 5u);
    EXPECT_EQ(empty.getSize(), KxMemoryStream::kFirstGrowth);
    EXPECT_EQ(std::memcmp(empty.getBuffer(), "hello", 5), 0);

    // A wrapped block of size 0 that the stream owns grows the same way.
    KxAllocator* temporary = KxAllocator::getCategoryAllocator(KxMemoryAllocator::TEMPORARY);
    void* block = temporary->allocate(8, 16);
    KxMemoryStream wrapped(block, 0, KxMemoryStream::FLAG_WRITE | KxMemoryStream::FLAG_OWN);
    EXPECT_EQ(wrapped.write("0123456789abcdefXYZ", 19), 19u);
    EXPECT_EQ(wrapped.getSize(), 32u);

    // Without ownership nothing can grow.
    KxMemoryStream fixed(0, KxMemoryStream::FLAG_WRITE);
    EXPECT_FALSE(fixed.isWritable());
    EXPECT_EQ(fixed.write("x", 1), 0u);
}

TEST(MemoryStream, ResizeKeepsTheWholeBlock)
{
    KxMemoryStream stream(16, kReadWrite | KxMemoryStream::FLAG_OWN);
    ASSERT_EQ(stream.write("0123456789abcdef", 16), 16u);
    stream.seek(4, KxStream::ORIGIN_BEGIN);
    stream.resize(64);
    EXPECT_EQ(stream.getSize(), 64u);
    EXPECT_EQ(std::memcmp(stream.getBuffer(), "0123456789abcdef", 16), 0);
    stream.resize(8);
    EXPECT_EQ(stream.getSize(), 64u) << "never shrinks";
    EXPECT_EQ(stream.tell(), 4u);
}

TEST(MemoryStream, ReadsNeedTheReadFlagAndData)
{
    char block[4] = {1, 2, 3, 4};
    char out[4];
    KxMemoryStream writeOnly(block, 4, KxMemoryStream::FLAG_WRITE);
    EXPECT_FALSE(writeOnly.isReadable());
    EXPECT_EQ(writeOnly.read(out, 4), 0u);
    KxMemoryStream readOnly(block, 4, KxMemoryStream::FLAG_READ);
    EXPECT_FALSE(readOnly.isWritable());
    EXPECT_EQ(readOnly.write(out, 1), 0u);
    EXPECT_EQ(readOnly.readAsync(out, 4), 4u);
    EXPECT_EQ(out[3], 4);
    KxMemoryStream sizeless(block, 0, KxMemoryStream::FLAG_READ);
    EXPECT_FALSE(sizeless.isReadable());
}

} // namespace
