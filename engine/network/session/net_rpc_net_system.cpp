#include "engine/network/session/net_rpc_net_system.h"

#include "engine/network/session/net_bit_stream.h"

KX_DTI_DEFINE_RECORD(nNetwork::RpcNetSystem_Entry, "nNetwork::RpcNetSystem_Entry", cRemoteCall, 0, 0,
                     KxDTIFor<nNetwork::RpcNetSystem_Entry>)
KX_DTI_DEFINE_RECORD(nNetwork::RpcNetSystem_Match, "nNetwork::RpcNetSystem_Match", cRemoteCall, 0, 0,
                     KxDTIFor<nNetwork::RpcNetSystem_Match>)
KX_DTI_DEFINE_RECORD(nNetwork::RpcNetSystem_Terminate, "nNetwork::RpcNetSystem_Terminate", cRemoteCall, 0, 0,
                     KxDTIFor<nNetwork::RpcNetSystem_Terminate>)

namespace nNetwork {

namespace {

void writeFlagAndMask(BitWriter& out, bool flag, uint16_t mask)
{
    out.writeBits(flag ? 1 : 0, 1);
    out.writeBits(mask, 16);
}

void readFlagAndMask(BitReader& in, bool& flag, uint16_t& mask)
{
    flag = in.readBits(1) != 0;
    mask = uint16_t(in.readBits(16));
}

} // namespace

void RpcNetSystem_Entry::writeBody(BitWriter& out) const
{
    out.writeBits(mFlag ? 1 : 0, 1);
}

void RpcNetSystem_Entry::readBody(BitReader& in)
{
    mFlag = in.readBits(1) != 0;
}

void RpcNetSystem_Match::writeBody(BitWriter& out) const
{
    writeFlagAndMask(out, mFlag, mMask);
}

void RpcNetSystem_Match::readBody(BitReader& in)
{
    readFlagAndMask(in, mFlag, mMask);
}

void RpcNetSystem_Terminate::writeBody(BitWriter& out) const
{
    writeFlagAndMask(out, mFlag, mMask);
}

void RpcNetSystem_Terminate::readBody(BitReader& in)
{
    readFlagAndMask(in, mFlag, mMask);
}

} // namespace nNetwork
