#include "engine/core/serial/stream_writer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/io/memory_stream.h"
#include "tests/engine/core/io/chunked_stream.h"

namespace {

constexpr uint32_t kGrowable = KxMemoryStream::FLAG_READ | KxMemoryStream::FLAG_WRITE | KxMemoryStream::FLAG_OWN;

std::vector<uint8_t> written(KxMemoryStream& stream)
{
    const auto* p = static_cast<const uint8_t*>(stream.getBuffer());
    return {p, p + stream.tell()};
}

uint32_t u32At(const std::vector<uint8_t>& bytes, uint32_t at)
{
    uint32_t v = 0;
    std::memcpy(&v, bytes.data() + at, 4);
    return v;
}

TEST(KxStreamWriter, BigEndianWriterReversesTypedValuesOnly)
{
    struct Case {
        bool bigEndian;
        std::vector<uint8_t> expected;
    };
    const Case cases[] = {
        {false, {0x44, 0x33, 0x22, 0x11, 0x22, 0x11, 0x00, 0x00, 0x80, 0x3F,
                 0xAA, 0xBB, 0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01}},
        {true, {0x11, 0x22, 0x33, 0x44, 0x11, 0x22, 0x3F, 0x80, 0x00, 0x00,
                0xAA, 0xBB, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08}},
    };
    for (const Case& c : cases) {
        KxMemoryStream stream(0, kGrowable);
        {
            KxBigEndianStreamWriter big(&stream, 4096, 16);
            KxStreamWriter little(&stream, 4096, 16);
            KxStreamWriter& writer = c.bigEndian ? big : little;
            writer.writeU32(0x11223344);
            writer.writeU16(0x1122);
            writer.writeF32(1.0f);
            const uint8_t raw[2] = {0xAA, 0xBB};
            writer.write(raw, 2);
            writer.writeU64(0x0102030405060708ull);
            writer.flush();
        }
        EXPECT_EQ(written(stream), c.expected) << c.bigEndian;
    }
}

TEST(KxStreamWriter, ABlockOfTheBufferSizeFollowsThePendingBytes)
{
    ChunkedStream stream;
    KxStreamWriter writer(&stream, 16, 0);
    writer.writeU32(0x64636261);
    const std::string block(16, 'x');
    EXPECT_EQ(writer.write(block.data(), 16), 16u);
    EXPECT_EQ(stream.writes(), 2u) << "the pending bytes, then the block straight";
    writer.writeU8('y');
    writer.flush();
    EXPECT_EQ(stream.written(), "abcd" + block + "y");
    EXPECT_FALSE(writer.hasError());
}

TEST(KxStreamWriter, PatchReferenceFillsThePlaceholderRelativeToTheFrame)
{
    KxMemoryStream stream(0, kGrowable);
    int target = 0;
    {
        KxStreamWriter writer(&stream, 4096, 16);
        writer.writeU32(0xFFFFFFFF);
        writer.pushFrame();
        writer.writeReference(&target);
        const std::vector<uint8_t> filler(100, 0xEE);
        writer.write(filler.data(), 100);
        EXPECT_TRUE(writer.patchReference(&target));
        EXPECT_FALSE(writer.patchReference(&target)) << "placed before";
        // Placed: a further reference in the frame gets the value at once.
        writer.writeReference(&target);
        writer.popFrame();
        // Outside the frame the object is unknown: a new placeholder.
        writer.writeReference(&target);
        EXPECT_FALSE(writer.patchReference(nullptr));
        EXPECT_EQ(writer.getDepth(), 0u);
        EXPECT_FALSE(writer.hasError());
    }
    const std::vector<uint8_t> bytes = written(stream);
    ASSERT_EQ(bytes.size(), 4u + 4 + 100 + 4 + 4);
    EXPECT_EQ(u32At(bytes, 4), 104u);
    EXPECT_EQ(u32At(bytes, 108), 104u);
    EXPECT_EQ(u32At(bytes, 112), 0u);
}

TEST(KxStreamWriter, AFlushedPlaceholderIsPatchedThroughASeek)
{
    KxMemoryStream stream(0, kGrowable);
    int a = 0;
    int b = 0;
    {
        KxStreamWriter writer(&stream, 16, 16);
        writer.writeReference(&a);
        writer.writeReference(&b);
        writer.writeReference(&a);
        for (uint32_t i = 0; i < 10; ++i)
            writer.writeU32(i);
        const uint32_t here = writer.tell();
        EXPECT_TRUE(writer.patchReference(&a));
        EXPECT_EQ(writer.tell(), here);
        writer.writeU8(0x77);
        EXPECT_TRUE(writer.patchReference(&b));
        EXPECT_FALSE(writer.hasError());
    }
    const std::vector<uint8_t> bytes = written(stream);
    ASSERT_EQ(bytes.size(), 53u);
    EXPECT_EQ(u32At(bytes, 0), 52u);
    EXPECT_EQ(u32At(bytes, 4), 53u);
    EXPECT_EQ(u32At(bytes, 8), 52u);
    EXPECT_EQ(u32At(bytes, 48), 9u) << "the data behind the placeholders is intact";
    EXPECT_EQ(bytes[52], 0x77);
}

TEST(KxStreamWriter, Frame65AndAFullTableFailCleanly)
{
    ChunkedStream stream;
    KxStreamWriter writer(&stream, 64, 2);
    for (uint32_t i = 1; i < KxStreamWriter::kMaxFrames; ++i)
        ASSERT_TRUE(writer.pushFrame());
    EXPECT_FALSE(writer.hasError());
    EXPECT_FALSE(writer.pushFrame());
    EXPECT_FALSE(writer.pushFrame());
    EXPECT_TRUE(writer.hasError());
    for (uint32_t i = 0; i < KxStreamWriter::kMaxFrames + 1; ++i)
        writer.popFrame();
    EXPECT_EQ(writer.getDepth(), 0u) << "every push has its pop";

    KxStreamWriter small(&stream, 64, 2);
    int objects[3] = {};
    small.writeReference(&objects[0]);
    small.writeReference(&objects[1]);
    EXPECT_FALSE(small.hasError());
    small.writeReference(&objects[2]);
    EXPECT_TRUE(small.hasError());
    KxStreamWriter placing(&stream, 64, 1);
    EXPECT_TRUE(placing.patchReference(&objects[0]));
    EXPECT_FALSE(placing.patchReference(&objects[1]));
    EXPECT_TRUE(placing.hasError());
}

TEST(KxStreamWriter, AStreamThatRefusesBytesIsAnError)
{
    ChunkedStream stream({}, UINT32_MAX, 10);
    KxStreamWriter writer(&stream, 16, 0);
    writer.writeU64(1);
    writer.flush();
    EXPECT_FALSE(writer.hasError());
    writer.writeU32(2);
    EXPECT_FALSE(writer.hasError()) << "still pending";
    writer.flush();
    EXPECT_TRUE(writer.hasError());
    const std::string big(100, 'q');
    KxStreamWriter direct(&stream, 16, 0);
    EXPECT_EQ(direct.write(big.data(), 100), 0u);
    EXPECT_TRUE(direct.hasError());
}

TEST(KxStreamWriter, WriteRecordsWalksTheFormat)
{
    struct Record {
        uint8_t b;
        uint16_t w;
        uint32_t d;
        uint64_t q;
        const void* l;
        uint32_t bits;
    };
    static_assert(sizeof(Record) == 32);
    int target = 0;
    Record records[2];
    std::memset(static_cast<void*>(records), 0, sizeof(records));
    // Field by field, so that the padding stays zero.
    auto set = [&](Record& r, uint8_t b, uint16_t w, uint32_t d, uint64_t q, uint32_t bits) {
        r.b = b;
        r.w = w;
        r.d = d;
        r.q = q;
        r.l = &target;
        r.bits = bits;
    };
    set(records[0], 1, 0x0203, 0x04050607, 0x08090A0B0C0D0E0Full, 0x44332211);
    set(records[1], 9, 0x1011, 0x12131415, 0x161718191A1B1C1Dull, 0xAABBCCDD);
    struct Case {
        bool bigEndian;
        std::vector<uint8_t> first;
    };
    const Case cases[] = {
        {false, {1, 0, 3, 2, 7, 6, 5, 4, 0xF, 0xE, 0xD, 0xC, 0xB, 0xA, 9, 8, 0, 0, 0, 0, 0x11, 0x22, 0x33, 0x44}},
        {true, {1, 0, 2, 3, 4, 5, 6, 7, 8, 9, 0xA, 0xB, 0xC, 0xD, 0xE, 0xF, 0, 0, 0, 0, 0x11, 0x22, 0x44, 0x33}},
    };
    for (const Case& c : cases) {
        KxMemoryStream stream(0, kGrowable);
        {
            KxBigEndianStreamWriter big(&stream, 4096, 16);
            KxStreamWriter little(&stream, 4096, 16);
            KxStreamWriter& writer = c.bigEndian ? big : little;
            writer.writeRecords(records, "BBWDQL{8 8,16}BBBB", 2);
            writer.flush();
            EXPECT_FALSE(writer.hasError());
        }
        const std::vector<uint8_t> bytes = written(stream);
        ASSERT_EQ(bytes.size(), 2u * 28) << "a pointer is written as a 32-bit reference";
        const std::vector<uint8_t> first(bytes.begin(), bytes.begin() + 24);
        EXPECT_EQ(first, c.first) << c.bigEndian;
    }
}

TEST(KxStreamWriter, BitFieldWidthsPlaceTheFirstFieldHighest)
{
    EXPECT_EQ(KxBigEndianStreamWriter::reorderBitFields(0x44332211, "8,8,16}"), 0x11224433u);
    EXPECT_EQ(KxBigEndianStreamWriter::reorderBitFields(0x00000001, "1 31}"), 0x80000000u);
    EXPECT_EQ(KxBigEndianStreamWriter::reorderBitFields(0xFFFFFFFF, "4}"), 0xF0000000u);
    EXPECT_EQ(KxBigEndianStreamWriter::reorderBitFields(0x12345678, "32}"), 0x12345678u);
    EXPECT_EQ(KxBigEndianStreamWriter::reorderBitFields(0xFFFFFFFF, "20,20,20}"), 0xFFFFFFFFu)
        << "widths past the word are cut";
}

TEST(KxStreamWriter, AlignStringsAndPatchesInTheBuffer)
{
    KxMemoryStream stream(0, kGrowable);
    {
        KxStreamWriter writer(&stream, 4096, 0);
        writer.writeString("ab");
        writer.writeString(nullptr);
        writer.align(8);
        EXPECT_EQ(writer.tell(), 8u);
        writer.align(8);
        EXPECT_EQ(writer.tell(), 8u);
        writer.writeVector3(KxVector3(1.0f, 2.0f, 3.0f));
        writer.writeU64(0);
        writer.patchU32(8, 0xDEADBEEF);
        writer.patchU64(20, 0x0102030405060708ull);
        EXPECT_FALSE(writer.hasError());
        writer.patchU32(26, 0);
        EXPECT_TRUE(writer.hasError()) << "past the pending bytes";
    }
    const std::vector<uint8_t> bytes = written(stream);
    ASSERT_EQ(bytes.size(), 28u);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 8),
              (std::vector<uint8_t>{'a', 'b', 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(u32At(bytes, 8), 0xDEADBEEFu);
    EXPECT_EQ(u32At(bytes, 16), 0x40400000u);
    EXPECT_EQ(u32At(bytes, 20), 0x05060708u);
}

} // namespace
