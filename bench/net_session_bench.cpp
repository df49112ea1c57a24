// Reliable messages between two sessions over local-network links on
// loopback (datagrams, keys, acknowledgements, pacing) against the plain
// blocking-socket echo: each message sent on one UDP socket, received and
// echoed back by the other, and received again.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <memory>

#include "engine/network/platform/net_clock.h"
#include "tests/fixtures/net_session_mesh.h"

namespace {

constexpr int32_t kBatch = 100;
constexpr uint32_t kMessageSize = 64;
constexpr int32_t kChannel = 9;

void SessionReliableMessages(benchmark::State& state)
{
    kx::test::LanMesh mesh(2);
    kx::test::Inbox& inbox = mesh[1].listen(kChannel);
    uint8_t message[kMessageSize] = {1, 2, 3};
    for (auto _ : state) {
        for (int32_t i = 0; i < kBatch; ++i)
            if (!mesh[0].session.send(message, kMessageSize, 1, nNetwork::Session::SEND_RELIABLE, kChannel)) {
                state.SkipWithError("send refused");
                return;
            }
        while (inbox.got.size() < size_t(kBatch)) {
            KxNetClock::instance().update();
            mesh[0].step();
            mesh[1].step();
        }
        inbox.got.clear();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kBatch);
}
BENCHMARK(SessionReliableMessages)->Unit(benchmark::kMillisecond);

struct UdpSocket {
    UdpSocket()
    {
        fd = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a));
        socklen_t n = sizeof(address);
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &n);
    }
    ~UdpSocket() { close(fd); }
    int fd = -1;
    sockaddr_in address{};
};

void BlockingSocketEcho(benchmark::State& state)
{
    UdpSocket a, b;
    uint8_t message[kMessageSize] = {1, 2, 3};
    uint8_t in[kMessageSize];
    for (auto _ : state) {
        for (int32_t i = 0; i < kBatch; ++i) {
            sendto(a.fd, message, kMessageSize, 0, reinterpret_cast<sockaddr*>(&b.address), sizeof(b.address));
            const ssize_t got = recv(b.fd, in, sizeof(in), 0);
            sendto(b.fd, in, size_t(got), 0, reinterpret_cast<sockaddr*>(&a.address), sizeof(a.address));
            recv(a.fd, in, sizeof(in), 0);
        }
        benchmark::DoNotOptimize(in);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kBatch);
}
BENCHMARK(BlockingSocketEcho)->Unit(benchmark::kMillisecond);

} // namespace
