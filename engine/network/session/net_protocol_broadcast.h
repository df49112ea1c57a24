#pragma once
#include <cstdint>
#include <memory>

#include "engine/network/session/net_protocol.h"

namespace nNetwork {

// One message to every member at once: small ones (up to 448 bytes) in a
// record of their own, large ones in 448-byte pieces whose receipt every
// member reports in a 2048-piece bitmap, missing pieces sent again. Of two
// senders the lower session key goes first. Connectionless.
class ProtocolBroadcast : public Protocol {
public:
    static constexpr uint32_t kPiece = 448;
    static constexpr uint32_t kWindow = 2048;
    static constexpr uint32_t kBitmapBytes = kWindow / 8;
    static constexpr uint32_t kMaxTotal = 0x1C00000;
    static constexpr uint32_t kRecordHeader = 12;
    static constexpr int32_t kMembers = 16;
    static constexpr uint32_t SEND_LARGE = 0x10;
    enum State : uint8_t { IDLE = 0, SENDING = 1, RECEIVING = 2 };

    ProtocolBroadcast();
    ~ProtocolBroadcast() override;

    void step() override;
    bool queue(const void* data, uint32_t length, int32_t route, uint32_t flags, int32_t channel,
               uint32_t tag) override;
    bool write(int32_t route, BitWriter& out, uint32_t budget, Route* record) override;
    void read(int32_t route, BitReader& in) override;

    uint8_t mState = IDLE;
    uint32_t mProgress = 0;

private:
    struct Peer {
        uint32_t mBase = 0;
        uint32_t mLastTransfer = 0;
        uint8_t mBitmap[kBitmapBytes] = {};
    };
    void resetAll();
    void endReceiving();
    uint32_t pieceCount() const { return (mTotal + kPiece - 1) / kPiece; }
    static bool hasPiece(const Peer& p, uint32_t piece);
    static void setPiece(Peer& p, uint32_t piece);
    bool hasAll(const Peer& p) const;
    uint32_t ownKey() const;

    uint8_t mChannel = 0;
    // The pending small message.
    uint32_t mSmallLength = 0;
    bool mSmallPending = false;
    uint8_t mSmall[kPiece] = {};
    // The large message this peer sends (kept while another goes first).
    std::unique_ptr<uint8_t[]> mpLarge;
    uint32_t mTotal = 0;
    uint8_t mLargeChannel = 0;
    uint32_t mTransfer = 0;
    uint32_t mNextPiece = 0;
    uint64_t mStartTime = 0;
    uint64_t mLastSecond = ~0ull;
    // The combined receipt of every member, for the sender.
    Peer mCombined;
    // Receiving.
    uint32_t mSenderKey = 0;
    int32_t mSenderRoute = -1;
    int32_t mSenderMember = -1;
    std::unique_ptr<uint8_t[]> mpIncoming;
    uint32_t mIncomingTotal = 0;
    uint32_t mIncomingTransfer = 0;
    uint8_t mIncomingChannel = 0;
    uint32_t mReceived = 0;
    Peer mOwn;
    Peer mPeers[kMembers];
};

} // namespace nNetwork
