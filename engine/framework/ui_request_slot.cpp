#include "engine/framework/ui_request_slot.h"

#include <chrono>

#include "platform/process.h"

cUIRequestSlot::cUIRequestSlot(Handler handler, void* user) : mpHandler(handler), mpUser(user) {}

bool cUIRequestSlot::submit(Request& request, bool wait)
{
    if (request.code < CODE_CREATE_EXTERNAL_REGION || request.code > CODE_CALL)
        return false;
    if (mServerThread.load(std::memory_order_acquire) == platform::currentThreadId()) {
        mpHandler(request, mpUser);
        return true;
    }

    std::lock_guard<std::mutex> requester(mRequesterLock);
    if (mbClosed.load(std::memory_order_acquire))
        return false;
    // A request that did not wait may still be in service.
    for (int32_t code; (code = mCode.load(std::memory_order_acquire)) != CODE_NONE;)
        mCode.wait(code, std::memory_order_acquire);
    mRequest = request;
    mCode.store(request.code, std::memory_order_release);
    ringDoorbell();
    if (!wait)
        return true;
    for (int32_t code; (code = mCode.load(std::memory_order_acquire)) != CODE_NONE;)
        mCode.wait(code, std::memory_order_acquire);
    request = mRequest;
    return true;
}

void cUIRequestSlot::postCursorVisible(bool visible)
{
    mbCursorVisible.store(visible, std::memory_order_relaxed);
    mbCursorPending.store(true, std::memory_order_release);
    ringDoorbell();
}

bool cUIRequestSlot::serve()
{
    if (mCode.load(std::memory_order_acquire) == CODE_NONE)
        return false;
    mpHandler(mRequest, mpUser);
    mCode.store(CODE_NONE, std::memory_order_release);
    mCode.notify_all();
    return true;
}

bool cUIRequestSlot::takeCursorRequest(bool& visible)
{
    if (!mbCursorPending.exchange(false, std::memory_order_acq_rel))
        return false;
    visible = mbCursorVisible.load(std::memory_order_relaxed);
    return true;
}

void cUIRequestSlot::waitForWork(uint32_t milliseconds)
{
    std::unique_lock<std::mutex> guard(mDoorbellLock);
    mDoorbell.wait_for(guard, std::chrono::milliseconds(milliseconds), [this] {
        return mCode.load(std::memory_order_acquire) != CODE_NONE || mbCursorPending.load(std::memory_order_acquire);
    });
}

void cUIRequestSlot::close()
{
    mbClosed.store(true, std::memory_order_release);
    // A requester holding the lock saw the slot open: its request is served
    // before it lets go. Whoever takes the lock afterwards sees it closed.
    for (;;) {
        serve();
        if (mCode.load(std::memory_order_acquire) == CODE_NONE && mRequesterLock.try_lock()) {
            const bool idle = mCode.load(std::memory_order_acquire) == CODE_NONE;
            mRequesterLock.unlock();
            if (idle)
                return;
        }
        waitForWork(1);
    }
}

void cUIRequestSlot::ringDoorbell()
{
    // Taking the lock orders the ring after a waiter's check of the
    // predicate, so the wake-up cannot fall between check and sleep.
    {
        std::lock_guard<std::mutex> guard(mDoorbellLock);
    }
    mDoorbell.notify_one();
}
