// Voice packets received on a second thread while the main thread steps
// the voice chat: its capture, mix and submit to the sound system.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "engine/network/session/net_voice_chat.h"
#include "platform/online/online_fake.h"
#include "tests/engine/network/session/net_voice_fixture.h"
#include "tests/engine/sound/parking_clock.h"
#include "tests/fixtures/net_session_mesh.h"

namespace {

TEST(VoiceChatConcurrency, ReceiveAgainstTheSubmitStep)
{
    ParkedSound parked{platform::audio::AudioBackend::NullManual};
    kx::test::PipeMesh mesh(2);
    platform::online::FakeClient client("english");
    client.setVoiceDecoder(kxtest::decodeVoicePacket);
    platform::online::setClient(0, &client);
    {
        nNetwork::VoiceChat voice(&mesh[0].session, 0);
        voice.init();
        voice.getTalker().loopback();
        std::atomic<bool> done{false};
        std::atomic<int> received{0};
        std::thread sender([&] {
            const std::vector<uint8_t> packet = kxtest::voicePacket(300, 200);
            while (!done.load(std::memory_order_acquire)) {
                voice.receive(1, packet.data(), int32_t(packet.size()));
                received.fetch_add(1, std::memory_order_relaxed);
            }
        });
        for (int frame = 0; frame < 200; ++frame) {
            client.addVoicePacket(kxtest::voicePacket(-300, 200));
            mesh.clock.advance(50);
            voice.update();
            if (frame == 100)
                voice.resetTalker(1);
        }
        while (received.load(std::memory_order_relaxed) == 0)
            std::this_thread::yield();
        done.store(true, std::memory_order_release);
        sender.join();
        EXPECT_TRUE(voice.isStreamOpen());
        EXPECT_GT(voice.getWritePosition(1), 0u);
    }
    platform::online::setClient(0, nullptr);
}

} // namespace
