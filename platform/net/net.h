#pragma once
#include <cstdint>

// IPv4 datagram and stream sockets in the shape the network layer was
// written for: non-blocking calls, failures as WinSock error numbers (read
// with lastError, like the platform's own last-error call), addresses as
// opaque network-order words with host-order ports.
namespace platform::net {

// The WinSock numbers the layer tests and records.
enum : int32_t {
    kErrInterrupted = 10004,
    kErrBadHandle = 10009,
    kErrAccess = 10013,
    kErrFault = 10014,
    kErrInvalid = 10022,
    kErrTooManyOpen = 10024,
    kErrWouldBlock = 10035,
    kErrInProgress = 10036,
    kErrAlready = 10037,
    kErrNotSocket = 10038,
    kErrDestinationRequired = 10039,
    kErrMessageSize = 10040,
    kErrNoProtocolOption = 10042,
    kErrProtocolNotSupported = 10043,
    kErrNotSupported = 10045,
    kErrFamilyNotSupported = 10047,
    kErrAddressInUse = 10048,
    kErrAddressNotAvailable = 10049,
    kErrNetworkDown = 10050,
    kErrNetworkUnreachable = 10051,
    kErrConnectionAborted = 10053,
    kErrConnectionReset = 10054,
    kErrNoBuffers = 10055,
    kErrIsConnected = 10056,
    kErrNotConnected = 10057,
    kErrShutdown = 10058,
    kErrTimedOut = 10060,
    kErrConnectionRefused = 10061,
    kErrHostDown = 10064,
    kErrHostUnreachable = 10065,
    kErrNotInitialised = 10093,
};

// The WinSock number of an errno value; unknown values keep their errno
// number offset by 20000 so they stay distinct.
int32_t fromErrno(int error);
// The number of the calling thread's last failed call.
int32_t lastError();
void setLastError(int32_t error);

using Handle = int;
constexpr Handle kInvalidHandle = -1;

// An IPv4 end point: ip as the socket address carries it (network order),
// port in host order.
struct Endpoint {
    uint32_t ip = 0;
    uint16_t port = 0;
};

// The address a.b.c.d as a network-order word.
constexpr uint32_t ipv4(uint8_t a, uint8_t b, uint8_t c, uint8_t d)
{
    return uint32_t(a) | uint32_t(b) << 8 | uint32_t(c) << 16 | uint32_t(d) << 24;
}
constexpr uint32_t kBroadcast = 0xFFFFFFFFu;
// True for 127.0.0.0/8.
constexpr bool isLoopback(uint32_t ip)
{
    return (ip & 0xFF) == 127;
}

// The version handshake: 0 and the granted version (0x0202 for 2.2), or a
// WinSock error. Start-up and clean-up are counted like the platform's.
int32_t startUp(uint16_t requested, uint16_t* granted);
void cleanUp();
// Tests: the next start-ups answer result with the granted version;
// clearStartUpInjection restores the real answer.
void injectStartUp(int32_t result, uint16_t granted);
void clearStartUpInjection();

// Settings of the local network, read by the network layer.
struct Settings {
    // The four port settings (0: the using code's default).
    uint16_t ports[4] = {};
    // Non-zero: this address (network order) is the selected adapter, with
    // its link up, in place of the machine's adapters.
    uint32_t adapterOverride = 0;
    // Non-zero: datagrams sent to 255.255.255.255 go to this address.
    uint32_t broadcastTarget = 0;
};
Settings settings();
void setSettings(const Settings& settings);

// Before every send and connect: false refuses the destination (the call
// fails with kErrHostUnreachable). Tests install one that fails the test
// for anything outside 127.0.0.0/8. Null removes it.
using DestinationGuard = bool (*)(uint32_t ip);
void setDestinationGuard(DestinationGuard guard);

enum class SocketKind { Stream, Datagram };
enum class Option { ReuseAddress, NoDelay, SendBuffer, ReceiveBuffer, Broadcast };

// Every call below returns -1 (or kInvalidHandle) on failure with the
// number in lastError.
Handle openSocket(SocketKind kind);
void closeSocket(Handle handle);
int32_t setNonBlocking(Handle handle, bool on);
int32_t setOption(Handle handle, Option option, int32_t value);
int32_t bindTo(Handle handle, const Endpoint& at);
int32_t localEndpoint(Handle handle, Endpoint& out);
int32_t listenOn(Handle handle, int32_t backlog);
int32_t connectTo(Handle handle, const Endpoint& to);

// A zero-wait look at a connect in progress.
struct ConnectPoll {
    // 1 connected, 0 pending, -1 the socket failed (error holds its pending
    // error), -2 the poll itself failed (lastError).
    int32_t state = 0;
    int32_t error = 0;
};
ConnectPoll pollConnect(Handle handle);

// A waiting connection, or kInvalidHandle (kErrWouldBlock when none).
Handle acceptFrom(Handle handle, Endpoint* peer);
// One datagram: its full length even when longer than capacity (only
// capacity bytes are stored).
int32_t receiveFrom(Handle handle, void* buffer, int32_t capacity, Endpoint* from);
// Stream: bytes received, 0 at an orderly close.
int32_t receive(Handle handle, void* buffer, int32_t capacity);
int32_t sendTo(Handle handle, const Endpoint& to, const void* data, int32_t size);
int32_t send(Handle handle, const void* data, int32_t size);

} // namespace platform::net
