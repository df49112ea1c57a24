#include "platform/async_read.h"

#include <pthread.h>

#include "platform/file_system.h"

namespace platform {

static_assert(sizeof(unsigned long) == sizeof(pthread_t));

AsyncRead::~AsyncRead()
{
    uint32_t error;
    wait(&error);
}

bool AsyncRead::start(int fd, void* destination, uint32_t n, uint64_t offset)
{
    uint32_t error;
    wait(&error);
    mFd = fd;
    mpDestination = destination;
    mCount = n;
    mOffset = offset;
    mDelivered = 0;
    mError = 0;
    mbRunning.store(true, std::memory_order_release);
    pthread_t thread;
    if (pthread_create(&thread, nullptr, &AsyncRead::run, this) != 0) {
        mbRunning.store(false, std::memory_order_release);
        return false;
    }
    mThread = thread;
    mbStarted = true;
    return true;
}

void* AsyncRead::run(void* self)
{
    auto* read = static_cast<AsyncRead*>(self);
    const int64_t got = readFileAt(read->mFd, read->mpDestination, read->mCount, read->mOffset);
    read->mDelivered = got > 0 ? static_cast<uint32_t>(got) : 0;
    read->mError = lastFileError();
    read->mbRunning.store(false, std::memory_order_release);
    return nullptr;
}

uint32_t AsyncRead::wait(uint32_t* error)
{
    if (!mbStarted) {
        *error = 0;
        return 0;
    }
    pthread_join(static_cast<pthread_t>(mThread), nullptr);
    mbStarted = false;
    *error = mError;
    return mDelivered;
}

} // namespace platform
