#include "engine/core/io/thread.h"

#include <cstring>

#include "engine/core/object/assert.h"

KX_DTI_DEFINE(KxThread, KxObject, 0, 0)

namespace {

constexpr char kDefaultName[] = "KxThread";

const char* nameOrDefault(const char* name)
{
    return name ? name : kDefaultName;
}

} // namespace

KxThread::KxThread(uint32_t stackSize, uint32_t argument, const char* name)
    : mThread(&KxThread::threadEntry, this, stackSize, nameOrDefault(name)), mArgument(argument)
{
    std::strncpy(mName, nameOrDefault(name), kNameSize - 1);
    mName[kNameSize - 1] = '\0';
}

KxThread::~KxThread()
{
    KX_ASSERT(!mThread.isCurrent(), "KxThread destroyed by its own thread");
    join();
}

void KxThread::run(uint32_t) {}

bool KxThread::resume()
{
    mLock.enter();
    const bool ok = resumeLocked();
    mLock.leave();
    return ok;
}

bool KxThread::resumeLocked()
{
    if (mState.load(std::memory_order_relaxed) != CREATED)
        return true;
    mState.store(RUNNING, std::memory_order_release);
    if (mThread.resume())
        return true;
    mState.store(FINISHED, std::memory_order_release);
    return false;
}

void KxThread::join()
{
    mLock.enter();
    mbEnding.store(true, std::memory_order_release);
    if (mThread.isCurrent()) {
        // Waiting here would wait for ourselves.
        mLock.leave();
        return;
    }
    // A never-resumed thread starts now, sees the request and skips its body.
    resumeLocked();
    mLock.leave();

    mThread.wait();
    mLock.enter();
    mState.store(FINISHED, std::memory_order_release);
    mLock.leave();
}

uint32_t KxThread::threadEntry(void* object)
{
    KxThread& thread = *static_cast<KxThread*>(object);
    thread.mLock.enter();
    if (thread.isEnding()) {
        thread.mLock.leave();
        return 0;
    }
    thread.mState.store(RUNNING, std::memory_order_release);
    thread.mLock.leave();

    thread.run(thread.mArgument);

    thread.mLock.enter();
    thread.mState.store(FINISHED, std::memory_order_release);
    thread.mLock.leave();
    return 0;
}
