#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>

#include "platform/net/fault_shim.h"
#include "platform/net/net.h"

namespace platform::net {

namespace {

thread_local int32_t tLastError = 0;

// Guards the settings and the start-up injection.
std::mutex gSettingsLock;
Settings gSettings;
bool gStartUpInjected = false;
int32_t gInjectedResult = 0;
uint16_t gInjectedVersion = 0;
std::atomic<int32_t> gStartUps{0};
std::atomic<DestinationGuard> gGuard{nullptr};

constexpr uint16_t kVersion22 = 0x0202;

int32_t fail(int error)
{
    tLastError = fromErrno(error);
    return -1;
}

sockaddr_in toSockaddr(const Endpoint& e)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = e.ip;
    a.sin_port = htons(e.port);
    return a;
}

Endpoint fromSockaddr(const sockaddr_in& a)
{
    return {a.sin_addr.s_addr, ntohs(a.sin_port)};
}

// The guard's verdict on a destination; a refusal sets kErrHostUnreachable.
bool admitted(uint32_t ip)
{
    const DestinationGuard guard = gGuard.load(std::memory_order_acquire);
    if (guard && !guard(ip)) {
        tLastError = kErrHostUnreachable;
        return false;
    }
    return true;
}

} // namespace

int32_t fromErrno(int error)
{
    switch (error) {
        case 0:
            return 0;
        case EINTR:
            return kErrInterrupted;
        case EBADF:
            return kErrBadHandle;
        case EACCES:
        case EPERM:
            return kErrAccess;
        case EFAULT:
            return kErrFault;
        case EINVAL:
            return kErrInvalid;
        case EMFILE:
        case ENFILE:
            return kErrTooManyOpen;
        case EAGAIN:
            return kErrWouldBlock;
        case EINPROGRESS:
            return kErrWouldBlock; // a non-blocking connect under way
        case EALREADY:
            return kErrAlready;
        case ENOTSOCK:
            return kErrNotSocket;
        case EDESTADDRREQ:
            return kErrDestinationRequired;
        case EMSGSIZE:
            return kErrMessageSize;
        case ENOPROTOOPT:
            return kErrNoProtocolOption;
        case EPROTONOSUPPORT:
            return kErrProtocolNotSupported;
        case EOPNOTSUPP:
            return kErrNotSupported;
        case EAFNOSUPPORT:
            return kErrFamilyNotSupported;
        case EADDRINUSE:
            return kErrAddressInUse;
        case EADDRNOTAVAIL:
            return kErrAddressNotAvailable;
        case ENETDOWN:
            return kErrNetworkDown;
        case ENETUNREACH:
            return kErrNetworkUnreachable;
        case ECONNABORTED:
            return kErrConnectionAborted;
        case ECONNRESET:
            return kErrConnectionReset;
        case ENOBUFS:
        case ENOMEM:
            return kErrNoBuffers;
        case EISCONN:
            return kErrIsConnected;
        case ENOTCONN:
            return kErrNotConnected;
        case EPIPE:
        case ESHUTDOWN:
            return kErrShutdown;
        case ETIMEDOUT:
            return kErrTimedOut;
        case ECONNREFUSED:
            return kErrConnectionRefused;
        case EHOSTDOWN:
            return kErrHostDown;
        case EHOSTUNREACH:
            return kErrHostUnreachable;
        default:
            return 20000 + error;
    }
}

int32_t lastError()
{
    return tLastError;
}

void setLastError(int32_t error)
{
    tLastError = error;
}

int32_t startUp(uint16_t requested, uint16_t* granted)
{
    int32_t result = 0;
    uint16_t version = kVersion22;
    {
        std::lock_guard hold(gSettingsLock);
        if (gStartUpInjected) {
            result = gInjectedResult;
            version = gInjectedVersion;
        }
    }
    // The highest version offered is 2.2; a lower request gets its own.
    if (result == 0 && requested < version)
        version = requested;
    if (granted)
        *granted = version;
    if (result == 0)
        gStartUps.fetch_add(1, std::memory_order_relaxed);
    return result;
}

void cleanUp()
{
    gStartUps.fetch_sub(1, std::memory_order_relaxed);
}

void injectStartUp(int32_t result, uint16_t granted)
{
    std::lock_guard hold(gSettingsLock);
    gStartUpInjected = true;
    gInjectedResult = result;
    gInjectedVersion = granted;
}

void clearStartUpInjection()
{
    std::lock_guard hold(gSettingsLock);
    gStartUpInjected = false;
}

Settings settings()
{
    std::lock_guard hold(gSettingsLock);
    return gSettings;
}

void setSettings(const Settings& settings)
{
    std::lock_guard hold(gSettingsLock);
    gSettings = settings;
}

void setDestinationGuard(DestinationGuard guard)
{
    gGuard.store(guard, std::memory_order_release);
}

Handle openSocket(SocketKind kind)
{
    const int type = kind == SocketKind::Stream ? SOCK_STREAM : SOCK_DGRAM;
    const int handle = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
    if (handle < 0) {
        fail(errno);
        return kInvalidHandle;
    }
    return handle;
}

void closeSocket(Handle handle)
{
    if (handle != kInvalidHandle) {
        faultShimForget(handle);
        ::close(handle);
    }
}

int32_t setNonBlocking(Handle handle, bool on)
{
    const int flags = ::fcntl(handle, F_GETFL, 0);
    if (flags < 0)
        return fail(errno);
    if (::fcntl(handle, F_SETFL, on ? flags | O_NONBLOCK : flags & ~O_NONBLOCK) < 0)
        return fail(errno);
    return 0;
}

int32_t setOption(Handle handle, Option option, int32_t value)
{
    int level = SOL_SOCKET;
    int name = 0;
    switch (option) {
        case Option::ReuseAddress:
            name = SO_REUSEADDR;
            break;
        case Option::NoDelay:
            level = IPPROTO_TCP;
            name = TCP_NODELAY;
            break;
        case Option::SendBuffer:
            name = SO_SNDBUF;
            break;
        case Option::ReceiveBuffer:
            name = SO_RCVBUF;
            break;
        case Option::Broadcast:
            name = SO_BROADCAST;
            break;
    }
    const int v = value;
    if (::setsockopt(handle, level, name, &v, sizeof(v)) < 0)
        return fail(errno);
    return 0;
}

int32_t bindTo(Handle handle, const Endpoint& at)
{
    const sockaddr_in a = toSockaddr(at);
    if (::bind(handle, reinterpret_cast<const sockaddr*>(&a), sizeof(a)) < 0)
        return fail(errno);
    return 0;
}

int32_t localEndpoint(Handle handle, Endpoint& out)
{
    sockaddr_in a{};
    socklen_t length = sizeof(a);
    if (::getsockname(handle, reinterpret_cast<sockaddr*>(&a), &length) < 0)
        return fail(errno);
    out = fromSockaddr(a);
    return 0;
}

int32_t listenOn(Handle handle, int32_t backlog)
{
    if (::listen(handle, backlog) < 0)
        return fail(errno);
    return 0;
}

int32_t connectTo(Handle handle, const Endpoint& to)
{
    if (!admitted(to.ip))
        return -1;
    const sockaddr_in a = toSockaddr(to);
    if (::connect(handle, reinterpret_cast<const sockaddr*>(&a), sizeof(a)) < 0)
        return fail(errno);
    return 0;
}

ConnectPoll pollConnect(Handle handle)
{
    pollfd p{handle, POLLOUT, 0};
    const int n = ::poll(&p, 1, 0);
    if (n < 0) {
        fail(errno);
        return {-2, tLastError};
    }
    if (n == 0)
        return {0, 0};
    int error = 0;
    socklen_t length = sizeof(error);
    if (::getsockopt(handle, SOL_SOCKET, SO_ERROR, &error, &length) < 0) {
        fail(errno);
        return {-2, tLastError};
    }
    if (error != 0 || (p.revents & (POLLERR | POLLHUP | POLLNVAL)))
        return {-1, error ? fromErrno(error) : kErrConnectionRefused};
    return {1, 0};
}

Handle acceptFrom(Handle handle, Endpoint* peer)
{
    sockaddr_in a{};
    socklen_t length = sizeof(a);
    const int accepted = ::accept4(handle, reinterpret_cast<sockaddr*>(&a), &length, SOCK_CLOEXEC);
    if (accepted < 0) {
        fail(errno);
        return kInvalidHandle;
    }
    if (peer)
        *peer = fromSockaddr(a);
    return accepted;
}

int32_t receiveFrom(Handle handle, void* buffer, int32_t capacity, Endpoint* from)
{
    faultShimRelease();
    sockaddr_in a{};
    socklen_t length = sizeof(a);
    const ssize_t n = ::recvfrom(handle, buffer, size_t(capacity < 0 ? 0 : capacity), MSG_TRUNC,
                                 reinterpret_cast<sockaddr*>(&a), &length);
    if (n < 0)
        return fail(errno);
    if (from)
        *from = fromSockaddr(a);
    return int32_t(n);
}

int32_t receive(Handle handle, void* buffer, int32_t capacity)
{
    const ssize_t n = ::recv(handle, buffer, size_t(capacity < 0 ? 0 : capacity), 0);
    if (n < 0)
        return fail(errno);
    return int32_t(n);
}

int32_t sendToNow(Handle handle, const Endpoint& to, const void* data, int32_t size)
{
    const sockaddr_in a = toSockaddr(to);
    const ssize_t n = ::sendto(handle, data, size_t(size < 0 ? 0 : size), MSG_NOSIGNAL,
                               reinterpret_cast<const sockaddr*>(&a), sizeof(a));
    if (n < 0)
        return fail(errno);
    return int32_t(n);
}

int32_t sendTo(Handle handle, const Endpoint& to, const void* data, int32_t size)
{
    Endpoint destination = to;
    if (destination.ip == kBroadcast) {
        const uint32_t target = settings().broadcastTarget;
        if (target != 0)
            destination.ip = target;
    }
    if (!admitted(destination.ip))
        return -1;
    faultShimRelease();
    int32_t result = 0;
    if (faultShimSend(handle, destination, data, size, result))
        return result;
    return sendToNow(handle, destination, data, size);
}

int32_t send(Handle handle, const void* data, int32_t size)
{
    const ssize_t n = ::send(handle, data, size_t(size < 0 ? 0 : size), MSG_NOSIGNAL);
    if (n < 0)
        return fail(errno);
    return int32_t(n);
}

} // namespace platform::net
