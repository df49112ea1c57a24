#pragma once
#include <cstdint>

#include "engine/network/platform/net_socket.h"
#include "platform/net/net.h"

// The socket over the platform's IPv4 sockets. Callers serialise their use
// of one socket; only the fatal record is locked.
class KxNetWinSocket : public KxNetSocket {
public:
    static constexpr int32_t kReceiveBufferSize = 1460;

    KxNetWinSocket(int32_t kind, uint32_t flags);
    ~KxNetWinSocket() override;

    void getAnyAddress(uint32_t* out) override;
    bool isAnyAddress(const uint8_t* address) override;
    void getBroadcastAddress(uint32_t* out) override;
    bool isBroadcastAddress(const uint8_t* address) override;
    bool isReady() override { return mReady; }
    void getLocalAddress(KxNetAddress* out) override;
    void getRemoteAddress(KxNetAddress* out) override;
    int32_t getKind() override { return mKind; }
    int32_t connect(const KxNetAddress* to) override;
    int32_t pollConnect() override;
    int32_t bind(KxNetAddress* at) override;
    int32_t accept(KxNetSocket** out) override;
    int32_t receive(KxNetAddress* from, void* buffer, int32_t capacity) override;
    int32_t send(const KxNetAddress* to, const void* data, int32_t size) override;

private:
    // An accepted connection.
    KxNetWinSocket(int32_t kind, uint32_t flags, platform::net::Handle handle);
    // Options in their fixed order; the first failure records kNetSocketOption.
    void applyOptions();
    // Records and returns number with the platform's last error as cause.
    int32_t failWith(int32_t number, int32_t native = -1);
    // The recorded error's number when there is one (checked by every
    // operation but send), else 0.
    int32_t stickyError();
    // Stream only: kNetSocketNotOnDatagram on a datagram socket (recorded).
    int32_t requireStream();
    int32_t receiveDatagram(KxNetAddress* from, void* buffer, int32_t capacity);
    int32_t receiveStream(KxNetAddress* from, void* buffer, int32_t capacity);

    KxNetAddress mLocal;
    KxNetAddress mRemote;
    platform::net::Handle mHandle = platform::net::kInvalidHandle;
    int32_t mKind;
    uint32_t mFlags;
    uint8_t mReceiveBuffer[kReceiveBufferSize] = {};
    bool mReady = false;
    uint32_t mReserved = 0;
};
