#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

class cResource;
class uModel;

// Called with the new handle's holder (the address of a word holding the
// handle) and the request's argument.
using SoundRequestCallback = void (*)(void* holder, uintptr_t arg);

// One sound request as game code queues it: the target named by (resource,
// number, owner), the kind and sub-kind, five payload words and the start
// callback. The model of a joint start travels in its own pointer field.
struct SoundRequestEntry {
    static constexpr uint32_t kPayloadWords = 5;

    cResource* resource = nullptr;
    int32_t requestNo = -1;
    intptr_t owner = -1;
    int32_t kind = 0;
    int32_t subKind = -1;
    uint32_t payload[kPayloadWords] = {};
    uModel* model = nullptr;
    SoundRequestCallback callback = nullptr;
    uintptr_t callbackArg = 0;
    uint8_t followLinks = 0;
    int32_t extra = 0;
    // Holds a reference on `resource` while the record waits.
    cResource* resourceRef = nullptr;

    // Empties the record, releasing the reference it holds.
    void reset();
    // Whether the record names the target; a null resource, number -1 and
    // owner -1 name anything.
    bool names(const cResource* targetResource, int32_t targetNumber, intptr_t targetOwner) const
    {
        return (resource == nullptr || resource == targetResource) && (requestNo == -1 || requestNo == targetNumber) &&
               (owner == -1 || owner == targetOwner);
    }
};
using SeEntry = SoundRequestEntry;
using StreamEntry = SoundRequestEntry;

// A ring of request records: any thread appends under the producer lock, the
// frame step commits what was appended, and the update thread alone takes
// committed records from the head. A ring of capacity N holds N - 1 records.
class cSoundRequestRing {
public:
    // The buffer's allocator; a test injects one that fails.
    using AllocateFunction = void* (*)(size_t bytes, size_t align);
    using FreeFunction = void (*)(void* block);

    // `name` is the record name in the allocation failure message;
    // `updateLock` is taken while the buffer is replaced.
    cSoundRequestRing(const char* name, std::recursive_mutex& updateLock, AllocateFunction allocate = nullptr,
                      FreeFunction free = nullptr);
    ~cSoundRequestRing();
    cSoundRequestRing(const cSoundRequestRing&) = delete;
    cSoundRequestRing& operator=(const cSoundRequestRing&) = delete;

    // Replaces the buffer with `count` empty records, dropping every waiting
    // request; a buffer that cannot be had ends the process.
    void resize(uint32_t count);
    // Copies the request into the ring and takes a reference on its resource;
    // false (and counted) when the ring is full.
    bool append(const SoundRequestEntry& request);
    // Makes everything appended so far visible to the consumer.
    void commit();
    // Drops every pending and committed record.
    void clear();
    // Hands each committed record to `visit` in order, then empties them.
    template <typename Visit>
    void drain(Visit&& visit);
    // Hands each committed record to `visit` without taking it.
    template <typename Visit>
    void forEachCommitted(Visit&& visit);
    // Lets `change` edit each committed record, under the producer lock.
    template <typename Change>
    void changeCommitted(Change&& change);

    uint32_t getCapacity() const { return mCapacity; }
    // Records appended or committed and not yet drained.
    uint32_t getWaitingCount() const;
    uint32_t getCommittedCount() const;
    // Requests lost to a full ring since construction.
    uint32_t getDropCount() const { return mDropCount.load(std::memory_order_relaxed); }

private:
    uint32_t next(uint32_t index) const { return index + 1 == mCapacity ? 0 : index + 1; }
    void clearLocked();
    void freeBuffer();

    const char* mName;
    std::recursive_mutex& mUpdateLock;
    AllocateFunction mAllocate;
    FreeFunction mFree;
    void* mpBlock = nullptr;
    SoundRequestEntry* mpRecord = nullptr;
    uint32_t mCapacity = 0;
    std::atomic<uint32_t> mHead{0};
    std::atomic<uint32_t> mTail{0};
    std::atomic<uint32_t> mCommit{0};
    std::atomic<uint32_t> mDropCount{0};
    // Serialises producers, and resize and clear against them.
    std::mutex mProducerLock;
    // Guards the committed position against resize and clear.
    std::mutex mCommitLock;
};

template <typename Visit>
void cSoundRequestRing::drain(Visit&& visit)
{
    // Every record is visited before any is emptied, so a visit may still
    // look at the records around it.
    const uint32_t end = mCommit.load(std::memory_order_acquire);
    const uint32_t head = mHead.load(std::memory_order_relaxed);
    for (uint32_t i = head; i != end; i = next(i)) {
        visit(static_cast<const SoundRequestEntry&>(mpRecord[i]));
    }
    for (uint32_t i = head; i != end; i = next(i)) {
        mpRecord[i].reset();
    }
    mHead.store(end, std::memory_order_release);
}

template <typename Visit>
void cSoundRequestRing::forEachCommitted(Visit&& visit)
{
    const uint32_t end = mCommit.load(std::memory_order_acquire);
    for (uint32_t i = mHead.load(std::memory_order_relaxed); i != end; i = next(i)) {
        visit(static_cast<const SoundRequestEntry&>(mpRecord[i]));
    }
}

template <typename Change>
void cSoundRequestRing::changeCommitted(Change&& change)
{
    std::lock_guard producer(mProducerLock);
    const uint32_t end = mCommit.load(std::memory_order_acquire);
    for (uint32_t i = mHead.load(std::memory_order_relaxed); i != end; i = next(i)) {
        change(mpRecord[i]);
    }
}
