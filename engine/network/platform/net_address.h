#pragma once
#include <cstdint>

// A port in host byte order.
struct KxNetPort {
    uint16_t mData = 0;
};

#pragma pack(push, 1)
// An IPv4 end point: the address as the system's socket address carries it
// (network order, an opaque word; 0 any, 0xFFFFFFFF broadcast) and the port
// in host order. Compared and copied as a whole.
struct KxNetAddress {
    uint32_t mIp = 0;
    KxNetPort mPort;

    bool operator==(const KxNetAddress& other) const { return mIp == other.mIp && mPort.mData == other.mPort.mData; }
};
#pragma pack(pop)

static_assert(sizeof(KxNetAddress) == 6, "KxNetAddress is 6 packed bytes");

// The default public port of a local-network host.
constexpr uint16_t kNetDefaultPublicPort = 10001;

// A port the system hands out for an IPv4 datagram socket bound to port 0,
// in host order; 0 when any step fails.
uint16_t probeFreePort();
