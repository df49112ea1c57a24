#include "platform/online/online.h"

#include <algorithm>
#include <cstring>

namespace platform::online {

void Client::runCallbacks()
{
    pump();
    std::vector<Event> events;
    {
        std::lock_guard hold(mLock);
        events.swap(mQueue);
    }
    for (const Event& event : events)
        deliver(event);
}

void Client::deliver(const Event& event)
{
    std::lock_guard delivering(mDeliveryLock);
    // Each matching registration, looked up afresh after every call: a
    // callback may unregister others.
    std::vector<CallbackHandle> targets;
    {
        std::lock_guard hold(mLock);
        for (const Registration& r : mRegistrations)
            if (r.callResult == event.callResult && r.key == event.key)
                targets.push_back(r.handle);
        // A call's result waits for its registration, as the service keeps
        // it until asked.
        if (event.callResult && targets.empty()) {
            mUnclaimed.push_back(event);
            return;
        }
    }
    for (CallbackHandle handle : targets) {
        CallbackFn function = nullptr;
        void* context = nullptr;
        {
            std::lock_guard hold(mLock);
            auto it = std::find_if(mRegistrations.begin(), mRegistrations.end(),
                                   [&](const Registration& r) { return r.handle == handle; });
            if (it == mRegistrations.end())
                continue;
            function = it->function;
            context = it->context;
            if (it->callResult)
                mRegistrations.erase(it);
        }
        function(context, event.record.data());
    }
}

CallbackHandle Client::nextHandle()
{
    CallbackHandle handle = mNextHandle++;
    if (handle == 0)
        handle = mNextHandle++;
    return handle;
}

CallbackHandle Client::registerCallback(int32_t id, CallbackFn function, void* context)
{
    if (!function)
        return 0;
    std::lock_guard hold(mLock);
    const CallbackHandle handle = nextHandle();
    mRegistrations.push_back({handle, false, uint64_t(uint32_t(id)), function, context});
    return handle;
}

CallbackHandle Client::registerCallResult(uint64_t call, CallbackFn function, void* context)
{
    if (!function || call == 0)
        return 0;
    std::lock_guard hold(mLock);
    const CallbackHandle handle = nextHandle();
    mRegistrations.push_back({handle, true, call, function, context});
    for (auto it = mUnclaimed.begin(); it != mUnclaimed.end(); ++it) {
        if (it->key == call) {
            mQueue.push_back(std::move(*it));
            mUnclaimed.erase(it);
            break;
        }
    }
    return handle;
}

void Client::unregister(CallbackHandle handle)
{
    if (handle == 0)
        return;
    std::lock_guard delivering(mDeliveryLock);
    std::lock_guard hold(mLock);
    std::erase_if(mRegistrations, [&](const Registration& r) { return r.handle == handle; });
}

void Client::postCallback(int32_t id, const void* record, uint32_t size)
{
    const auto* bytes = static_cast<const uint8_t*>(record);
    std::lock_guard hold(mLock);
    mQueue.push_back({false, uint64_t(uint32_t(id)), std::vector<uint8_t>(bytes, bytes + size)});
}

void Client::postCallResult(uint64_t call, const void* record, uint32_t size)
{
    const auto* bytes = static_cast<const uint8_t*>(record);
    std::lock_guard hold(mLock);
    mQueue.push_back({true, call, std::vector<uint8_t>(bytes, bytes + size)});
}

} // namespace platform::online
