#include "platform/thread.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr uint32_t kMinStackSize = 1u << 20;

// Win32 priority steps to nice values: each step of the named levels is
// five nice units; idle and time-critical take the ends of the range.
int niceFor(int priority)
{
    if (priority <= -15)
        return 19;
    if (priority >= 15)
        return -20;
    return std::clamp(-5 * priority, -20, 19);
}

} // namespace

Thread::Thread(Entry entry, void* argument, uint32_t stackSize, const char* name)
    : mEntry(entry), mpArgument(argument), mStackSize(std::max(stackSize, kMinStackSize))
{
    if (name)
        std::strncpy(mName, name, sizeof(mName) - 1);
}

Thread::~Thread()
{
    bool started;
    {
        std::lock_guard<std::mutex> guard(mLock);
        started = mbStarted && mExitCode != kStartFailed;
    }
    if (started)
        pthread_join(mHandle, nullptr);
}

bool Thread::resume()
{
    std::lock_guard<std::mutex> guard(mLock);
    if (mbStarted)
        return mExitCode != kStartFailed;
    mbStarted = true;

    pthread_attr_t attr;
    bool ok = pthread_attr_init(&attr) == 0;
    if (ok) {
        const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
        const std::size_t stack = (std::size_t(mStackSize) + page - 1) / page * page;
        ok = pthread_attr_setstacksize(&attr, stack) == 0 && pthread_create(&mHandle, &attr, &Thread::start, this) == 0;
        pthread_attr_destroy(&attr);
    }
    if (!ok) {
        mbEnded = true;
        mExitCode = kStartFailed;
        mEnded.notify_all();
    }
    return ok;
}

void* Thread::start(void* self)
{
    Thread& thread = *static_cast<Thread*>(self);
    {
        std::lock_guard<std::mutex> guard(thread.mLock);
        thread.mTid = static_cast<int>(syscall(SYS_gettid));
        if (thread.mPriority != 0)
            applyPriority(thread.mTid, thread.mPriority);
    }
    if (thread.mName[0])
        pthread_setname_np(pthread_self(), thread.mName);

    const uint32_t code = thread.mEntry(thread.mpArgument);

    std::lock_guard<std::mutex> guard(thread.mLock);
    thread.mbEnded = true;
    thread.mExitCode = code;
    thread.mEnded.notify_all();
    return nullptr;
}

uint32_t Thread::exitCode() const
{
    std::lock_guard<std::mutex> guard(mLock);
    return mExitCode;
}

uint32_t Thread::wait()
{
    std::unique_lock<std::mutex> guard(mLock);
    mEnded.wait(guard, [this] { return mbEnded; });
    return mExitCode;
}

bool Thread::isCurrent() const
{
    std::lock_guard<std::mutex> guard(mLock);
    return mbStarted && mExitCode != kStartFailed && pthread_equal(mHandle, pthread_self());
}

bool Thread::setPriority(int priority)
{
    std::lock_guard<std::mutex> guard(mLock);
    if (mbEnded)
        return false;
    mPriority = priority;
    return mTid == 0 || applyPriority(mTid, priority);
}

bool Thread::applyPriority(int tid, int priority)
{
    return setpriority(PRIO_PROCESS, static_cast<id_t>(tid), niceFor(priority)) == 0;
}

void Thread::sleep(uint32_t milliseconds)
{
    timespec left{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {}
}

} // namespace platform
