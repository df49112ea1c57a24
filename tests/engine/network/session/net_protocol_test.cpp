#include "engine/network/session/net_protocol.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/network/session/net_session_database.h"

namespace {

using nNetwork::BitReader;
using nNetwork::BitWriter;
using nNetwork::ProtocolMinimum;

// A session that records what it is given and may refuse it.
struct Sink final : nNetwork::ProtocolSession {
    nNetwork::SessionDatabase* getDatabase() override { return db.get(); }
    bool receive(int32_t channel, int32_t route, const void* data, uint32_t length) override
    {
        got.push_back(std::to_string(channel) + "/" + std::to_string(route) + ":" +
                      std::string(static_cast<const char*>(data), length));
        return accept;
    }
    std::unique_ptr<nNetwork::SessionDatabase> db = std::make_unique<nNetwork::SessionDatabase>();
    std::vector<std::string> got;
    bool accept = true;
};

TEST(ProtocolMinimum, OnePendingMessageReplacedAndSentOnce)
{
    Sink sink;
    ProtocolMinimum sender, receiver;
    receiver.setSession(&sink);
    const std::string first = "first", second = "second";
    EXPECT_TRUE(sender.queue(first.data(), uint32_t(first.size()), 2, 0x13, 0, 0));
    EXPECT_TRUE(sender.queue(second.data(), uint32_t(second.size()), 2, 0x15, 0, 0));
    const std::string tooLong(256, 'x');
    EXPECT_FALSE(sender.queue(tooLong.data(), 256, 2, 0, 0, 0));
    EXPECT_EQ(sender.getPendingLength(2), second.size());
    uint8_t buffer[64];
    BitWriter out(buffer, sizeof(buffer));
    EXPECT_TRUE(sender.write(2, out, 64, nullptr));
    BitWriter again(buffer + out.getSize(), 16);
    EXPECT_FALSE(sender.write(2, again, 16, nullptr));
    BitReader in(buffer, out.getSize());
    receiver.read(7, in);
    EXPECT_EQ(sink.got, std::vector<std::string>{"5/7:second"});
}

TEST(ProtocolMinimum, UnfitMessagesDropAndRefusalsMarkTheRoute)
{
    Sink sink;
    ProtocolMinimum p;
    p.setSession(&sink);
    const std::string text = "0123456789";
    ASSERT_TRUE(p.queue(text.data(), 10, 1, 0, 0, 0));
    uint8_t buffer[64];
    BitWriter out(buffer, sizeof(buffer));
    EXPECT_FALSE(p.write(1, out, 11, nullptr));
    EXPECT_EQ(p.getPendingLength(1), 0u);
    ASSERT_TRUE(p.queue(text.data(), 10, 1, 0, 0, 0));
    p.routeRemoved(1);
    EXPECT_FALSE(p.write(1, out, 64, nullptr));
    // A message the session refuses marks its route; a cut one is dropped.
    ASSERT_TRUE(p.queue(text.data(), 10, 1, 0, 0, 0));
    ASSERT_TRUE(p.write(1, out, 64, nullptr));
    sink.accept = false;
    BitReader in(buffer, out.getSize());
    p.read(4, in);
    EXPECT_EQ(sink.db->getRoute(4).mError.mNo, nNetwork::Protocol::kErrorRefused);
    BitReader cut(buffer, 5);
    p.read(5, cut);
    EXPECT_EQ(sink.got.size(), 1u);
    EXPECT_EQ(sink.db->getRoute(5).mError.mNo, 0);
}

} // namespace
