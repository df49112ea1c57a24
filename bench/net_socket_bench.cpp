// Datagram send and receive over loopback through KxNetWinSocket (the
// non-blocking engine socket with its internal receive buffer and error
// bookkeeping) against plain blocking POSIX sockets doing the same work:
// one datagram of the given size sent and received back per iteration.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <vector>

#include "engine/network/platform/net_win_socket.h"
#include "platform/net/net.h"

namespace {

constexpr uint32_t kLocalhost = platform::net::ipv4(127, 0, 0, 1);

void engineSocket(benchmark::State& state)
{
    const int32_t size = int32_t(state.range(0));
    KxNetWinSocket a(KxNetSocket::KIND_DATAGRAM, 0), b(KxNetSocket::KIND_DATAGRAM, 0);
    KxNetAddress aAt{kLocalhost, {0}}, bAt{kLocalhost, {0}};
    a.bind(&aAt);
    b.bind(&bAt);
    std::vector<uint8_t> out(size, 0x5A), in(2048);
    KxNetAddress from;
    for (auto _ : state) {
        a.send(&bAt, out.data(), size);
        int32_t n = 0;
        while ((n = b.receive(&from, in.data(), int32_t(in.size()))) == 0) {}
        benchmark::DoNotOptimize(n);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * size);
}

void plainSocket(benchmark::State& state)
{
    const int32_t size = int32_t(state.range(0));
    const int a = ::socket(AF_INET, SOCK_DGRAM, 0);
    const int b = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = kLocalhost;
    ::bind(a, reinterpret_cast<sockaddr*>(&at), sizeof(at));
    ::bind(b, reinterpret_cast<sockaddr*>(&at), sizeof(at));
    sockaddr_in bAt{};
    socklen_t length = sizeof(bAt);
    ::getsockname(b, reinterpret_cast<sockaddr*>(&bAt), &length);
    std::vector<uint8_t> out(size, 0x5A), in(2048);
    for (auto _ : state) {
        ::sendto(a, out.data(), size_t(size), 0, reinterpret_cast<sockaddr*>(&bAt), sizeof(bAt));
        sockaddr_in from{};
        socklen_t fromLength = sizeof(from);
        const ssize_t n = ::recvfrom(b, in.data(), in.size(), 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
        benchmark::DoNotOptimize(n);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * size);
    ::close(a);
    ::close(b);
}

BENCHMARK(engineSocket)->Arg(64)->Arg(512)->Arg(1400);
BENCHMARK(plainSocket)->Arg(64)->Arg(512)->Arg(1400);

} // namespace
