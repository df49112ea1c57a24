#pragma once
#include <cstdint>

#include "engine/network/platform/net_unique_id.h"
#include "engine/network/session/net_remote_call.h"

namespace nNetwork {

// The session's own control messages. Times travel as milliseconds / 16.

// A member's entry flag (1 bit).
class RpcNetSystem_Entry : public cRemoteCall {
    KX_DTI_DECLARE(RpcNetSystem_Entry)

public:
    void writeBody(BitWriter& out) const override;
    bool readBody(BitReader& in) override;

    bool mFlag = false;
};

// The host's start of a match: flag (1 bit) and the members taking part
// (16 bits, bit i for member i).
class RpcNetSystem_Match : public cRemoteCall {
    KX_DTI_DECLARE(RpcNetSystem_Match)

public:
    void writeBody(BitWriter& out) const override;
    bool readBody(BitReader& in) override;

    bool mFlag = false;
    uint16_t mMask = 0;
};

// The host's end of a match, laid out as the match message.
class RpcNetSystem_Terminate : public cRemoteCall {
    KX_DTI_DECLARE(RpcNetSystem_Terminate)

public:
    void writeBody(BitWriter& out) const override;
    bool readBody(BitReader& in) override;

    bool mFlag = false;
    uint16_t mMask = 0;
};

// A route's session key and the sender's user data.
class RpcNetSystem_RouteKey : public cRemoteCall {
    KX_DTI_DECLARE(RpcNetSystem_RouteKey)

public:
    static constexpr uint32_t kUserDataSize = 64;
    void writeBody(BitWriter& out) const override;
    bool readBody(BitReader& in) override;

    uint32_t mKey = 0;
    uint8_t mUserData[kUserDataSize] = {};
};

// The answer to a route key.
class RpcNetSystem_RouteKeyAck : public cRemoteCall {
    KX_DTI_DECLARE(RpcNetSystem_RouteKeyAck)
};

// Sent before a new connection attempt on a keyed route.
class RpcNetSystem_TryConnect : public cRemoteCall {
    KX_DTI_DECLARE(RpcNetSystem_TryConnect)
};

// The receive loss the sender measures, in 255ths.
class RpcNetSystem_HealthCheck : public cRemoteCall {
    KX_DTI_DECLARE(RpcNetSystem_HealthCheck)

public:
    void writeBody(BitWriter& out) const override;
    bool readBody(BitReader& in) override;

    uint8_t mLoss = 0;
};

// How the sender reaches each member, and the forward queues it keeps.
class RpcNetSystem_LinkState : public cRemoteCall {
    KX_DTI_DECLARE(RpcNetSystem_LinkState)

public:
    static constexpr int32_t kMembers = 16;
    static constexpr uint32_t kMaxQueues = 8;
    struct Link {
        uint32_t mGap = 0;
        uint32_t mRoundTrip = 0;
        uint8_t mHops = 0;
    };
    struct Queue {
        uint32_t mRouteKey = 0;
        uint32_t mInterval = 0;
    };
    void writeBody(BitWriter& out) const override;
    // Refuses more queues than a transport has.
    bool readBody(BitReader& in) override;

    Link mLinks[kMembers];
    uint32_t mQueueCount = 0;
    Queue mQueues[kMaxQueues];
};

// Asks for a way to the peer of that id.
class RpcNetSystem_ReqDetour : public cRemoteCall {
    KX_DTI_DECLARE(RpcNetSystem_ReqDetour)

public:
    void writeBody(BitWriter& out) const override;
    bool readBody(BitReader& in) override;

    KxNetUniqueId mId;
};

// A way to the peer of that id: count relays (0: none), their gap.
class RpcNetSystem_AnsDetour : public cRemoteCall {
    KX_DTI_DECLARE(RpcNetSystem_AnsDetour)

public:
    static constexpr uint32_t kMaxPath = 15;
    void writeBody(BitWriter& out) const override;
    // Refuses a path longer than 15 relays.
    bool readBody(BitReader& in) override;

    KxNetUniqueId mId;
    uint8_t mCount = 0;
    uint32_t mGap = 0;
    uint8_t mPath[kMaxPath] = {};
};

// The sender's changed user data: bit i of the mask for word i (8 bytes).
class RpcNetSystem_Config : public cRemoteCall {
    KX_DTI_DECLARE(RpcNetSystem_Config)

public:
    static constexpr uint32_t kWords = 8;
    void writeBody(BitWriter& out) const override;
    bool readBody(BitReader& in) override;

    uint8_t mMask = 0;
    uint8_t mWords[kWords][8] = {};
};

// A member announces that it leaves.
class RpcNetSystem_Leave : public cRemoteCall {
    KX_DTI_DECLARE(RpcNetSystem_Leave)
};

// Opaque bytes of up to 1024.
class RpcNetSystem_Core : public cRemoteCall {
    KX_DTI_DECLARE(RpcNetSystem_Core)

public:
    static constexpr uint32_t kMaxLength = 1024;
    void writeBody(BitWriter& out) const override;
    // Refuses a length above 1024.
    bool readBody(BitReader& in) override;

    uint32_t mLength = 0;
    uint8_t mBytes[kMaxLength] = {};
};

} // namespace nNetwork
