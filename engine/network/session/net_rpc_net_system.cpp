#include "engine/network/session/net_rpc_net_system.h"

#include <algorithm>

#include "engine/network/session/net_bit_stream.h"

KX_DTI_DEFINE_RECORD(nNetwork::RpcNetSystem_Entry, "nNetwork::RpcNetSystem_Entry", cRemoteCall, 0, 0,
                     KxDTIFor<nNetwork::RpcNetSystem_Entry>)
KX_DTI_DEFINE_RECORD(nNetwork::RpcNetSystem_Match, "nNetwork::RpcNetSystem_Match", cRemoteCall, 0, 0,
                     KxDTIFor<nNetwork::RpcNetSystem_Match>)
KX_DTI_DEFINE_RECORD(nNetwork::RpcNetSystem_Terminate, "nNetwork::RpcNetSystem_Terminate", cRemoteCall, 0, 0,
                     KxDTIFor<nNetwork::RpcNetSystem_Terminate>)
KX_DTI_DEFINE_RECORD(nNetwork::RpcNetSystem_RouteKey, "nNetwork::RpcNetSystem_RouteKey", cRemoteCall, 0, 0,
                     KxDTIFor<nNetwork::RpcNetSystem_RouteKey>)
KX_DTI_DEFINE_RECORD(nNetwork::RpcNetSystem_RouteKeyAck, "nNetwork::RpcNetSystem_RouteKeyAck", cRemoteCall, 0, 0,
                     KxDTIFor<nNetwork::RpcNetSystem_RouteKeyAck>)
KX_DTI_DEFINE_RECORD(nNetwork::RpcNetSystem_TryConnect, "nNetwork::RpcNetSystem_TryConnect", cRemoteCall, 0, 0,
                     KxDTIFor<nNetwork::RpcNetSystem_TryConnect>)
KX_DTI_DEFINE_RECORD(nNetwork::RpcNetSystem_HealthCheck, "nNetwork::RpcNetSystem_HealthCheck", cRemoteCall, 0, 0,
                     KxDTIFor<nNetwork::RpcNetSystem_HealthCheck>)
KX_DTI_DEFINE_RECORD(nNetwork::RpcNetSystem_LinkState, "nNetwork::RpcNetSystem_LinkState", cRemoteCall, 0, 0,
                     KxDTIFor<nNetwork::RpcNetSystem_LinkState>)
KX_DTI_DEFINE_RECORD(nNetwork::RpcNetSystem_ReqDetour, "nNetwork::RpcNetSystem_ReqDetour", cRemoteCall, 0, 0,
                     KxDTIFor<nNetwork::RpcNetSystem_ReqDetour>)
KX_DTI_DEFINE_RECORD(nNetwork::RpcNetSystem_AnsDetour, "nNetwork::RpcNetSystem_AnsDetour", cRemoteCall, 0, 0,
                     KxDTIFor<nNetwork::RpcNetSystem_AnsDetour>)
KX_DTI_DEFINE_RECORD(nNetwork::RpcNetSystem_Config, "nNetwork::RpcNetSystem_Config", cRemoteCall, 0, 0,
                     KxDTIFor<nNetwork::RpcNetSystem_Config>)
KX_DTI_DEFINE_RECORD(nNetwork::RpcNetSystem_Leave, "nNetwork::RpcNetSystem_Leave", cRemoteCall, 0, 0,
                     KxDTIFor<nNetwork::RpcNetSystem_Leave>)
KX_DTI_DEFINE_RECORD(nNetwork::RpcNetSystem_Core, "nNetwork::RpcNetSystem_Core", cRemoteCall, 0, 0,
                     KxDTIFor<nNetwork::RpcNetSystem_Core>)

namespace nNetwork {

namespace {

constexpr uint32_t kTimeUnitMs = 16;

void writeId(BitWriter& out, const KxNetUniqueId& id)
{
    out.writeBytes(id.getRaw(), KxNetUniqueId::kSize);
}

bool readId(BitReader& in, KxNetUniqueId& id)
{
    uint8_t raw[KxNetUniqueId::kSize];
    if (!in.readBytes(raw, sizeof(raw)))
        return false;
    id.setRaw(raw);
    return true;
}

void writeFlagAndMask(BitWriter& out, bool flag, uint16_t mask)
{
    out.writeBits(flag ? 1 : 0, 1);
    out.writeBits(mask, 16);
}

bool readFlagAndMask(BitReader& in, bool& flag, uint16_t& mask)
{
    flag = in.readBits(1) != 0;
    mask = uint16_t(in.readBits(16));
    return true;
}

} // namespace

void RpcNetSystem_Entry::writeBody(BitWriter& out) const
{
    out.writeBits(mFlag ? 1 : 0, 1);
}

bool RpcNetSystem_Entry::readBody(BitReader& in)
{
    mFlag = in.readBits(1) != 0;
    return true;
}

void RpcNetSystem_Match::writeBody(BitWriter& out) const
{
    writeFlagAndMask(out, mFlag, mMask);
}

bool RpcNetSystem_Match::readBody(BitReader& in)
{
    return readFlagAndMask(in, mFlag, mMask);
}

void RpcNetSystem_Terminate::writeBody(BitWriter& out) const
{
    writeFlagAndMask(out, mFlag, mMask);
}

bool RpcNetSystem_Terminate::readBody(BitReader& in)
{
    return readFlagAndMask(in, mFlag, mMask);
}

void RpcNetSystem_RouteKey::writeBody(BitWriter& out) const
{
    out.writeU32(mKey);
    out.writeBytes(mUserData, kUserDataSize);
}

bool RpcNetSystem_RouteKey::readBody(BitReader& in)
{
    mKey = in.readU32();
    return in.readBytes(mUserData, kUserDataSize);
}

void RpcNetSystem_HealthCheck::writeBody(BitWriter& out) const
{
    out.writeU8(mLoss);
}

bool RpcNetSystem_HealthCheck::readBody(BitReader& in)
{
    mLoss = in.readU8();
    return true;
}

void RpcNetSystem_LinkState::writeBody(BitWriter& out) const
{
    for (const Link& l : mLinks) {
        out.writeVarint(l.mGap / kTimeUnitMs);
        out.writeVarint(l.mRoundTrip / kTimeUnitMs);
        out.writeU8(l.mHops);
    }
    const uint32_t m = std::min(mQueueCount, kMaxQueues);
    out.writeU8(uint8_t(m));
    for (uint32_t i = 0; i < m; ++i) {
        out.writeU32(mQueues[i].mRouteKey);
        out.writeVarint(mQueues[i].mInterval / kTimeUnitMs);
    }
}

bool RpcNetSystem_LinkState::readBody(BitReader& in)
{
    for (Link& l : mLinks) {
        l.mGap = in.readVarint() * kTimeUnitMs;
        l.mRoundTrip = in.readVarint() * kTimeUnitMs;
        l.mHops = in.readU8();
    }
    mQueueCount = in.readU8();
    if (mQueueCount > kMaxQueues)
        return false;
    for (uint32_t i = 0; i < mQueueCount; ++i) {
        mQueues[i].mRouteKey = in.readU32();
        mQueues[i].mInterval = in.readVarint() * kTimeUnitMs;
    }
    return true;
}

void RpcNetSystem_ReqDetour::writeBody(BitWriter& out) const
{
    writeId(out, mId);
}

bool RpcNetSystem_ReqDetour::readBody(BitReader& in)
{
    return readId(in, mId);
}

void RpcNetSystem_AnsDetour::writeBody(BitWriter& out) const
{
    writeId(out, mId);
    const uint8_t count = uint8_t(std::min<uint32_t>(mCount, kMaxPath));
    out.writeU8(count);
    out.writeVarint(mGap / kTimeUnitMs);
    out.writeBytes(mPath, count);
}

bool RpcNetSystem_AnsDetour::readBody(BitReader& in)
{
    if (!readId(in, mId))
        return false;
    mCount = in.readU8();
    mGap = in.readVarint() * kTimeUnitMs;
    return mCount <= kMaxPath && in.readBytes(mPath, mCount);
}

void RpcNetSystem_Config::writeBody(BitWriter& out) const
{
    out.writeU8(mMask);
    for (uint32_t i = 0; i < kWords; ++i)
        if (mMask >> i & 1)
            out.writeBytes(mWords[i], 8);
}

bool RpcNetSystem_Config::readBody(BitReader& in)
{
    mMask = in.readU8();
    for (uint32_t i = 0; i < kWords; ++i)
        if ((mMask >> i & 1) && !in.readBytes(mWords[i], 8))
            return false;
    return true;
}

void RpcNetSystem_Core::writeBody(BitWriter& out) const
{
    const uint32_t n = std::min(mLength, kMaxLength);
    out.writeU32(n);
    out.writeBytes(mBytes, n);
}

bool RpcNetSystem_Core::readBody(BitReader& in)
{
    mLength = in.readU32();
    return mLength <= kMaxLength && in.readBytes(mBytes, mLength);
}

} // namespace nNetwork
