#include "engine/core/serial/stream_reader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/io/memory_stream.h"
#include "tests/engine/core/io/chunked_stream.h"

namespace {

// A read-only memory stream over its own copy of the bytes.
class Bytes {
public:
    explicit Bytes(std::vector<uint8_t> data)
        : mData(std::move(data)), mStream(mData.data(), uint32_t(mData.size()), KxMemoryStream::FLAG_READ)
    {}
    KxMemoryStream* stream() { return &mStream; }

private:
    std::vector<uint8_t> mData;
    KxMemoryStream mStream;
};

std::vector<uint8_t> counting(uint32_t n)
{
    std::vector<uint8_t> v(n);
    for (uint32_t i = 0; i < n; ++i)
        v[i] = uint8_t(i * 7 + 1);
    return v;
}

TEST(KxStreamReader, ReadsTypedValuesLittleEndian)
{
    Bytes bytes({0x01, 0x34, 0x12, 0x78, 0x56, 0x34, 0x12, 0xEF, 0xCD, 0xAB, 0x89, 0x67, 0x45, 0x23, 0x01,
                 0xFE, 0xFF, 0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04, 0xC0});
    KxStreamReader reader(bytes.stream(), 4096);
    EXPECT_EQ(reader.readU8(), 0x01);
    EXPECT_EQ(reader.readU16(), 0x1234);
    EXPECT_EQ(reader.readU32(), 0x12345678u);
    EXPECT_EQ(reader.readU64(), 0x0123456789ABCDEFull);
    EXPECT_EQ(reader.readS16(), -2);
    EXPECT_EQ(reader.readF32(), 1.0f);
    EXPECT_EQ(reader.readF64(), -2.5);
    EXPECT_EQ(reader.tell(), 29u);
    EXPECT_FALSE(reader.hasReadPastEnd());
}

TEST(KxStreamReader, ReadsVectorsAndLeavesTheFourthFloatOfAVector3)
{
    std::vector<uint8_t> data;
    for (float f : {1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f, 8.0f}) {
        uint8_t b[4];
        std::memcpy(b, &f, 4);
        data.insert(data.end(), b, b + 4);
    }
    Bytes bytes(data);
    KxStreamReader reader(bytes.stream(), 4096);
    KxPropertyValue::Float2 v2;
    reader.readVector2(v2);
    KxVector3 v3;
    v3.w = 42.0f;
    reader.readVector3(v3);
    KxVector4 v4;
    reader.readVector4(v4);
    EXPECT_EQ(v2.x, 1.0f);
    EXPECT_EQ(v2.y, 2.0f);
    EXPECT_EQ(v3.x, 3.0f);
    EXPECT_EQ(v3.z, 5.0f);
    EXPECT_EQ(v3.w, 42.0f);
    EXPECT_EQ(v4.x, 0.0f) << "16 bytes asked with 12 left: the zero vector";
    EXPECT_EQ(v4.w, 0.0f);
    EXPECT_TRUE(reader.hasReadPastEnd());
}

TEST(KxStreamReader, AValueLongerThanTheRestReadsZeroAndDropsTheRest)
{
    struct Case {
        uint32_t available;
        uint32_t width;
    };
    const Case cases[] = {{1, 2}, {3, 4}, {7, 8}, {0, 1}, {11, 12}};
    for (const Case& c : cases) {
        Bytes bytes(std::vector<uint8_t>(c.available, 0xAB));
        KxStreamReader reader(bytes.stream(), 4096);
        switch (c.width) {
            case 1:
                EXPECT_EQ(reader.readU8(), 0);
                break;
            case 2:
                EXPECT_EQ(reader.readU16(), 0);
                break;
            case 4:
                EXPECT_EQ(reader.readU32(), 0u);
                break;
            case 8:
                EXPECT_EQ(reader.readU64(), 0u);
                break;
            default: {
                KxVector3 v(1.0f, 1.0f, 1.0f);
                reader.readVector3(v);
                EXPECT_EQ(v.x + v.y + v.z, 0.0f);
            }
        }
        EXPECT_TRUE(reader.hasReadPastEnd()) << c.width;
        EXPECT_EQ(reader.readU8(), 0) << "the bytes left over are not handed out later";
        EXPECT_EQ(reader.tell(), c.available);
    }
}

TEST(KxStreamReader, ReadStringKeepsWhatFitsAndConsumesTheWholeText)
{
    Bytes bytes({'a', 'b', 'c', 'd', 0, 'x', 'y', 0, 'z'});
    KxStreamReader reader(bytes.stream(), 4096);
    char text[3] = {'!', '!', '!'};
    EXPECT_EQ(reader.readString(text, 1), 0u);
    EXPECT_EQ(text[0], 0);
    EXPECT_EQ(reader.tell(), 5u);
    EXPECT_EQ(reader.readString(text, 3), 2u);
    EXPECT_STREQ(text, "xy");
    EXPECT_FALSE(reader.hasReadPastEnd());
    // A text that the data ends inside.
    EXPECT_EQ(reader.readString(text, 3), 1u);
    EXPECT_STREQ(text, "z");
    EXPECT_TRUE(reader.hasReadPastEnd());
}

TEST(KxStreamReader, DestructionAndSyncLeaveTheStreamAtTheLogicalPosition)
{
    Bytes bytes(counting(10000));
    {
        KxStreamReader reader(bytes.stream(), 4096);
        uint8_t ten[10];
        EXPECT_EQ(reader.read(ten, 10), 10u);
        EXPECT_EQ(bytes.stream()->tell(), 4096u) << "one buffer's fill";
    }
    EXPECT_EQ(bytes.stream()->tell(), 10u);

    KxStreamReader outer(bytes.stream(), 4096);
    EXPECT_EQ(outer.readU8(), counting(11)[10]);
    outer.sync();
    EXPECT_EQ(bytes.stream()->tell(), 11u);
    // Someone else reads from the stream; the reader goes on behind them.
    uint8_t other[5];
    bytes.stream()->read(other, 5);
    EXPECT_EQ(outer.readU8(), counting(17)[16]);
    EXPECT_EQ(outer.tell(), 17u);
}

TEST(KxStreamReader, SeekEmptiesTheBuffer)
{
    Bytes bytes(counting(100));
    KxStreamReader reader(bytes.stream(), 16);
    reader.skip(5);
    EXPECT_EQ(reader.seek(0, KxStream::ORIGIN_CURRENT), 5u);
    EXPECT_EQ(bytes.stream()->tell(), 5u);
    EXPECT_EQ(reader.readU8(), counting(6)[5]);
    EXPECT_EQ(reader.seek(-3, KxStream::ORIGIN_CURRENT), 3u);
    EXPECT_EQ(reader.readU8(), counting(4)[3]);
    reader.seek(90, KxStream::ORIGIN_BEGIN);
    EXPECT_EQ(reader.tell(), 90u);
    reader.align(32);
    EXPECT_EQ(reader.tell(), 96u);
    reader.skip(1000);
    EXPECT_EQ(reader.tell(), 100u);
    EXPECT_TRUE(reader.hasReadPastEnd());
}

TEST(KxStreamReader, AStreamOfShortPiecesStillYieldsWholeValues)
{
    const std::vector<uint8_t> data = counting(64);
    const std::string input(data.begin(), data.end());
    for (uint32_t piece : {1u, 3u, 5u}) {
        ChunkedStream stream(input, piece);
        KxStreamReader reader(&stream, 16);
        for (uint32_t at = 0; at < 64; at += 8) {
            uint64_t expected = 0;
            std::memcpy(&expected, data.data() + at, 8);
            ASSERT_EQ(reader.readU64(), expected) << piece << " " << at;
        }
        EXPECT_FALSE(reader.hasReadPastEnd());
    }
}

TEST(KxStreamReader, LargeReadsCrossTheBuffer)
{
    const std::vector<uint8_t> data = counting(1000);
    Bytes bytes(data);
    KxStreamReader reader(bytes.stream(), 64);
    std::vector<uint8_t> out(1000);
    EXPECT_EQ(reader.read(out.data(), 10), 10u);
    EXPECT_EQ(reader.read(out.data() + 10, 500), 500u) << "the rest of the buffer, then straight from the stream";
    EXPECT_EQ(reader.read(out.data() + 510, 20), 20u);
    EXPECT_EQ(reader.read(out.data() + 530, 1000), 470u);
    EXPECT_EQ(out, data);
    EXPECT_TRUE(reader.hasReadPastEnd());
}

TEST(KxStreamReader, FillReportsWhetherAnyByteIsLeft)
{
    Bytes bytes({1, 2, 3});
    KxStreamReader reader(bytes.stream(), 4096);
    EXPECT_TRUE(reader.fill());
    reader.skip(3);
    EXPECT_FALSE(reader.fill());
}

} // namespace
