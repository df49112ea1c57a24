#pragma once
#include <cstdint>

#include "engine/network/platform/net_address.h"
#include "engine/network/platform/net_object.h"

// The low tier's socket interface: always non-blocking; "nothing yet" is an
// ordinary result, a real failure is recorded as the fatal error (the first
// sticks) and returned as its error number. Created only by the network
// core's factory.
class KxNetSocket : public KxNetObject {
public:
    enum : int32_t { KIND_STREAM = 1, KIND_DATAGRAM = 2 };
    // Flag: no Nagle delay on stream sockets.
    static constexpr uint32_t FLAG_NO_DELAY = 2;

    ~KxNetSocket() override = default;

    virtual void getAnyAddress(uint32_t* out) = 0;
    virtual bool isAnyAddress(const uint8_t* address) = 0;
    virtual void getBroadcastAddress(uint32_t* out) = 0;
    virtual bool isBroadcastAddress(const uint8_t* address) = 0;
    virtual bool isReady() = 0;
    virtual void getLocalAddress(KxNetAddress* out) = 0;
    virtual void getRemoteAddress(KxNetAddress* out) = 0;
    virtual int32_t getKind() = 0;
    // Stream only: starts a connect; 1 or an error number.
    virtual int32_t connect(const KxNetAddress* to) = 0;
    // Stream only: 1 connected, 0 pending, or an error number.
    virtual int32_t pollConnect() = 0;
    // 1 or an error number; a requested port 0 is written back into at.
    virtual int32_t bind(KxNetAddress* at) = 0;
    // Stream only: 1 with a new socket, 0 none waiting, or an error number.
    virtual int32_t accept(KxNetSocket** out) = 0;
    // Byte count (a datagram's full length even when it did not fit), 0
    // nothing, or an error number.
    virtual int32_t receive(KxNetAddress* from, void* buffer, int32_t capacity) = 0;
    // Byte count, 0 would block, or an error number.
    virtual int32_t send(const KxNetAddress* to, const void* data, int32_t size) = 0;
};

// Error numbers of the socket family.
enum : int32_t {
    kNetSocketNullArgument = int32_t(0x80010002),
    kNetSocketNotOnDatagram = int32_t(0x80010003),
    kNetSocketCreate = int32_t(0x80010031),
    kNetSocketOption = int32_t(0x80010032),
    kNetSocketLocalAddress = int32_t(0x80010033),
    kNetSocketConnect = int32_t(0x80010034),
    kNetSocketBind = int32_t(0x80010035),
    kNetSocketListen = int32_t(0x80010036),
    kNetSocketAccept = int32_t(0x80010037),
    kNetSocketSend = int32_t(0x80010038),
    kNetSocketSendRefused = int32_t(0x80010039),
    kNetSocketReceive = int32_t(0x8001003A),
    kNetSocketReset = int32_t(0x8001003B),
    kNetSocketClosed = int32_t(0x8001003C),
};
