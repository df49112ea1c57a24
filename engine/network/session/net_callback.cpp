#include "engine/network/session/net_callback.h"

#include <cstring>

#include "engine/network/platform/net_clock.h"
#include "engine/network/session/net_block_pool.h"

namespace nNetwork {

Callback::~Callback()
{
    for (Queue& q : mQueue)
        q.detach();
    mSelfQueue.detach();
}

bool Callback::ensureAttached(BlockQueue& queue)
{
    return queue.getBlockMax() != 0 || (mpPool && queue.attach(mpPool, 0, nullptr));
}

void Callback::deliver(int32_t callback, int32_t member, const void* data, int32_t size)
{
    if (CallbackReceiver* receiver = mEntry[callback].mpParent)
        receiver->receive(member, data, size);
}

bool Callback::push(int32_t callback, int32_t route, int32_t member, const void* data, int32_t size)
{
    if (callback < 0 || callback >= kEntries || size < 0 || (size > 0 && !data))
        return false;
    const Entry& entry = mEntry[callback];
    if (!entry.mpParent)
        return true;
    const int32_t value = entry.mRoute ? route : member;
    if (member < 0) {
        bool now = !entry.mBuffering;
        if (!mSelfBuffering && mSelfDelay == 0) {
            std::lock_guard<std::mutex> hold(mSelfLock);
            now = now || mSelfQueue.isEmpty();
        }
        if (now) {
            deliver(callback, value, data, size);
            return true;
        }
        const SelfHeader header{uint8_t(callback), value, KxNetClock::instance().now()};
        std::lock_guard<std::mutex> hold(mSelfLock);
        return ensureAttached(mSelfQueue) && mSelfQueue.pushParts(&header, sizeof(header), data, uint32_t(size));
    }
    if (member >= kMembers)
        return false;
    Queue& queue = mQueue[member];
    if ((!mBuffering && !mSmoothing && queue.isEmpty()) || !entry.mBuffering) {
        deliver(callback, value, data, size);
        return true;
    }
    const Header header{uint8_t(callback), value};
    if (!ensureAttached(queue) || !queue.pushParts(&header, sizeof(header), data, uint32_t(size)))
        return false;
    ++queue.mPushed;
    return true;
}

bool Callback::deliverFront(BlockQueue& queue, uint32_t headerSize)
{
    const int32_t length = queue.frontLength();
    if (length < int32_t(headerSize))
        return false;
    if (mScratch.size() < uint32_t(length))
        mScratch.resize(uint32_t(length));
    queue.popInto(mScratch.data(), uint32_t(length));
    Header header;
    std::memcpy(&header, mScratch.data(), sizeof(header));
    if (header.mCallback < kEntries)
        deliver(header.mCallback, header.mMember, mScratch.data() + headerSize, length - int32_t(headerSize));
    return true;
}

void Callback::update()
{
    if (!mBuffering) {
        for (Queue& queue : mQueue) {
            if (!mSmoothing) {
                while (deliverFront(queue, sizeof(Header))) {}
                continue;
            }
            // Each step renews the budget by the queue's rate.
            queue.mCall += queue.mRate;
            while (queue.mCall >= 1.0f) {
                if (queue.isEmpty()) {
                    queue.mCall = 0.0f;
                    break;
                }
                if (!deliverFront(queue, sizeof(Header)))
                    break;
                queue.mCall -= 1.0f;
            }
        }
    }
    const uint64_t now = KxNetClock::instance().now();
    for (;;) {
        int32_t length = 0;
        {
            std::lock_guard<std::mutex> hold(mSelfLock);
            length = mSelfQueue.frontLength();
            if (length < int32_t(sizeof(SelfHeader)))
                break;
            SelfHeader header;
            mSelfQueue.seek(0);
            uint32_t n = sizeof(header);
            mSelfQueue.readCurrent(&header, &n);
            if (now < header.mTime + mSelfDelay)
                break;
            if (mScratch.size() < uint32_t(length))
                mScratch.resize(uint32_t(length));
            mSelfQueue.popInto(mScratch.data(), uint32_t(length));
        }
        // Delivered outside the lock: a receiver may send to itself.
        SelfHeader header;
        std::memcpy(&header, mScratch.data(), sizeof(header));
        if (header.mCallback < kEntries)
            deliver(header.mCallback, header.mMember, mScratch.data() + sizeof(SelfHeader),
                    length - int32_t(sizeof(SelfHeader)));
    }
    if (mSelfBuffering || mSelfDelay != 0) {
        std::lock_guard<std::mutex> hold(mSelfLock);
        if (ensureAttached(mSelfQueue))
            mSelfQueue.reserve(mSelfBufferSize);
    }
}

void Callback::discard(int32_t member)
{
    if (member >= 0 && member < kMembers)
        mQueue[member].reset();
}

} // namespace nNetwork
