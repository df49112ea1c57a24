#include "engine/network/session/net_voice_chat.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/network/session/net_session_database.h"
#include "engine/network/session/net_system.h"
#include "engine/sound/sound_voice.h"
#include "platform/online/online_fake.h"
#include "tests/engine/network/session/net_voice_fixture.h"
#include "tests/engine/sound/parking_clock.h"
#include "tests/fixtures/net_session_mesh.h"

namespace {

using kxtest::voicePacket;
using nNetwork::VoiceChat;
using platform::online::FakeClient;

// Two or three machines of one session, each with its voice chat and its
// local user's fake platform; the sound system of the process plays the
// mix.
struct VoiceChatTest : ::testing::Test {
    explicit VoiceChatTest(int32_t machines = 3) : mesh(machines)
    {
        for (int32_t i = 0; i < machines; ++i) {
            clients.push_back(std::make_unique<FakeClient>("english", uint32_t(i)));
            clients[i]->setVoiceDecoder(kxtest::decodeVoicePacket);
            platform::online::setClient(uint32_t(i), clients[i].get());
            voice.push_back(std::make_unique<VoiceChat>(&mesh[i].session, i));
            voice[i]->init();
        }
    }
    ~VoiceChatTest() override
    {
        voice.clear();
        for (uint32_t i = 0; i < clients.size(); ++i)
            platform::online::setClient(i, nullptr);
    }
    // The clock moves ms; every machine steps its session and voice.
    void frame(uint32_t ms = 16)
    {
        mesh.clock.advance(ms);
        for (int32_t i = 0; i < int32_t(voice.size()); ++i) {
            mesh[i].step();
            if (voice[i])
                voice[i]->update();
        }
    }
    nNetwork::Member& member(int32_t machine, int32_t index)
    {
        return mesh[machine].session.getDatabase()->getMember(index);
    }
    // The 16-bit samples the stream holds from byte offset from on.
    std::vector<int16_t> streamSamples(uint32_t from)
    {
        const cSoundPcmVoice& pcm = *parked.sound.getPcmVoice();
        std::vector<int16_t> out;
        for (uint32_t at = from; at + 1 < pcm.getWritePosition(); at += 2)
            out.push_back(int16_t(pcm.getRing()[at] | pcm.getRing()[at + 1] << 8));
        return out;
    }

    ParkedSound parked{platform::audio::AudioBackend::NullManual};
    kx::test::PipeMesh mesh;
    std::vector<std::unique_ptr<FakeClient>> clients;
    std::vector<std::unique_ptr<VoiceChat>> voice;
};

TEST_F(VoiceChatTest, LoopbackIsHeardAndNothingGoesOnTheWire)
{
    VoiceChat& v = *voice[0];
    kx::test::Inbox& wire = mesh[1].listen(VoiceChat::kChannel);
    voice[1].reset(); // machine 1 only listens
    v.getTalker().loopback();
    v.update();
    EXPECT_TRUE(clients[0]->isRecordingVoice());
    EXPECT_TRUE(v.isStreamOpen());
    clients[0]->addVoicePacket(voicePacket(1000, 50));
    for (int i = 0; i < 7; ++i) // past the next 100 ms tick
        frame();
    EXPECT_EQ(v.getMixSample(0), 1000);
    EXPECT_EQ(v.getMixSample(49), 1000);
    EXPECT_EQ(v.getMixSample(50), 0);
    EXPECT_TRUE(member(0, 0).isTalking());
    for (int i = 0; i < 10; ++i)
        frame();
    EXPECT_TRUE(wire.got.empty());
    // The taken mix reached the stream after the silent start.
    const std::vector<int16_t> played = streamSamples(2 * VoiceChat::kSilentBytes);
    EXPECT_NE(std::find(played.begin(), played.end(), int16_t(1000)), played.end());
}

TEST_F(VoiceChatTest, OpeningSubmitsTwoSilentBuffersThenOneTickOfResampledFrames)
{
    VoiceChat& v = *voice[0];
    v.getTalker().init();
    v.update();
    ASSERT_TRUE(v.isStreamOpen());
    const cSoundPcmVoice& pcm = *parked.sound.getPcmVoice();
    EXPECT_EQ(pcm.channelCount, 2);
    // Per input sample the phase gains 100 over steps of 23; from phase 0
    // the j-th input is used up after output floor((99 + 100 j) / 23) + 1.
    const uint32_t frames = (99 + 100 * (VoiceChat::kTakeSamples - 1)) / 23 + 1;
    EXPECT_EQ(frames, 9587u);
    EXPECT_EQ(pcm.getWritePosition(), 2 * VoiceChat::kSilentBytes + frames * 4);
    const std::vector<int16_t> all = streamSamples(0);
    EXPECT_TRUE(std::all_of(all.begin(), all.end(), [](int16_t s) { return s == 0; }));
    // The next submit waits its 200 ms.
    frame(100);
    EXPECT_EQ(pcm.getWritePosition(), 2 * VoiceChat::kSilentBytes + frames * 4);
}

TEST_F(VoiceChatTest, TwoFullScaleTalkersAreClampedNotWrapped)
{
    VoiceChat& v = *voice[0];
    v.getTalker().loopback();
    v.update();
    const uint32_t start = parked.sound.getPcmVoice()->getWritePosition();
    const std::vector<uint8_t> loud = voicePacket(30000, 100);
    v.receive(1, loud.data(), int32_t(loud.size()));
    v.receive(2, loud.data(), int32_t(loud.size()));
    EXPECT_EQ(v.getMixSample(0), 60000);
    frame(200);
    const std::vector<int16_t> played = streamSamples(start);
    ASSERT_GE(played.size(), 800u);
    EXPECT_EQ(*std::max_element(played.begin(), played.end()), 32767);
    EXPECT_TRUE(std::none_of(played.begin(), played.begin() + 800, [](int16_t s) { return s < 0; }));
}

TEST_F(VoiceChatTest, TalkingEndsAQuarterSecondAfterTheLastPacket)
{
    const std::vector<uint8_t> packet = voicePacket(10, 10);
    voice[0]->receive(1, packet.data(), int32_t(packet.size()));
    EXPECT_TRUE(member(0, 1).isTalking());
    mesh.clock.advance(249);
    EXPECT_TRUE(member(0, 1).isTalking());
    mesh.clock.advance(2);
    EXPECT_FALSE(member(0, 1).isTalking());
}

TEST_F(VoiceChatTest, AChangedMemberIdIsHeardOnlyOnceAccepted)
{
    VoiceChat& v = *voice[0];
    const std::vector<uint8_t> packet = voicePacket(7, 20);
    auto heard = [&] {
        const uint32_t before = v.getWritePosition(1);
        v.receive(1, packet.data(), int32_t(packet.size()));
        return v.getWritePosition(1) > before;
    };
    v.mAutoAdd = false;
    EXPECT_FALSE(heard());
    v.acceptTalker(1);
    EXPECT_TRUE(heard());
    member(0, 1).mId = 4242; // a new player in the same slot
    v.update();
    EXPECT_EQ(v.getWritePosition(1), 0u);
    EXPECT_FALSE(heard());
    v.mAutoAdd = true;
    EXPECT_TRUE(heard());
}

TEST_F(VoiceChatTest, MutedAndRestrictedMembersAreNeitherHeardNorSentTo)
{
    struct Case {
        uint16_t flags;
        bool filter;
        bool heard;
    };
    const Case cases[] = {
        {0, true, true},
        {nNetwork::Member::FLAG_MUTE, true, false},
        {nNetwork::Member::FLAG_MUTE, false, false},
        {nNetwork::Member::FLAG_RESTRICT, true, false},
        {nNetwork::Member::FLAG_RESTRICT, false, true},
    };
    const std::vector<uint8_t> packet = voicePacket(5, 5);
    voice[1].reset(); // machine 1 only listens
    kx::test::Inbox& wire = mesh[1].listen(VoiceChat::kChannel);
    for (const Case& c : cases) {
        VoiceChat& v = *voice[0];
        v.mRestrictFilter = c.filter;
        member(0, 1).setFlag(nNetwork::Member::FLAG_MUTE, c.flags & nNetwork::Member::FLAG_MUTE);
        member(0, 1).setFlag(nNetwork::Member::FLAG_RESTRICT, c.flags & nNetwork::Member::FLAG_RESTRICT);
        v.resetTalker(1);
        v.receive(1, packet.data(), int32_t(packet.size()));
        EXPECT_EQ(v.getWritePosition(1) > 0, c.heard) << c.flags << c.filter;
        // Sent to member 1 alone.
        wire.got.clear();
        v.getTalker().mDst = 1;
        v.getTalker().init();
        clients[0]->addVoicePacket(packet);
        for (int i = 0; i < 16; ++i)
            frame();
        EXPECT_EQ(!wire.got.empty(), c.heard) << c.flags << c.filter;
        v.getTalker().final();
        frame();
    }
}

TEST_F(VoiceChatTest, VoiceOfOneUserIsMixedAtTheOther)
{
    clients[0]->addVoicePacket(voicePacket(1234, 300));
    voice[0]->getTalker().init(); // to everybody but itself
    for (int i = 0; i < 16; ++i)
        frame();
    for (int32_t at : {1, 2}) {
        EXPECT_EQ(voice[at]->getWritePosition(0), 300u) << at;
        EXPECT_TRUE(member(at, 0).isTalking()) << at;
    }
    EXPECT_TRUE(member(0, 0).isTalking());
    EXPECT_EQ(voice[0]->getWritePosition(0), 0u); // nobody plays it back
}

TEST_F(VoiceChatTest, OversizedPacketsAreDroppedAndTheMixIsCutAtItsEnd)
{
    VoiceChat& v = *voice[0];
    std::vector<uint8_t> big = voicePacket(9, 100);
    big.resize(VoiceChat::kMaxPacket + 1);
    v.receive(1, big.data(), int32_t(big.size()));
    EXPECT_EQ(v.getWritePosition(1), 0u);
    v.receive(1, big.data(), 4);
    EXPECT_EQ(v.getWritePosition(1), 100u);
    // A decoder claiming more than the buffer: the mix ends at one second.
    clients[0]->setVoiceDecoder(
        [](const uint8_t*, uint32_t, uint8_t* out, uint32_t capacity, uint32_t* written, uint32_t) {
            std::memset(out, 1, capacity);
            *written = capacity * 4;
            return platform::online::kVoiceOk;
        });
    v.receive(1, big.data(), 4);
    EXPECT_EQ(v.getWritePosition(1), VoiceChat::kMixSamples);
    EXPECT_EQ(v.getMixSample(VoiceChat::kMixSamples - 1), 0x0101);
}

struct VoiceChatSystemTest : ::testing::Test {
    kx::test::MeshClock clock;
    FakeClient client{"english"};
    sNetwork network;
    VoiceChatSystemTest() { platform::online::setClient(0, &client); }
    ~VoiceChatSystemTest() override { platform::online::setClient(0, nullptr); }
};

TEST_F(VoiceChatSystemTest, ASessionIndexChangeStopsRecordingAndMovesTheEntry)
{
    ASSERT_TRUE(network.createSessions(2, nNetwork::Session::DTI()));
    ASSERT_TRUE(network.createVoiceChat());
    VoiceChat& v = *network.getVoiceChat();
    auto parent = [&](int32_t s) {
        return network.getSession(s)->getCallback().getEntry(VoiceChat::kChannel).mpParent;
    };
    v.getTalker().init();
    network.move();
    EXPECT_EQ(parent(0), &v);
    EXPECT_TRUE(client.isRecordingVoice());
    v.setSessionIndex(7); // ignored
    EXPECT_EQ(v.getSessionIndex(), 0u);
    v.setSessionIndex(1);
    EXPECT_EQ(parent(0), nullptr);
    network.move();
    EXPECT_EQ(parent(1), &v);
    EXPECT_EQ(parent(0), nullptr);
    EXPECT_FALSE(client.isRecordingVoice());
    EXPECT_EQ(client.getVoiceRecordingCalls(), std::make_pair(1u, 1u));
}

} // namespace
