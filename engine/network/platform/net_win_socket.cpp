#include "engine/network/platform/net_win_socket.h"

#include <cstring>

namespace net = platform::net;

namespace {

constexpr int32_t kBacklog = 3;
constexpr int32_t kStreamBufferBytes = 32768;

net::Endpoint toEndpoint(const KxNetAddress& a)
{
    return {a.mIp, a.mPort.mData};
}

KxNetAddress toAddress(const net::Endpoint& e)
{
    KxNetAddress a;
    a.mIp = e.ip;
    a.mPort.mData = e.port;
    return a;
}

} // namespace

KxNetWinSocket::KxNetWinSocket(int32_t kind, uint32_t flags) : mKind(kind), mFlags(flags)
{
    if (!isFatal()) {
        mHandle = net::openSocket(kind == KIND_STREAM ? net::SocketKind::Stream : net::SocketKind::Datagram);
        if (mHandle == net::kInvalidHandle)
            failWith(kNetSocketCreate);
    }
    applyOptions();
}

KxNetWinSocket::KxNetWinSocket(int32_t kind, uint32_t flags, net::Handle handle)
    : mHandle(handle), mKind(kind), mFlags(flags)
{
    applyOptions();
}

KxNetWinSocket::~KxNetWinSocket()
{
    net::closeSocket(mHandle);
    mHandle = net::kInvalidHandle;
    mReady = false;
}

void KxNetWinSocket::applyOptions()
{
    if (isFatal() || mHandle == net::kInvalidHandle)
        return;
    bool ok = net::setNonBlocking(mHandle, true) == 0 && net::setOption(mHandle, net::Option::ReuseAddress, 1) == 0;
    if (ok && mKind == KIND_STREAM) {
        if (mFlags & FLAG_NO_DELAY)
            ok = net::setOption(mHandle, net::Option::NoDelay, 1) == 0;
        ok = ok && net::setOption(mHandle, net::Option::SendBuffer, kStreamBufferBytes) == 0 &&
             net::setOption(mHandle, net::Option::ReceiveBuffer, kStreamBufferBytes) == 0;
    } else if (ok) {
        ok = net::setOption(mHandle, net::Option::Broadcast, 1) == 0;
    }
    if (!ok)
        failWith(kNetSocketOption);
}

int32_t KxNetWinSocket::failWith(int32_t number, int32_t native)
{
    setFatal(number, net::lastError(), native);
    return number;
}

int32_t KxNetWinSocket::stickyError()
{
    if (!isFatal())
        return 0;
    KxNetError error;
    getFatal(&error);
    return error.mNo;
}

int32_t KxNetWinSocket::requireStream()
{
    if (mKind == KIND_STREAM)
        return 0;
    setFatal(kNetSocketNotOnDatagram, 0, kNetNoNative);
    return kNetSocketNotOnDatagram;
}

void KxNetWinSocket::getAnyAddress(uint32_t* out)
{
    if (out)
        *out = 0;
}

bool KxNetWinSocket::isAnyAddress(const uint8_t* address)
{
    return address && address[0] == 0 && address[1] == 0 && address[2] == 0 && address[3] == 0;
}

void KxNetWinSocket::getBroadcastAddress(uint32_t* out)
{
    if (out)
        *out = 0xFFFFFFFFu;
}

bool KxNetWinSocket::isBroadcastAddress(const uint8_t* address)
{
    return address && address[0] == 0xFF && address[1] == 0xFF && address[2] == 0xFF && address[3] == 0xFF;
}

void KxNetWinSocket::getLocalAddress(KxNetAddress* out)
{
    if (out)
        *out = mLocal;
}

void KxNetWinSocket::getRemoteAddress(KxNetAddress* out)
{
    if (out)
        *out = mRemote;
}

int32_t KxNetWinSocket::connect(const KxNetAddress* to)
{
    if (const int32_t sticky = stickyError())
        return sticky;
    if (const int32_t notStream = requireStream())
        return notStream;
    if (!to) {
        setFatal(kNetSocketNullArgument, 1, kNetNoNative);
        return kNetSocketNullArgument;
    }
    mRemote = *to;
    if (net::connectTo(mHandle, toEndpoint(*to)) != 0) {
        const int32_t error = net::lastError();
        if (error != net::kErrWouldBlock && error != net::kErrAlready && error != net::kErrIsConnected)
            return failWith(kNetSocketConnect);
    }
    net::Endpoint local;
    if (net::localEndpoint(mHandle, local) != 0)
        return failWith(kNetSocketLocalAddress);
    mLocal = toAddress(local);
    return 1;
}

int32_t KxNetWinSocket::pollConnect()
{
    if (const int32_t sticky = stickyError())
        return sticky;
    if (const int32_t notStream = requireStream())
        return notStream;
    const net::ConnectPoll poll = net::pollConnect(mHandle);
    switch (poll.state) {
        case 1:
            mReady = true;
            return 1;
        case 0:
            return 0;
        case -1:
            setFatal(kNetSocketConnect, poll.error, 1);
            return kNetSocketConnect;
        default:
            return failWith(kNetSocketConnect);
    }
}

int32_t KxNetWinSocket::bind(KxNetAddress* at)
{
    if (const int32_t sticky = stickyError())
        return sticky;
    if (!at) {
        setFatal(kNetSocketNullArgument, 1, kNetNoNative);
        return kNetSocketNullArgument;
    }
    mLocal = *at;
    if (net::bindTo(mHandle, toEndpoint(*at)) != 0)
        return failWith(kNetSocketBind);
    if (at->mPort.mData == 0) {
        net::Endpoint assigned;
        if (net::localEndpoint(mHandle, assigned) != 0)
            return failWith(kNetSocketLocalAddress);
        at->mPort.mData = assigned.port;
    }
    if (mKind == KIND_DATAGRAM) {
        mReady = true;
        return 1;
    }
    if (net::listenOn(mHandle, kBacklog) != 0)
        return failWith(kNetSocketListen);
    return 1;
}

int32_t KxNetWinSocket::accept(KxNetSocket** out)
{
    if (const int32_t sticky = stickyError())
        return sticky;
    if (const int32_t notStream = requireStream())
        return notStream;
    if (!out) {
        setFatal(kNetSocketNullArgument, 1, kNetNoNative);
        return kNetSocketNullArgument;
    }
    net::Endpoint peer;
    const net::Handle handle = net::acceptFrom(mHandle, &peer);
    if (handle == net::kInvalidHandle) {
        if (net::lastError() == net::kErrWouldBlock)
            return 0;
        return failWith(kNetSocketAccept);
    }
    auto* accepted = new KxNetWinSocket(mKind, mFlags, handle);
    if (!accepted) {
        net::closeSocket(handle);
        setFatal(kNetSocketCreate, 0, kNetNoNative);
        return kNetSocketCreate;
    }
    net::Endpoint local;
    if (net::localEndpoint(handle, local) != 0) {
        delete accepted;
        return kNetSocketLocalAddress;
    }
    accepted->mRemote = toAddress(peer);
    accepted->mLocal = toAddress(local);
    accepted->mReady = true;
    *out = accepted;
    return 1;
}

int32_t KxNetWinSocket::receive(KxNetAddress* from, void* buffer, int32_t capacity)
{
    if (const int32_t sticky = stickyError())
        return sticky;
    return mKind == KIND_DATAGRAM ? receiveDatagram(from, buffer, capacity) : receiveStream(from, buffer, capacity);
}

int32_t KxNetWinSocket::receiveDatagram(KxNetAddress* from, void* buffer, int32_t capacity)
{
    net::Endpoint sender;
    const int32_t n = net::receiveFrom(mHandle, mReceiveBuffer, kReceiveBufferSize, &sender);
    if (n < 0) {
        const int32_t error = net::lastError();
        // A reset on a datagram socket is an earlier send's port-unreachable.
        if (error == net::kErrWouldBlock || error == net::kErrConnectionReset)
            return 0;
        return failWith(kNetSocketReceive);
    }
    if (n == 0)
        return kNetSocketReset;
    if (!from) {
        setFatal(kNetSocketNullArgument, 1, kNetNoNative);
        return kNetSocketNullArgument;
    }
    *from = toAddress(sender);
    // A datagram longer than the caller's room, or than ours, reports its
    // length without a copy.
    if (buffer && n <= capacity && n <= kReceiveBufferSize)
        std::memcpy(buffer, mReceiveBuffer, size_t(n));
    return n;
}

int32_t KxNetWinSocket::receiveStream(KxNetAddress* from, void* buffer, int32_t capacity)
{
    if (!buffer || capacity <= 0) {
        setFatal(kNetSocketNullArgument, 1, kNetNoNative);
        return kNetSocketNullArgument;
    }
    const int32_t n = net::receive(mHandle, buffer, capacity);
    if (n < 0) {
        const int32_t error = net::lastError();
        if (error == net::kErrWouldBlock)
            return 0;
        if (error == net::kErrConnectionReset)
            return failWith(kNetSocketReset);
        return failWith(kNetSocketReceive);
    }
    if (n == 0) {
        setFatal(kNetSocketClosed, 0, kNetNoNative);
        return kNetSocketClosed;
    }
    if (from)
        *from = mRemote;
    return n;
}

int32_t KxNetWinSocket::send(const KxNetAddress* to, const void* data, int32_t size)
{
    int32_t n;
    if (mKind == KIND_DATAGRAM) {
        if (!to) {
            setFatal(kNetSocketNullArgument, 1, kNetNoNative);
            return kNetSocketNullArgument;
        }
        n = net::sendTo(mHandle, toEndpoint(*to), data, size);
    } else {
        n = net::send(mHandle, data, size);
    }
    if (n >= 0)
        return n;
    const int32_t error = net::lastError();
    if (error == net::kErrWouldBlock)
        return 0;
    if (error == net::kErrShutdown || error == net::kErrHostUnreachable)
        return failWith(kNetSocketSendRefused);
    return failWith(kNetSocketSend);
}
