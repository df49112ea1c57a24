#include "engine/network/platform/net_buffer.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "engine/network/platform/net_byte_order.h"
#include "engine/network/platform/net_unique_id.h"

namespace {

// A buffer over its own bytes.
struct Buffer {
    explicit Buffer(uint32_t capacity) : bytes(capacity, 0xCC) { buffer.attach(bytes.data(), capacity); }
    std::vector<uint8_t> bytes;
    KxNetBuffer buffer;
};

TEST(NetByteOrder, SwapsEveryWidth)
{
    static_assert(swapBytes16(0x1234) == 0x3412);
    static_assert(swapBytes32(0x12345678) == 0x78563412);
    static_assert(swapBytes64(0x0102030405060708ull) == 0x0807060504030201ull);
}

TEST(KxNetBuffer, WritesBigEndianAndReadsBack)
{
    Buffer b(64);
    EXPECT_EQ(b.bytes[0], 0); // attach zero-fills
    ASSERT_TRUE(b.buffer.writeU8(0xAB));
    ASSERT_TRUE(b.buffer.writeBool(true));
    ASSERT_TRUE(b.buffer.writeU16(0x1234));
    ASSERT_TRUE(b.buffer.writeU32(0x89ABCDEF));
    ASSERT_TRUE(b.buffer.writeU64(0x0102030405060708ull));
    const uint8_t expected[] = {0xAB, 1, 0x12, 0x34, 0x89, 0xAB, 0xCD, 0xEF, 1, 2, 3, 4, 5, 6, 7, 8};
    ASSERT_EQ(b.buffer.getDataLength(), sizeof(expected));
    EXPECT_EQ(0, std::memcmp(b.bytes.data(), expected, sizeof(expected)));

    uint8_t u8 = 0;
    uint16_t u16 = 0;
    uint64_t u64 = 0;
    EXPECT_TRUE(b.buffer.readU8(u8));
    EXPECT_TRUE(b.buffer.readBool());
    EXPECT_TRUE(b.buffer.readU16(u16));
    EXPECT_EQ(b.buffer.readU32(), 0x89ABCDEFu);
    EXPECT_TRUE(b.buffer.readU64(u64));
    EXPECT_EQ(u8, 0xAB);
    EXPECT_EQ(u16, 0x1234);
    EXPECT_EQ(u64, 0x0102030405060708ull);
    EXPECT_EQ(b.buffer.getDataLength(), 0u);
    EXPECT_FALSE(b.buffer.readBool()); // empty
}

TEST(KxNetBuffer, ShortReadsTakeNothingAndLeaveOutputs)
{
    for (uint32_t have = 0; have < 8; ++have) {
        Buffer b(16);
        for (uint32_t i = 0; i < have; ++i)
            b.buffer.writeU8(uint8_t(0x10 + i));
        uint16_t u16 = 0x5555;
        uint32_t u32 = 0x5555;
        uint64_t u64 = 0x5555;
        if (have < 2) {
            EXPECT_FALSE(b.buffer.readU16(u16));
            EXPECT_EQ(u16, 0x5555);
        }
        if (have < 4) {
            EXPECT_EQ(b.buffer.readU32(), 0u);
            EXPECT_FALSE(b.buffer.tryReadU32(u32));
            EXPECT_EQ(u32, 0x5555u);
        }
        EXPECT_FALSE(b.buffer.readU64(u64));
        EXPECT_EQ(u64, 0x5555u);
        if (have < 4) {
            EXPECT_EQ(b.buffer.getDataLength(), have) << have;
        }
    }
}

TEST(KxNetBuffer, WritesThatDoNotFitChangeNothing)
{
    Buffer b(5);
    EXPECT_TRUE(b.buffer.writeU32(1));
    EXPECT_FALSE(b.buffer.writeU16(2));
    EXPECT_FALSE(b.buffer.writeU64(3));
    EXPECT_TRUE(b.buffer.writeU8(4));
    EXPECT_FALSE(b.buffer.writeU8(5));
    EXPECT_EQ(b.buffer.getDataLength(), 5u);

    KxNetBuffer none;
    EXPECT_FALSE(none.writeU8(1));
    EXPECT_EQ(none.set(b.bytes.data(), 1), -1);
    EXPECT_EQ(none.crc16(4), 0xFFFF);
}

TEST(KxNetBuffer, Blocks)
{
    Buffer b(512);
    uint8_t payload[300];
    for (int i = 0; i < 300; ++i)
        payload[i] = uint8_t(i);
    // A block of 300 into a block of capacity 256: size 0, two bytes taken.
    ASSERT_TRUE(b.buffer.writeBlock({payload, 300}));
    EXPECT_EQ(b.buffer.getDataLength(), 302u);
    uint8_t into[256];
    KxNetBuffer::Block small{into, 256};
    EXPECT_FALSE(b.buffer.readBlock(small));
    EXPECT_EQ(small.mSize, 0);
    EXPECT_EQ(b.buffer.getDataLength(), 300u);

    // A block that fits comes back whole; a null pointer only measures.
    Buffer c(64);
    ASSERT_TRUE(c.buffer.writeBlock({payload, 10}));
    ASSERT_TRUE(c.buffer.writeBlock({nullptr, 3}));
    KxNetBuffer::Block out{into, 256};
    EXPECT_TRUE(c.buffer.readBlock(out));
    EXPECT_EQ(out.mSize, 10);
    EXPECT_EQ(0, std::memcmp(into, payload, 10));
    KxNetBuffer::Block measure{nullptr, 100};
    EXPECT_TRUE(c.buffer.readBlock(measure));
    EXPECT_EQ(measure.mSize, 3);
    EXPECT_EQ(c.buffer.getDataLength(), 0u);

    // A length longer than the data left is refused.
    Buffer d(8);
    d.buffer.writeU16(7);
    d.buffer.writeU8(1);
    KxNetBuffer::Block shortData{into, 256};
    EXPECT_FALSE(d.buffer.readBlock(shortData));
    EXPECT_EQ(shortData.mSize, 0);
    EXPECT_EQ(d.buffer.getDataLength(), 1u);

    // No room for length and bytes: nothing written.
    Buffer e(11);
    EXPECT_FALSE(e.buffer.writeBlock({payload, 10}));
    EXPECT_EQ(e.buffer.getDataLength(), 0u);
}

TEST(KxNetBuffer, SetCopyAndCompare)
{
    Buffer a(8), b(8), c(4);
    const uint8_t data[] = {1, 2, 3, 4, 5};
    EXPECT_EQ(a.buffer.set(data, 5), 5);
    EXPECT_EQ(a.buffer.set(data, 0), 0);
    EXPECT_EQ(a.buffer.getDataLength(), 5u);
    EXPECT_EQ(a.buffer.set(data, 9), -1);
    EXPECT_EQ(a.buffer.set(nullptr, 3), -1);

    EXPECT_FALSE(a.buffer.equals(b.buffer));
    EXPECT_EQ(b.buffer.copyFrom(a.buffer), 5);
    EXPECT_TRUE(a.buffer.equals(b.buffer));
    EXPECT_EQ(c.buffer.copyFrom(a.buffer), -1);
    KxNetBuffer none;
    EXPECT_FALSE(none.equals(none));
    Buffer e1(4), e2(4);
    EXPECT_TRUE(e1.buffer.equals(e2.buffer));

    uint8_t out[8] = {};
    EXPECT_EQ(a.buffer.copyOut(out, 4), -1);
    EXPECT_EQ(a.buffer.copyOut(out, 8), 5);
    EXPECT_EQ(out[4], 5);
    EXPECT_EQ(e1.buffer.copyOut(out, 8), 0);

    // attachFilled: all bytes are data; clear zeroes but keeps the length.
    uint8_t filled[3] = {9, 9, 9};
    KxNetBuffer f;
    f.attachFilled(filled, 3);
    EXPECT_EQ(f.getDataLength(), 3u);
    f.clear();
    EXPECT_EQ(f.getDataLength(), 3u);
    EXPECT_EQ(filled[0], 0);
}

TEST(KxNetBuffer, Crc16CheckValue)
{
    uint8_t text[] = "123456789";
    KxNetBuffer b;
    b.attachFilled(text, 9);
    EXPECT_EQ(b.crc16(9), 0x29B1);
    EXPECT_EQ(b.crc16(0), 0xFFFF);
    EXPECT_EQ(b.crc16(1000), 0x29B1); // cut at the capacity
}

TEST(KxNetBuffer, XorChainsUndoEachOther)
{
    std::array<uint8_t, 32> bytes{};
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t(i * 37 + 1);
    const auto original = bytes;
    KxNetBuffer b;
    b.attachFilled(bytes.data(), uint32_t(bytes.size()));
    struct Case {
        uint8_t seed;
        uint32_t offset, n;
    };
    const Case cases[] = {{0, 0, 32}, {0x5A, 3, 20}, {0xFF, 31, 1}, {7, 10, 0}};
    for (const Case& c : cases) {
        b.xorAccumulate(c.seed, c.offset, c.n);
        if (c.n) {
            EXPECT_EQ(bytes[c.offset], uint8_t(c.seed ^ original[c.offset]));
        }
        b.xorDifference(c.seed, c.offset, c.n);
        EXPECT_EQ(bytes, original) << int(c.seed);
        b.xorDifference(c.seed, c.offset, c.n);
        b.xorAccumulate(c.seed, c.offset, c.n);
        EXPECT_EQ(bytes, original) << int(c.seed);
    }
    // A range past the capacity is left alone.
    b.xorAccumulate(1, 30, 3);
    EXPECT_EQ(bytes, original);
}

TEST(KxNetBuffer, IdsTravelAsTheir64Bytes)
{
    Buffer b(130);
    KxNetUniqueId id;
    const uint8_t user[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    id.set(KxNetUniqueId::KIND_PLATFORM_USER, user, 8);
    ASSERT_TRUE(b.buffer.writeId(id));
    ASSERT_TRUE(b.buffer.writeId(id));
    EXPECT_FALSE(b.buffer.writeId(id));
    KxNetUniqueId back;
    EXPECT_TRUE(b.buffer.readId(back));
    EXPECT_TRUE(back.equals(&id));
    uint8_t skipped = 0;
    b.buffer.readU8(skipped); // 63 left: too short for an id
    KxNetUniqueId untouched;
    EXPECT_FALSE(b.buffer.readId(untouched));
    EXPECT_FALSE(untouched.isValid());
    EXPECT_EQ(b.buffer.getDataLength(), 63u);
}

} // namespace
