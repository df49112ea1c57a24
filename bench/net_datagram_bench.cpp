// The session layer's datagram path against a plain copy of the same
// bytes: building a datagram of four segments with its check value and
// scrambling, opening and reading it back, and the standard protocol's
// queue, write and read of the same payloads.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "engine/network/session/net_block_pool.h"
#include "engine/network/session/net_packet.h"
#include "engine/network/session/net_protocol_standard.h"
#include "engine/network/session/net_session_database.h"

namespace {

constexpr uint32_t kSegments = 4;
constexpr uint32_t kPayload = 100;

uint8_t gPayload[kPayload] = {1, 2, 3};

uint32_t build(uint8_t* out)
{
    nNetwork::PacketWriter w(512);
    for (uint32_t s = 0; s < kSegments; ++s) {
        nNetwork::SegmentHeader h;
        h.mSlot = 0;
        h.mSequence = s + 1;
        h.mSource.setKey(0x1234);
        h.mDestination.setKey(0x5678);
        w.beginSegment(h);
        nNetwork::BitWriter data = w.dataWriter();
        data.writeBytes(gPayload, kPayload);
        w.endSegment(h, data.getSize());
    }
    const uint32_t size = w.finish(0xA5A5A5A5);
    std::memcpy(out, w.getData(), size);
    return size;
}

void BuildAndOpenDatagram(benchmark::State& state)
{
    uint8_t bytes[768];
    uint8_t sink[kPayload];
    for (auto _ : state) {
        const uint32_t size = build(bytes);
        nNetwork::PacketReader r;
        r.open(bytes, size);
        nNetwork::SegmentHeader h;
        while (r.next(h)) {
            nNetwork::BitReader data = r.data();
            data.readBytes(sink, h.mFirstLength);
        }
        benchmark::DoNotOptimize(sink);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kSegments * kPayload);
}
BENCHMARK(BuildAndOpenDatagram);

// The same payload bytes copied into a datagram-sized buffer and out again.
void CopyPayloads(benchmark::State& state)
{
    uint8_t bytes[768];
    uint8_t sink[kPayload];
    for (auto _ : state) {
        for (uint32_t s = 0; s < kSegments; ++s)
            std::memcpy(bytes + 4 + s * kPayload, gPayload, kPayload);
        benchmark::DoNotOptimize(bytes);
        for (uint32_t s = 0; s < kSegments; ++s)
            std::memcpy(sink, bytes + 4 + s * kPayload, kPayload);
        benchmark::DoNotOptimize(sink);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kSegments * kPayload);
}
BENCHMARK(CopyPayloads);

struct Sink final : nNetwork::ProtocolSession {
    nNetwork::SessionDatabase* getDatabase() override { return &db; }
    bool receive(int32_t, int32_t, const void* data, uint32_t length) override
    {
        benchmark::DoNotOptimize(data);
        bytes += length;
        return true;
    }
    nNetwork::SessionDatabase db;
    uint64_t bytes = 0;
};

void StandardQueueWriteRead(benchmark::State& state)
{
    alignas(16) static uint8_t memory[256 * 1024];
    nNetwork::BlockPool pool;
    pool.setup(memory, sizeof(memory));
    auto senderSide = std::make_unique<Sink>();
    auto receiverSide = std::make_unique<Sink>();
    nNetwork::ProtocolStandard sender(&pool, 0, false), receiver(&pool, 0, false);
    sender.setSession(senderSide.get());
    receiver.setSession(receiverSide.get());
    sender.routeOpened(0);
    receiver.routeOpened(0);
    uint8_t datagram[600];
    for (auto _ : state) {
        for (uint32_t s = 0; s < kSegments; ++s)
            sender.queue(gPayload, kPayload, 0, nNetwork::ProtocolStandard::SEND_RELIABLE, 0, 0);
        nNetwork::BitWriter out(datagram, sizeof(datagram));
        sender.write(0, out, 500, nullptr);
        nNetwork::BitReader in(datagram, out.getSize());
        receiver.read(0, in);
        // The acknowledgement empties the sender's queue.
        nNetwork::BitWriter ack(datagram, sizeof(datagram));
        receiver.write(0, ack, 500, nullptr);
        nNetwork::BitReader back(datagram, ack.getSize());
        sender.read(0, back);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kSegments * kPayload);
}
BENCHMARK(StandardQueueWriteRead);

} // namespace
