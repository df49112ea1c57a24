// The online services end to end: two local users in one session over the
// simulated platform service.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/network/session/net_session_database.h"
#include "engine/network/session/net_shared_memory.h"
#include "engine/network/session/net_voice_chat.h"
#include "tests/engine/network/session/net_two_users.h"
#include "tests/engine/network/session/net_voice_fixture.h"

namespace {

using nNetwork::SessionDatabase;

struct OnlineServices : kxtest::TwoUsersFixture {
    // The index under which session s knows the other user.
    int32_t other(int32_t s)
    {
        SessionDatabase& db = *session(s).getDatabase();
        for (int32_t i = 0; i < SessionDatabase::kMembers; ++i)
            if (db.isMemberValid(i) && i != db.getSelfIndex())
                return i;
        return -1;
    }
    int32_t self(int32_t s) { return session(s).getDatabase()->getSelfIndex(); }
};

TEST_F(OnlineServices, VoiceOfOneUserIsMixedAtTheOther)
{
    ASSERT_TRUE(hostAndJoin());
    client.setVoiceDecoder(kxtest::decodeVoicePacket);
    second.setVoiceDecoder(kxtest::decodeVoicePacket);
    nNetwork::VoiceChat speaker(&session(0), 0);
    nNetwork::VoiceChat hearer(&session(1), 1);
    speaker.init();
    hearer.init();
    speaker.getTalker().init();
    const int32_t from = other(1);
    ASSERT_GE(from, 0);
    // Voice is sent unreliably: the microphone goes on until one arrives.
    for (int32_t f = 0; f < 300 && hearer.getWritePosition(from) == 0; ++f) {
        client.addVoicePacket(kxtest::voicePacket(1234, 300));
        step();
        speaker.update();
        hearer.update();
    }
    EXPECT_EQ(hearer.getWritePosition(from), 300u);
    EXPECT_EQ(hearer.getMixSample(0), 1234);
    EXPECT_TRUE(session(1).getDatabase()->getMember(from).isTalking());
    EXPECT_TRUE(session(0).getDatabase()->getMember(self(0)).isTalking());
    EXPECT_FALSE(second.isRecordingVoice());
}

struct Answers final : nNetwork::nSharedMemory2::ResultReceiver {
    void onSuccess(int32_t member, const char* name, const uint8_t* data, uint32_t size) override
    {
        got.push_back("ok " + std::to_string(member) + " " + name + " " +
                      std::string(reinterpret_cast<const char*>(data), size));
    }
    void onFailure(int32_t member, const char* name) override
    {
        got.push_back("no " + std::to_string(member) + " " + name);
    }
    std::vector<std::string> got;
};

TEST_F(OnlineServices, ASharedRecordGoesToTheWaitingMemberWhenItsOwnerLeaves)
{
    using nNetwork::nSharedMemory2::Object;
    ASSERT_TRUE(hostAndJoin());
    Object keeper(&session(0));
    Object owner(&session(1));
    Answers answers[2];
    ASSERT_TRUE(keeper.start(0));
    ASSERT_TRUE(owner.start(0));
    keeper.setResultReceiver(&answers[0]);
    owner.setResultReceiver(&answers[1]);
    keeper.addRecord("door", true)->mData = "closed";
    owner.addRecord("door", true);
    const int32_t ownerAtKeeper = other(0);
    ASSERT_GE(ownerAtKeeper, 0);

    // User 1 takes the record from user 0, who keeps it.
    ASSERT_TRUE(owner.send(other(1), Object::KIND_TAKE, "door", Object::MODE_WAIT));
    ASSERT_TRUE(stepUntil([&] { return keeper.findRecord("door")->mOwner == ownerAtKeeper; }, 200));
    ASSERT_TRUE(stepUntil([&] { return !answers[1].got.empty(); }, 200));
    EXPECT_EQ(answers[1].got[0], "ok " + std::to_string(self(0)) + " door closed");
    // User 0 waits for it.
    ASSERT_TRUE(keeper.send(self(0), Object::KIND_TAKE, "door", Object::MODE_WAIT));
    ASSERT_TRUE(stepUntil([&] { return keeper.getPendingCount() == 1; }, 200));
    EXPECT_TRUE(answers[0].got.empty());

    // The owner leaves the session: the waiting member gets the record.
    ASSERT_TRUE(driver(1).leave());
    ASSERT_TRUE(stepUntil([&] { return keeper.findRecord("door")->mOwner == self(0); }, 3000));
    ASSERT_TRUE(stepUntil([&] { return !answers[0].got.empty(); }, 200));
    EXPECT_EQ(answers[0].got[0], "ok " + std::to_string(self(0)) + " door closed");
    EXPECT_EQ(keeper.getPendingCount(), 0u);
}

} // namespace
