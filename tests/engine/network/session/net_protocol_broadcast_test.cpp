#include "engine/network/session/net_protocol_broadcast.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/network/platform/net_clock.h"
#include "engine/network/session/net_session_database.h"

namespace {

using nNetwork::BitReader;
using nNetwork::BitWriter;
using nNetwork::ProtocolBroadcast;

// One peer: its database (in session, itself and the other as members
// over route 0) and what it was given.
struct Peer final : nNetwork::ProtocolSession {
    Peer(uint32_t ownKey, uint32_t otherKey, uint8_t ownTag, uint8_t otherTag)
    {
        db->mState = 1;
        db->mSelfKey = ownKey;
        KxNetSessionMemberView self, other;
        const uint8_t a[2] = {ownTag, 1}, b[2] = {otherTag, 1};
        self.mId.set(KxNetUniqueId::KIND_LAN, a, 2);
        other.mId.set(KxNetUniqueId::KIND_LAN, b, 2);
        nNetwork::Route& r = db->getRoute(0);
        r.setPeer(true, other.mId, nullptr);
        r.mPeerKey = otherKey;
        db->addSelf(ownTag, self);
        db->addRemote(otherTag, other);
        protocol.setSession(this);
    }
    nNetwork::SessionDatabase* getDatabase() override { return db.get(); }
    bool receive(int32_t channel, int32_t, const void* data, uint32_t length) override
    {
        got.push_back({channel, std::string(static_cast<const char*>(data), length)});
        return true;
    }
    struct Got {
        int32_t channel;
        std::string bytes;
    };
    std::unique_ptr<nNetwork::SessionDatabase> db = std::make_unique<nNetwork::SessionDatabase>();
    ProtocolBroadcast protocol;
    std::vector<Got> got;
};

struct BroadcastTest : ::testing::Test {
    BroadcastTest() { KxNetClock::instance().reset(readClock, this); }
    ~BroadcastTest() override { KxNetClock::instance().reset(nullptr, nullptr); }
    static uint32_t readClock(void* self) { return static_cast<BroadcastTest*>(self)->ms; }
    void advance(uint32_t by)
    {
        ms += by;
        KxNetClock::instance().update();
    }
    // One record from one peer to the other; false when none was written.
    bool carry(Peer& from, Peer& to, bool lose = false)
    {
        uint8_t buffer[512];
        BitWriter out(buffer, sizeof(buffer));
        if (!from.protocol.write(0, out, 512, nullptr))
            return false;
        if (!lose) {
            BitReader in(buffer, out.getSize());
            to.protocol.read(0, in);
        }
        return true;
    }
    uint32_t ms = 5000;
    Peer a{100, 200, 0, 1};
    Peer b{200, 100, 1, 0};
};

TEST_F(BroadcastTest, SmallMessagesUpTo448Bytes)
{
    const std::string fits(448, 'f'), over(449, 'o');
    a.protocol.queue(over.data(), 449, 0, 0, 3, 0);
    a.protocol.queue(fits.data(), 448, 0, 0, 3, 0);
    EXPECT_TRUE(carry(a, b));
    ASSERT_EQ(b.got.size(), 1u);
    EXPECT_EQ(b.got[0].channel, 3);
    EXPECT_EQ(b.got[0].bytes, fits);
    // Then an empty record once a second, delivering nothing.
    EXPECT_FALSE(carry(a, b));
    advance(1000);
    EXPECT_TRUE(carry(a, b));
    EXPECT_EQ(b.got.size(), 1u);
}

TEST_F(BroadcastTest, LargeTransferArrivesOnceDespiteLostPieces)
{
    std::string large(5000, 0);
    for (size_t i = 0; i < large.size(); ++i)
        large[i] = char(i * 7);
    ASSERT_TRUE(a.protocol.queue(large.data(), 5000, 0, ProtocolBroadcast::SEND_LARGE, 9, 0));
    int lost = 0;
    for (int frame = 0; frame < 200; ++frame) {
        a.protocol.step();
        b.protocol.step();
        // Every third piece is lost on its first way.
        const bool lose = frame % 3 == 1 && lost < 4;
        lost += lose;
        carry(a, b, lose);
        carry(b, a);
        advance(100);
        if (frame > 0 && a.protocol.mState == ProtocolBroadcast::IDLE)
            break;
    }
    EXPECT_EQ(a.protocol.mState, ProtocolBroadcast::IDLE);
    EXPECT_EQ(a.protocol.mProgress, 5000u);
    ASSERT_EQ(b.got.size(), 1u);
    EXPECT_EQ(b.got[0].channel, 9);
    EXPECT_EQ(b.got[0].bytes, large);
    EXPECT_GT(lost, 0);
}

TEST_F(BroadcastTest, RecordsPastTheLimitsAreDropped)
{
    struct Case {
        uint16_t index;
        uint32_t total;
    };
    // A total past the sender's limit; a piece past the total.
    for (const Case c : {Case{0, ProtocolBroadcast::kMaxTotal + 1}, Case{3, 1000}}) {
        uint8_t buffer[512] = {};
        BitWriter out(buffer, sizeof(buffer));
        out.writeU8(ProtocolBroadcast::SENDING);
        out.writeU8(0);
        out.writeU16(c.index);
        out.writeU32(c.total);
        out.writeU32(1);
        const uint8_t piece[448] = {};
        out.writeBytes(piece, sizeof(piece));
        BitReader in(buffer, out.getSize());
        b.protocol.read(0, in);
        EXPECT_TRUE(b.got.empty());
    }
    EXPECT_EQ(b.protocol.mState, ProtocolBroadcast::RECEIVING); // the second began a transfer
    b.db->mState = 0;
    b.protocol.step();
    EXPECT_EQ(b.protocol.mState, ProtocolBroadcast::IDLE);
}

} // namespace
