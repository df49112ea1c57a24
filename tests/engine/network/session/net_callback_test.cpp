#include "engine/network/session/net_callback.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/network/platform/net_clock.h"
#include "engine/network/session/net_block_pool.h"

namespace {

using nNetwork::Callback;

// Writes down every delivery as "member:payload".
struct Receiver final : nNetwork::CallbackReceiver {
    void receive(int32_t member, const void* data, int32_t size) override
    {
        got.push_back(std::to_string(member) + ":" + std::string(static_cast<const char*>(data), size_t(size)));
    }
    std::vector<std::string> got;
};

struct CallbackTest : ::testing::Test {
    CallbackTest()
    {
        pool.setup(memory, kPoolBytes);
        KxNetClock::instance().reset(readClock, this);
        for (int32_t i = 0; i < 3; ++i) {
            callback.getEntry(i).mpParent = &receivers[i];
            callback.getEntry(i).mBuffering = true;
        }
    }
    ~CallbackTest() override { KxNetClock::instance().reset(nullptr, nullptr); }
    static uint32_t readClock(void* self) { return static_cast<CallbackTest*>(self)->ms; }
    void advance(uint32_t by)
    {
        ms += by;
        KxNetClock::instance().update();
    }
    bool push(int32_t cb, int32_t member, const std::string& text, int32_t route = 9)
    {
        return callback.push(cb, route, member, text.data(), int32_t(text.size()));
    }

    static constexpr uint32_t kPoolBytes = 16 * 1024;
    // Declared first: the queues give their blocks back before it goes.
    alignas(16) uint8_t memory[kPoolBytes];
    nNetwork::BlockPool pool;
    Callback callback{&pool};
    Receiver receivers[3];
    uint32_t ms = 0;
};

TEST_F(CallbackTest, DeliversInsidePushWhenNothingHoldsIt)
{
    EXPECT_TRUE(push(0, 2, "now"));
    EXPECT_EQ(receivers[0].got, std::vector<std::string>{"2:now"});
    // The route index for a receiver that asks for it.
    callback.getEntry(1).mRoute = true;
    EXPECT_TRUE(push(1, 2, "routed", 7));
    EXPECT_EQ(receivers[1].got, std::vector<std::string>{"7:routed"});
    // No receiver: taken and dropped.
    EXPECT_TRUE(push(5, 2, "lost"));
    EXPECT_FALSE(push(16, 2, "bad number"));
    EXPECT_FALSE(push(0, 16, "bad member"));
}

TEST_F(CallbackTest, HeldPayloadsComeOutByMemberOrderOnTheStep)
{
    callback.mBuffering = true;
    ASSERT_TRUE(push(0, 3, "a"));
    ASSERT_TRUE(push(0, 1, "b"));
    ASSERT_TRUE(push(1, 3, "c"));
    // A receiver that does not allow queuing still gets its payload now.
    callback.getEntry(2).mBuffering = false;
    ASSERT_TRUE(push(2, 1, "direct"));
    EXPECT_EQ(receivers[2].got, std::vector<std::string>{"1:direct"});
    callback.update();
    EXPECT_TRUE(receivers[0].got.empty());
    callback.mBuffering = false;
    callback.update();
    EXPECT_EQ(receivers[0].got, (std::vector<std::string>{"1:b", "3:a"}));
    EXPECT_EQ(receivers[1].got, std::vector<std::string>{"3:c"});
    // A queue that still holds something keeps later payloads behind it.
    callback.mBuffering = true;
    ASSERT_TRUE(push(0, 4, "x"));
    callback.mBuffering = false;
    ASSERT_TRUE(push(0, 4, "y"));
    EXPECT_EQ(receivers[0].got.size(), 2u);
    callback.update();
    EXPECT_EQ(receivers[0].got, (std::vector<std::string>{"1:b", "3:a", "4:x", "4:y"}));
}

TEST_F(CallbackTest, SmoothingPacesEachQueueByItsRate)
{
    callback.mSmoothing = true;
    for (const char* text : {"1", "2", "3", "4"})
        ASSERT_TRUE(push(0, 0, text));
    callback.getQueue(0).mRate = 0.5f;
    std::vector<size_t> seen;
    for (int step = 0; step < 8; ++step) {
        callback.update();
        seen.push_back(receivers[0].got.size());
    }
    // The first step spends the starting budget; then one every two steps.
    EXPECT_EQ(seen, (std::vector<size_t>{1, 2, 2, 3, 3, 4, 4, 4}));
}

TEST_F(CallbackTest, MessagesToSelfWaitTheirDelay)
{
    callback.mSelfDelay = 100;
    ASSERT_TRUE(push(0, -1, "self"));
    EXPECT_TRUE(receivers[0].got.empty());
    advance(99);
    callback.update();
    EXPECT_TRUE(receivers[0].got.empty());
    advance(1);
    callback.update();
    EXPECT_EQ(receivers[0].got, std::vector<std::string>{"-1:self"});
    // Without delay or self buffering an empty self queue delivers at once.
    callback.mSelfDelay = 0;
    ASSERT_TRUE(push(0, -1, "again"));
    EXPECT_EQ(receivers[0].got.size(), 2u);
}

TEST_F(CallbackTest, DiscardDropsAMembersQueueAndFullQueuesRefuse)
{
    callback.mBuffering = true;
    ASSERT_TRUE(push(0, 2, "gone"));
    callback.discard(2);
    callback.mBuffering = false;
    callback.update();
    EXPECT_TRUE(receivers[0].got.empty());
    callback.mBuffering = true;
    const std::string big(900, 'z');
    int32_t pushed = 0;
    while (push(0, 5, big))
        ++pushed;
    EXPECT_GT(pushed, 5);
    EXPECT_EQ(pool.getFreeCount(), 0u);
    callback.discard(5);
    EXPECT_GT(pool.getFreeCount(), 5u);
}

} // namespace
