#pragma once
#include <cstdint>
#include <memory>

#include "engine/network/session/net_block_queue.h"
#include "engine/network/session/net_protocol.h"

namespace nNetwork {

class BlockPool;

// Per-route queues with reliable ordered delivery (acknowledged by
// sequence, resent by the route's repeat level and round trip), unreliable
// delivery by priority, and messages of up to 16384 bytes cut into pieces
// of 192 bytes closed by an end marker. Slots 0 and 3 of every transport.
class ProtocolStandard : public Protocol {
public:
    static constexpr int32_t kRoutes = 16;
    static constexpr uint32_t kPiece = 192;
    static constexpr uint32_t kMaxMessage = 16384;
    static constexpr uint32_t kSegmentHeader = 6;
    static constexpr uint8_t kNoDelay = 255;
    enum : uint8_t {
        ENTRY_CHANNEL = 0x0F,
        ENTRY_RELIABLE = 0x10,
        ENTRY_FIRST = 0x20,
        ENTRY_PIECE = 0x40,
        ENTRY_MARKED = 0x80,
    };
    enum : uint8_t { CODE_END = 254, CODE_BEGIN = 255 };
    enum : uint32_t { SEND_RELIABLE = 0x10, SEND_MARK = 0x40, SEND_TAG = 0x100 };

    struct Queue : BlockQueue {
        uint16_t mHeadSequence = 1;
        uint16_t mTailSequence = 1;
        uint16_t mSendSequence = 0;
        uint16_t mRecvSequence = 0;
        // 0 nothing to acknowledge, 1 without a delay value, else when.
        uint64_t mAckTime = 0;
        int32_t mCredit = 0;
        uint32_t mRoom = 512;
        uint32_t mSpare = 256;
        uint32_t mQueued[16] = {};
        uint32_t mCongested = 0;
    };

    // pool: where route queues and assembly blocks come from. redundancy:
    // the lowest repeat level; system: segments of non-members accepted.
    ProtocolStandard(BlockPool* pool, uint32_t redundancy, bool system);
    ~ProtocolStandard() override;

    void step() override;
    void routeOpened(int32_t route) override;
    void routeRemoved(int32_t route) override;
    bool queue(const void* data, uint32_t length, int32_t route, uint32_t flags, int32_t channel,
               uint32_t tag) override;
    bool write(int32_t route, BitWriter& out, uint32_t budget, Route* record) override;
    void read(int32_t route, BitReader& in) override;
    uint32_t getMessageLimit() const override { return kMaxMessage; }

    Queue& getQueue(int32_t route) { return mQueue[route & (kRoutes - 1)]; }
    uint32_t mRedundancy;

private:
    struct Descriptor {
        uint8_t mFlags = 0;
        uint8_t mCode = 0;
        uint8_t mPriority = 0;
        uint8_t mSendCount = 0;
        uint16_t mAgeLast = 0;
        uint16_t mAgeFirst = 0;
        uint32_t mQueueTime = 0;
    };
    static constexpr uint32_t kDescriptorSize = 12;
    static constexpr uint8_t kThrown = 16;
    struct Assembly {
        bool mAbandoned = false;
        bool mStarted = false;
        uint16_t mKey = 0;
        uint8_t* mpBlock = nullptr;
        std::unique_ptr<uint8_t[]> mpLarge;
        uint32_t mLength = 0;
        bool mHasTag = false;
        uint32_t mTag = 0;
    };

    static void encode(const Descriptor& d, uint8_t out[kDescriptorSize]);
    static Descriptor decode(const uint8_t in[kDescriptorSize]);
    bool push(Queue& q, const Descriptor& d, const void* data, uint32_t length);
    // An entry is one queue record: its descriptor, then its data.
    // The entry's descriptor and data length (marker: 4); false past the end.
    bool entryAt(Queue& q, int32_t index, Descriptor& d, uint32_t& dataLength);
    void storeDescriptor(Queue& q, int32_t index, const Descriptor& d);
    void popEntry(Queue& q);
    uint32_t now32() const;
    void resetAssembly(Assembly& a);
    bool append(Assembly& a, const uint8_t* data, uint32_t length);

    BlockPool* mpPool;
    Queue mQueue[kRoutes];
    Assembly mAssembly[kRoutes];
};

} // namespace nNetwork
