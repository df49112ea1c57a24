#pragma once
#include <cstdint>

#include "engine/network/session/net_remote_call.h"

namespace nNetwork {

// The session's own control messages.

// A member's entry flag (1 bit).
class RpcNetSystem_Entry : public cRemoteCall {
    KX_DTI_DECLARE(RpcNetSystem_Entry)

public:
    void writeBody(BitWriter& out) const override;
    void readBody(BitReader& in) override;

    bool mFlag = false;
};

// The host's start of a match: flag (1 bit) and the members taking part
// (16 bits, bit i for member i).
class RpcNetSystem_Match : public cRemoteCall {
    KX_DTI_DECLARE(RpcNetSystem_Match)

public:
    void writeBody(BitWriter& out) const override;
    void readBody(BitReader& in) override;

    bool mFlag = false;
    uint16_t mMask = 0;
};

// The host's end of a match, laid out as the match message.
class RpcNetSystem_Terminate : public cRemoteCall {
    KX_DTI_DECLARE(RpcNetSystem_Terminate)

public:
    void writeBody(BitWriter& out) const override;
    void readBody(BitReader& in) override;

    bool mFlag = false;
    uint16_t mMask = 0;
};

} // namespace nNetwork
