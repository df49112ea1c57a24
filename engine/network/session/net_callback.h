#pragma once
#include <cstdint>
#include <mutex>
#include <vector>

#include "engine/core/object/object.h"
#include "engine/network/session/net_block_queue.h"

namespace nNetwork {

class BlockPool;

// A game receiver of protocol payloads.
class CallbackReceiver {
public:
    virtual ~CallbackReceiver() = default;
    // Slot 1: one payload from a member (the route index for a receiver
    // that asks for it; negative for a message to self).
    virtual void receive(int32_t member, const void* data, int32_t size) = 0;
};

// Hands received payloads to up to 16 receivers by callback number: at
// once, queued per member until the next step, paced by each queue's call
// budget, or (messages to self) after a delay. The queues borrow their
// blocks from the session context's pool. Member queues belong to the
// network step; the self queue has its own lock, as messages to self may
// come from other threads.
class Callback : public KxObject {
public:
    static constexpr int32_t kEntries = 16;
    static constexpr int32_t kMembers = 16;

    struct Entry : KxObject {
        CallbackReceiver* mpParent = nullptr;
        // Payloads for this receiver may be queued.
        bool mBuffering = false;
        // The receiver is given the route index instead of the member index.
        bool mRoute = false;
    };
    struct Queue : BlockQueue {
        uint32_t mPushed = 0;
        // Added to the call budget every step while smoothing.
        float mRate = 1.0f;
        float mCall = 1.0f;
    };

    explicit Callback(BlockPool* pool = nullptr) : mpPool(pool) {}
    ~Callback() override;

    void setPool(BlockPool* pool) { mpPool = pool; }
    Entry& getEntry(int32_t callback) { return mEntry[callback & (kEntries - 1)]; }
    Queue& getQueue(int32_t member) { return mQueue[member & (kMembers - 1)]; }

    // Routes one payload; a callback number without receiver takes and
    // drops it. False when a queue had no room (or the member is past 15).
    bool push(int32_t callback, int32_t route, int32_t member, const void* data, int32_t size);
    // One network step: member queues (unless held), then the self queue.
    void update();
    // Empties a member's queue without delivering.
    void discard(int32_t member);

    bool mBuffering = false;
    bool mSmoothing = false;
    bool mSelfBuffering = false;
    uint32_t mSelfDelay = 0;
    uint32_t mSelfBufferSize = 512;

private:
    struct Header {
        uint8_t mCallback;
        int32_t mMember;
    };
    struct SelfHeader {
        uint8_t mCallback;
        int32_t mMember;
        uint64_t mTime;
    };
    static_assert(sizeof(Header) == 8 && sizeof(SelfHeader) == 16);

    void deliver(int32_t callback, int32_t member, const void* data, int32_t size);
    // Takes record 0 of queue and delivers it; false when none could be.
    bool deliverFront(BlockQueue& queue, uint32_t headerSize);
    bool ensureAttached(BlockQueue& queue);

    BlockPool* mpPool;
    Entry mEntry[kEntries];
    Queue mQueue[kMembers];
    BlockQueue mSelfQueue;
    // Guards the self queue.
    std::mutex mSelfLock;
    // Reused for payloads taken out of a queue (main thread).
    std::vector<uint8_t> mScratch;
};

} // namespace nNetwork
