#include "engine/network/session/net_packet.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/network/session/net_bit_stream.h"

namespace {

using nNetwork::BitReader;
using nNetwork::BitWriter;
using nNetwork::PacketReader;
using nNetwork::PacketWriter;
using nNetwork::SegmentHeader;

TEST(BitStream, RoundTripsEveryKindOfField)
{
    uint8_t buffer[64];
    BitWriter w(buffer, sizeof(buffer));
    w.writeU8(0xA5);
    w.writeBits(5, 3);
    w.writeBits(1, 1);
    w.writeU16(0x1234); // closes the bit byte first
    w.writeVarint(300);
    w.writeVarint(0xFFFFFFFF);
    w.writeU32(0xDEADBEEF);
    w.writeBits(0x3FF, 10);
    w.close();
    EXPECT_FALSE(w.isOverflow());
    // 1 + 1 + 2 + 2 + 5 + 4 + 2
    EXPECT_EQ(w.getSize(), 17u);
    EXPECT_EQ(buffer[1], 0x0D);
    EXPECT_EQ(buffer[4], 0xAC); // 300: low seven bits with the more bit
    EXPECT_EQ(buffer[5], 0x02);
    BitReader r(buffer, w.getSize());
    EXPECT_EQ(r.readU8(), 0xA5);
    EXPECT_EQ(r.readBits(3), 5u);
    EXPECT_EQ(r.readBits(1), 1u);
    EXPECT_EQ(r.readU16(), 0x1234);
    EXPECT_EQ(r.readVarint(), 300u);
    EXPECT_EQ(r.readVarint(), 0xFFFFFFFFu);
    EXPECT_EQ(r.readU32(), 0xDEADBEEFu);
    EXPECT_EQ(r.readBits(10), 0x3FFu);
    EXPECT_FALSE(r.isError());
    EXPECT_EQ(r.readU32(), 0u);
    EXPECT_TRUE(r.isError());

    BitWriter small(buffer, 3);
    small.writeU16(1);
    small.writeU16(2);
    small.writeU8(3);
    EXPECT_TRUE(small.isOverflow());
    EXPECT_EQ(small.getSize(), 2u);
    const uint8_t endless[5] = {0x80, 0x80, 0x80, 0x80, 0x80};
    BitReader bad(endless, 5);
    EXPECT_EQ(bad.readVarint(), 0u);
    EXPECT_TRUE(bad.isError());
}

KxNetUniqueId idOf(uint8_t tag)
{
    KxNetUniqueId id;
    const uint8_t bytes[3] = {tag, 0, 7};
    id.set(KxNetUniqueId::KIND_LAN, bytes, sizeof(bytes));
    return id;
}

TEST(SegmentHeader, SizesFollowTheirEnds)
{
    struct Case {
        bool sourceId;
        bool destinationId;
        uint32_t relays;
        uint32_t size;
    };
    // An id of kind 1 with bytes {tag, 0, 7}: 4 + 3 bytes, trailing zeros cut.
    const Case cases[] = {{false, false, 0, 16}, {true, false, 0, 20}, {true, true, 2, 26}, {false, true, 15, 35}};
    for (const Case& c : cases) {
        SegmentHeader h;
        if (c.sourceId)
            h.mSource.setId(idOf(1));
        else
            h.mSource.setKey(11);
        if (c.destinationId)
            h.mDestination.setId(idOf(2));
        else
            h.mDestination.setKey(22);
        h.mRelayCount = c.relays;
        EXPECT_EQ(h.getSize(), c.size);
    }
    SegmentHeader zero;
    zero.mSource.setId(KxNetUniqueId());
    EXPECT_EQ(zero.mSource.mIdLength, 0u);
    EXPECT_EQ(zero.mSource.mKey, 0u);
}

// A datagram with segments of the given first lengths, source by id.
std::vector<uint8_t> datagram(std::initializer_list<uint32_t> lengths, uint32_t pad = 0x44332211)
{
    PacketWriter w(512);
    uint32_t sequence = 1;
    for (uint32_t length : lengths) {
        SegmentHeader h;
        h.mSlot = 3;
        h.mSequence = sequence++;
        h.mSource.setId(idOf(1));
        h.mDestination.setKey(0xCAFE);
        EXPECT_TRUE(w.beginSegment(h));
        BitWriter data = w.dataWriter();
        for (uint32_t i = 0; i < length; ++i)
            data.writeU8(uint8_t(i));
        w.endSegment(h, data.getSize());
    }
    const uint32_t size = w.finish(pad);
    return std::vector<uint8_t>(w.getData(), w.getData() + size);
}

TEST(Datagram, KeepAliveIsEightBytesOfCheckAndPadding)
{
    std::vector<uint8_t> d = datagram({});
    ASSERT_EQ(d.size(), 8u);
    PacketReader r;
    ASSERT_TRUE(r.open(d.data(), uint32_t(d.size())));
    // The pad word, low byte first.
    EXPECT_EQ(std::vector<uint8_t>(d.begin() + 4, d.end()), (std::vector<uint8_t>{0x11, 0x22, 0x33, 0x44}));
    SegmentHeader h;
    EXPECT_FALSE(r.next(h));
}

TEST(Datagram, SegmentsComeBackWithLongLengthsFlagged)
{
    std::vector<uint8_t> d = datagram({300, 5});
    EXPECT_EQ(d.size() % 8, 0u);
    PacketReader r;
    ASSERT_TRUE(r.open(d.data(), uint32_t(d.size())));
    // The first segment's header as it travels.
    EXPECT_EQ(d[4], 0x03 | 0x08 | 0x40);
    EXPECT_EQ(d[6], 44);
    SegmentHeader h;
    ASSERT_TRUE(r.next(h));
    EXPECT_EQ(h.mFirstLength, 300u);
    EXPECT_EQ(h.mSlot, 3);
    EXPECT_TRUE(h.mSource.matches(idOf(1)));
    EXPECT_EQ(h.mDestination.mKey, 0xCAFEu);
    BitReader data = r.data();
    for (uint32_t i = 0; i < 300; ++i)
        ASSERT_EQ(data.readU8(), uint8_t(i));
    ASSERT_TRUE(r.next(h));
    EXPECT_EQ(h.mFirstLength, 5u);
    EXPECT_EQ(h.mSequence, 2u);
    EXPECT_FALSE(r.next(h));
}

TEST(Datagram, EverySingleByteChangeIsRefused)
{
    const std::vector<uint8_t> good = datagram({70, 86});
    ASSERT_EQ(good.size(), 200u);
    for (size_t at = 0; at < good.size(); ++at) {
        for (int delta = 1; delta < 256; ++delta) {
            std::vector<uint8_t> bad = good;
            bad[at] = uint8_t(bad[at] + delta);
            PacketReader r;
            ASSERT_FALSE(r.open(bad.data(), uint32_t(bad.size()))) << at << " " << delta;
        }
    }
    std::vector<uint8_t> copy = good;
    PacketReader r;
    EXPECT_TRUE(r.open(copy.data(), uint32_t(copy.size())));
}

TEST(Datagram, OtherKeysOrShortDatagramsAreRefused)
{
    std::vector<uint8_t> d = datagram({10});
    nNetwork::DatagramKeys other;
    other.mText[0] = 'Q';
    const nNetwork::DatagramKeys saved = nNetwork::datagramKeys();
    nNetwork::setDatagramKeys(other);
    PacketReader r;
    std::vector<uint8_t> copy = d;
    EXPECT_FALSE(r.open(copy.data(), uint32_t(copy.size())));
    nNetwork::setDatagramKeys(saved);
    copy = d;
    EXPECT_TRUE(r.open(copy.data(), uint32_t(copy.size())));
    EXPECT_FALSE(r.open(d.data(), 7));
}

TEST(Datagram, DamagedSegmentsEndTheDatagram)
{
    // Built by hand: a header whose id length is 65, then one whose data
    // runs past the end.
    struct Case {
        uint8_t flags;
        uint8_t lengthByte;
    };
    for (const Case c : {Case{0x08, 65}, Case{0x00, 200}}) {
        uint8_t bytes[32] = {};
        bytes[4] = c.flags;
        bytes[6] = c.lengthByte;
        bytes[12] = 65;
        const uint32_t check = nNetwork::datagramCheckValue(bytes, sizeof(bytes));
        bytes[0] = uint8_t(check >> 24);
        bytes[1] = uint8_t(check >> 16);
        bytes[2] = uint8_t(check >> 8);
        bytes[3] = uint8_t(check);
        nNetwork::scrambleDatagram(bytes, sizeof(bytes));
        PacketReader r;
        ASSERT_TRUE(r.open(bytes, sizeof(bytes)));
        SegmentHeader h;
        EXPECT_FALSE(r.next(h));
    }
}

} // namespace
