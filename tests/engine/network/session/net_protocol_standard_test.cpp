#include "engine/network/session/net_protocol_standard.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/network/platform/net_clock.h"
#include "engine/network/session/net_block_pool.h"
#include "engine/network/session/net_session_database.h"

namespace {

using nNetwork::BitReader;
using nNetwork::BitWriter;
using nNetwork::ProtocolStandard;

struct Sink final : nNetwork::ProtocolSession {
    nNetwork::SessionDatabase* getDatabase() override { return db.get(); }
    bool receive(int32_t channel, int32_t route, const void* data, uint32_t length) override
    {
        got.push_back({channel, route, std::string(static_cast<const char*>(data), length)});
        return true;
    }
    struct Got {
        int32_t channel;
        int32_t route;
        std::string bytes;
    };
    std::unique_ptr<nNetwork::SessionDatabase> db = std::make_unique<nNetwork::SessionDatabase>();
    std::vector<Got> got;
};

struct ProtocolStandardTest : ::testing::Test {
    ProtocolStandardTest()
    {
        pool.setup(memory, sizeof(memory));
        KxNetClock::instance().reset(readClock, this);
        advance(1000);
        sender.setSession(&senderSide);
        receiver.setSession(&receiverSide);
        sender.routeOpened(0);
        receiver.routeOpened(0);
    }
    ~ProtocolStandardTest() override { KxNetClock::instance().reset(nullptr, nullptr); }
    static uint32_t readClock(void* self) { return static_cast<ProtocolStandardTest*>(self)->ms; }
    void advance(uint32_t by)
    {
        ms += by;
        KxNetClock::instance().update();
    }
    // One datagram's segment from one side to the other; its bytes (empty
    // when nothing was written).
    std::vector<uint8_t> carry(ProtocolStandard& from, ProtocolStandard& to, nNetwork::Route* record = nullptr,
                               bool deliverIt = true)
    {
        uint8_t buffer[600];
        BitWriter out(buffer, sizeof(buffer));
        if (!from.write(0, out, 500, record))
            return {};
        if (deliverIt) {
            BitReader in(buffer, out.getSize());
            to.read(0, in);
        }
        return std::vector<uint8_t>(buffer, buffer + out.getSize());
    }

    alignas(16) uint8_t memory[256 * 1024];
    nNetwork::BlockPool pool;
    uint32_t ms = 0;
    Sink senderSide, receiverSide;
    ProtocolStandard sender{&pool, 1, false};
    ProtocolStandard receiver{&pool, 1, false};
};

TEST_F(ProtocolStandardTest, LongReliableMessageTravelsInPiecesAndArrivesOnce)
{
    std::string message(400, 0);
    for (size_t i = 0; i < message.size(); ++i)
        message[i] = char(i * 3);
    ASSERT_TRUE(sender.queue(message.data(), 400, 0, ProtocolStandard::SEND_RELIABLE, 7, 0));
    EXPECT_EQ(sender.getQueue(0).getCount(), 4);
    EXPECT_EQ(sender.getQueue(0).mTailSequence, 5);
    const std::vector<uint8_t> segment = carry(sender, receiver);
    ASSERT_FALSE(segment.empty());
    // Header, then pieces of 192, 192 and 16 with the piece flag, and the
    // end marker with the total.
    EXPECT_EQ(segment[5], 4);
    EXPECT_EQ(segment[6], 0x10 | 0x20 | 0x40 | 7);
    EXPECT_EQ(segment[7], 192);
    EXPECT_EQ(segment[6 + 194 * 2 + 1], 16);
    const size_t marker = 6 + 194 * 2 + 18;
    EXPECT_EQ(segment[marker + 1], ProtocolStandard::CODE_END);
    EXPECT_EQ(segment[marker + 4], 0x01);
    EXPECT_EQ(segment[marker + 5], 0x90);
    ASSERT_EQ(receiverSide.got.size(), 1u);
    EXPECT_EQ(receiverSide.got[0].channel, 7);
    EXPECT_EQ(receiverSide.got[0].bytes, message);
    // The same segment again changes nothing; the acknowledgement empties
    // the sender.
    std::vector<uint8_t> copy = segment;
    BitReader again(copy.data(), uint32_t(copy.size()));
    receiver.read(0, again);
    EXPECT_EQ(receiverSide.got.size(), 1u);
    carry(receiver, sender);
    EXPECT_EQ(sender.getQueue(0).getCount(), 0);
    EXPECT_EQ(sender.getQueue(0).mHeadSequence, 5);
}

TEST_F(ProtocolStandardTest, AcknowledgementsWrapAtSixtyFiveThousand)
{
    ProtocolStandard::Queue& q = sender.getQueue(0);
    q.mHeadSequence = q.mTailSequence = 65535;
    q.mSendSequence = 65535;
    for (int i = 0; i < 6; ++i)
        ASSERT_TRUE(sender.queue("x", 1, 0, ProtocolStandard::SEND_RELIABLE, 0, 0));
    EXPECT_EQ(q.mTailSequence, 5);
    // Acknowledging 2 without a delay value removes 65535, 0, 1 and 2 and
    // takes no round-trip sample.
    const uint8_t ack[6] = {0, 0, 0, 2, ProtocolStandard::kNoDelay, 0};
    BitReader in(ack, sizeof(ack));
    sender.read(0, in);
    EXPECT_EQ(q.getCount(), 2);
    EXPECT_EQ(q.mHeadSequence, 3);
    EXPECT_EQ(senderSide.db->getRoute(0).Rtt, 256u);
    // With a delay value the sample is taken.
    advance(100);
    const uint8_t timed[6] = {0, 0, 0, 3, 1, 0};
    BitReader in2(timed, sizeof(timed));
    sender.read(0, in2);
    EXPECT_EQ(q.getCount(), 1);
    EXPECT_NE(senderSide.db->getRoute(0).Rtt, 256u);
}

TEST_F(ProtocolStandardTest, RepeatLevelTwoSendsANewEntryThreeTimes)
{
    nNetwork::Route record;
    record.RttQ3 = 512;
    ASSERT_TRUE(sender.queue("hello", 5, 0, ProtocolStandard::SEND_RELIABLE, 1, 0));
    int sent = 0;
    for (int i = 0; i < 5; ++i) {
        advance(16);
        if (!carry(sender, receiver, &record, false).empty())
            ++sent;
    }
    EXPECT_EQ(sent, 3);
    // The resend timer applies afterwards.
    advance(600);
    EXPECT_FALSE(carry(sender, receiver, &record, false).empty());
}

TEST_F(ProtocolStandardTest, StaleUnreliableEntriesAreThrownAway)
{
    ASSERT_TRUE(sender.queue("late", 4, 0, 3, 2, 0));
    ASSERT_TRUE(sender.queue("soon", 4, 0, 3, 2, 0));
    advance(600);
    EXPECT_TRUE(carry(sender, receiver).empty());
    sender.step();
    EXPECT_EQ(sender.getQueue(0).getCount(), 0);
    ASSERT_TRUE(sender.queue("fresh", 5, 0, 15, 2, 0));
    carry(sender, receiver);
    ASSERT_EQ(receiverSide.got.size(), 1u);
    EXPECT_EQ(receiverSide.got[0].bytes, "fresh");
}

TEST_F(ProtocolStandardTest, LostDatagramsAreResentInOrder)
{
    nNetwork::Route record;
    record.RttQ3 = 100; // repeat level 1 from the redundancy, resend after 100 ms
    for (const char* text : {"one", "two", "three"})
        ASSERT_TRUE(sender.queue(text, uint32_t(std::strlen(text)), 0, ProtocolStandard::SEND_RELIABLE, 0, 0));
    carry(sender, receiver, &record, false); // lost
    advance(16);
    carry(sender, receiver, &record, false); // lost
    advance(200);
    carry(sender, receiver, &record);
    ASSERT_EQ(receiverSide.got.size(), 3u);
    EXPECT_EQ(receiverSide.got[0].bytes, "one");
    EXPECT_EQ(receiverSide.got[2].bytes, "three");
}

} // namespace

namespace {

// Three reliable messages whose first two segments are lost: the first is
// due again, the second was sent too recently, the third is new. A
// segment may not carry the first and third alone, as the receiver numbers
// a segment's reliable entries one after the other and would take the
// third for the second.
TEST_F(ProtocolStandardTest, ResendNeverLeavesAGapInASegment)
{
    ASSERT_TRUE(sender.queue("a", 1, 0, ProtocolStandard::SEND_RELIABLE, 7, 0));
    ASSERT_FALSE(carry(sender, receiver, nullptr, false).empty());
    advance(600);
    ASSERT_TRUE(sender.queue("b", 1, 0, ProtocolStandard::SEND_RELIABLE, 7, 0));
    ASSERT_FALSE(carry(sender, receiver, nullptr, false).empty());
    advance(500); // "a" is due, "b" is not
    ASSERT_TRUE(sender.queue("c", 1, 0, ProtocolStandard::SEND_RELIABLE, 7, 0));
    carry(sender, receiver);
    ASSERT_EQ(receiverSide.got.size(), 1u);
    EXPECT_EQ(receiverSide.got[0].bytes, "a");
    for (int i = 0; i < 20 && receiverSide.got.size() < 3; ++i) {
        advance(100);
        carry(sender, receiver);
        carry(receiver, sender);
    }
    std::vector<std::string> got;
    for (const auto& g : receiverSide.got)
        got.push_back(g.bytes);
    EXPECT_EQ(got, (std::vector<std::string>{"a", "b", "c"}));
}

} // namespace
