#include "engine/network/session/net_protocol.h"

#include <cstring>

#include "engine/network/session/net_session_database.h"

namespace nNetwork {

namespace {

constexpr uint32_t kMinimumHeader = 2;
constexpr uint32_t kChannelMask = 0x0F;

} // namespace

void Protocol::deliver(int32_t channel, int32_t route, const void* data, uint32_t length)
{
    if (!mpSession || mpSession->receive(channel, route, data, length))
        return;
    if (SessionDatabase* db = mpSession->getDatabase(); db && route >= 0 && route < SessionDatabase::kRoutes)
        db->getRoute(route).setError({kErrorRefused, 0, kNetNoNative});
}

bool ProtocolMinimum::queue(const void* data, uint32_t length, int32_t route, uint32_t flags, int32_t, uint32_t)
{
    if (route < 0 || route >= kRoutes || length > kMaxLength || (length && !data))
        return false;
    Pending& p = mPending[route];
    p.mChannel = uint8_t(flags & kChannelMask);
    p.mLength = length;
    if (length)
        std::memcpy(p.mBytes, data, length);
    return true;
}

bool ProtocolMinimum::write(int32_t route, BitWriter& out, uint32_t budget, Route*)
{
    if (route < 0 || route >= kRoutes)
        return false;
    Pending& p = mPending[route];
    if (p.mLength == 0)
        return false;
    const uint32_t length = p.mLength;
    p.mLength = 0;
    if (budget < length + kMinimumHeader)
        return false;
    out.writeU8(p.mChannel);
    out.writeU8(uint8_t(length));
    out.writeBytes(p.mBytes, length);
    return !out.isOverflow();
}

void ProtocolMinimum::read(int32_t route, BitReader& in)
{
    const uint8_t channel = in.readU8();
    const uint8_t length = in.readU8();
    uint8_t bytes[kMaxLength];
    if (in.isError() || !in.readBytes(bytes, length))
        return;
    deliver(channel & kChannelMask, route, bytes, length);
}

void ProtocolMinimum::routeRemoved(int32_t route)
{
    if (route >= 0 && route < kRoutes)
        mPending[route].mLength = 0;
}

} // namespace nNetwork
