#include "platform/net/fault_shim.h"

#include <mutex>
#include <vector>

#include "platform/clock.h"

namespace platform::net {

namespace {

struct Held {
    Handle handle;
    Endpoint to;
    std::vector<uint8_t> bytes;
    uint32_t dueMs;
    // Waits for the next send of its socket instead of a time.
    bool afterNext;
};

// Guards every shim state below.
std::mutex gLock;
bool gActive = false;
FaultPlan gPlan;
uint32_t gState = 1;
std::vector<Held> gHeld;
std::vector<Endpoint> gVanished;

uint32_t draw()
{
    // xorshift32: small and reproducible from the seed.
    gState ^= gState << 13;
    gState ^= gState >> 17;
    gState ^= gState << 5;
    return gState % 100;
}

bool due(const Held& held, uint32_t now)
{
    return !held.afterNext && int32_t(now - held.dueMs) >= 0;
}

void sendAll(const std::vector<Held>& list)
{
    for (const Held& held : list)
        sendToNow(held.handle, held.to, held.bytes.data(), int32_t(held.bytes.size()));
}

} // namespace

void setFaultPlan(const FaultPlan* plan)
{
    std::vector<Held> held;
    {
        std::lock_guard hold(gLock);
        gActive = plan != nullptr;
        held.swap(gHeld);
        if (plan) {
            gPlan = *plan;
            gState = plan->seed ? plan->seed : 1;
        }
    }
    sendAll(held);
}

void setPeerVanished(const Endpoint& peer, bool vanished)
{
    std::lock_guard hold(gLock);
    std::erase_if(gVanished, [&](const Endpoint& e) { return e.ip == peer.ip && e.port == peer.port; });
    if (vanished)
        gVanished.push_back(peer);
}

bool faultShimSend(Handle handle, const Endpoint& to, const void* data, int32_t size, int32_t& result)
{
    std::vector<Held> after;
    bool duplicate = false;
    {
        std::lock_guard hold(gLock);
        for (const Endpoint& e : gVanished) {
            if (e.ip == to.ip && e.port == to.port) {
                result = size;
                return true;
            }
        }
        if (!gActive)
            return false;
        result = size;
        if (draw() < gPlan.dropPercent)
            return true;
        duplicate = draw() < gPlan.duplicatePercent;
        const bool reorder = draw() < gPlan.reorderPercent;
        // Held reordered datagrams of this socket follow this one.
        std::erase_if(gHeld, [&](Held& held) {
            if (held.handle != handle || !held.afterNext)
                return false;
            after.push_back(std::move(held));
            return true;
        });
        if (reorder || gPlan.delayMs != 0) {
            const auto* bytes = static_cast<const uint8_t*>(data);
            Held held{handle, to, std::vector<uint8_t>(bytes, bytes + (size > 0 ? size : 0)),
                      milliseconds() + gPlan.delayMs, reorder};
            gHeld.push_back(held);
            if (duplicate)
                gHeld.push_back(std::move(held));
            sendAll(after);
            return true;
        }
    }
    result = sendToNow(handle, to, data, size);
    if (duplicate && result >= 0)
        sendToNow(handle, to, data, size);
    sendAll(after);
    return true;
}

void faultShimRelease()
{
    std::vector<Held> ready;
    {
        std::lock_guard hold(gLock);
        if (gHeld.empty())
            return;
        const uint32_t now = milliseconds();
        std::erase_if(gHeld, [&](Held& held) {
            if (!due(held, now))
                return false;
            ready.push_back(std::move(held));
            return true;
        });
    }
    sendAll(ready);
}

void faultShimForget(Handle handle)
{
    std::lock_guard hold(gLock);
    std::erase_if(gHeld, [&](const Held& held) { return held.handle == handle; });
}

} // namespace platform::net
