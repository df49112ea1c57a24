#include "platform/gfx/buffer_bytes.h"

#include <algorithm>

#include "platform/gfx/device_rules.h"

namespace platform::gfx {

Result BufferBytes::lock(uint32_t usage, uint32_t offset, uint32_t size, void** out, uint32_t flags)
{
    *out = nullptr;
    if (mbLocked || !lockFlagsAllowed(usage, flags))
        return Result::InvalidCall;
    if (size == 0)
        size = this->size() - std::min(offset, this->size());
    if (uint64_t(offset) + size > mBytes.size())
        return Result::InvalidCall;
    mbLocked = true;
    mLockOffset = offset;
    mLockSize = size;
    mLockFlags = flags;
    if (flags & LOCK_READONLY)
        mReadOnlyCopy = mBytes;
    *out = mBytes.data() + offset;
    return Result::Ok;
}

Result BufferBytes::unlock(bool& wrote)
{
    wrote = false;
    if (!mbLocked)
        return Result::InvalidCall;
    mbLocked = false;
    if (!mReadOnlyCopy.empty()) {
        mBytes.swap(mReadOnlyCopy);
        mReadOnlyCopy.clear();
        return Result::Ok;
    }
    wrote = mLockSize > 0;
    return Result::Ok;
}

} // namespace platform::gfx
