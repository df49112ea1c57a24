#pragma once
#include <cstdint>

#include "platform/net/net.h"

// A test layer under datagram sends: seeded drops, duplicates, reordering,
// delays and peers that vanish, so the layers above can be tested against
// a lossy network on loopback. Off until a plan is installed.
namespace platform::net {

struct FaultPlan {
    uint32_t seed = 1;
    // Chances in percent, drawn per datagram in this order.
    uint32_t dropPercent = 0;
    uint32_t duplicatePercent = 0;
    // A reordered datagram goes out right after the next one from its socket.
    uint32_t reorderPercent = 0;
    // Every datagram not dropped waits this long (released by later sends
    // and receives of the process).
    uint32_t delayMs = 0;
};

// Copies the plan and restarts its generator; null turns the shim off.
// Either way what the shim holds goes out at once.
void setFaultPlan(const FaultPlan* plan);
// Datagrams to a vanished peer are swallowed (reported as sent).
void setPeerVanished(const Endpoint& peer, bool vanished);

// Hooks of the socket back end.
// True when the shim took the datagram; result is what the send returns.
bool faultShimSend(Handle handle, const Endpoint& to, const void* data, int32_t size, int32_t& result);
// Sends the held datagrams whose time has come.
void faultShimRelease();
// Forgets what a closing socket has held.
void faultShimForget(Handle handle);
// The unshimmed send.
int32_t sendToNow(Handle handle, const Endpoint& to, const void* data, int32_t size);

} // namespace platform::net
