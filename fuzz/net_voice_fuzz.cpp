// Voice packets from peers into a voice chat of one session, each
// decompressed by a platform whose output and reported length come from
// the input: a run of records {length byte, source byte, two bytes of the
// claimed output length, bytes}. The record's bytes are both the packet and
// the decompressed samples. Sources 0-2 are members, others are not.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/network/session/net_voice_chat.h"
#include "platform/online/online_fake.h"
#include "tests/fixtures/net_session_mesh.h"

namespace {

const uint8_t* gOutput = nullptr;
uint32_t gOutputSize = 0;
uint32_t gClaimed = 0;

int32_t decode(const uint8_t*, uint32_t, uint8_t* out, uint32_t capacity, uint32_t* written, uint32_t)
{
    std::memcpy(out, gOutput, std::min(gOutputSize, capacity));
    *written = gClaimed;
    return platform::online::kVoiceOk;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 8192)
        return 0;
    static kx::test::PipeMesh* mesh = new kx::test::PipeMesh(3);
    static platform::online::FakeClient* client = [] {
        auto* c = new platform::online::FakeClient("english");
        c->setVoiceDecoder(decode);
        platform::online::setClient(0, c);
        return c;
    }();
    (void)client;
    nNetwork::VoiceChat voice(&(*mesh)[0].session, 0);
    voice.init();
    voice.mRouteAddressing = size > 0 && (data[0] & 0x80) != 0;
    size_t at = 0;
    while (at + 4 <= size) {
        const size_t length = size_t(data[at]) * 8;
        const int32_t source = int32_t(data[at + 1] % 20) - 2;
        gClaimed = uint32_t(data[at + 2] | data[at + 3] << 8) * 2;
        at += 4;
        const size_t n = std::min(length, size - at);
        gOutput = data + at;
        gOutputSize = uint32_t(n);
        voice.receive(source, data + at, int32_t(n));
        at += n;
    }
    voice.update();
    return 0;
}
