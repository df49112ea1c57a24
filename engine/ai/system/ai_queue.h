#pragma once
#include <cstdint>

#include "engine/ai/system/ai_object.h"

class cAIQueueObject;

// A bounded first-in first-out ring of pooled objects (commands, messages).
// Queued objects are the queue's until popped; clearing releases them.
class cAIQueue : public cAIObject {
    KX_DTI_DECLARE(cAIQueue)

public:
    // Requests of this many slots or more fail.
    static constexpr uint32_t kMaxLength = 1u << 30;

    cAIQueue() = default;
    ~cAIQueue() override;
    cAIQueue(const cAIQueue&) = delete;
    cAIQueue& operator=(const cAIQueue&) = delete;

    void registerProperties(KxPropertyList* list) override;
    // Clears and replaces the ring with n empty slots; false (no storage,
    // capacity 0) when it cannot be had.
    bool setQueueLength(uint32_t n);
    // Stamps object, then queues it; false when full.
    bool push(cAIQueueObject* object, uint32_t stamp);
    // The oldest object, taken out; null when empty.
    cAIQueueObject* pop();
    // The oldest object, left in place; null when empty.
    cAIQueueObject* front() const;
    // Releases every queued object, oldest first.
    void clear();

    uint32_t getQueueLength() const { return mQueueLength; }
    int32_t getStackNum() const { return mStackNum; }

private:
    KxObject* getQueued(uint32_t i);
    uint32_t getQueuedCount() { return uint32_t(mStackNum); }

    uint32_t mWriteIndex = 0;
    uint32_t mReadIndex = 0;
    int32_t mStackNum = 0;
    uint32_t mQueueLength = 0;
    cAIQueueObject** mpQueue = nullptr;
};
