#pragma once
#include <cstdint>
#include <vector>

#include "platform/gfx/device.h"

namespace platform::gfx {

// The CPU bytes of a vertex or index buffer with the lock rules of a real
// device: one lock at a time, discard and no-overwrite for dynamic buffers
// only, and writes through a read-only lock undone at unlock. The caller
// holds the device's lock around every call.
class BufferBytes {
public:
    explicit BufferBytes(uint32_t size) : mBytes(size, 0) {}

    uint32_t size() const { return uint32_t(mBytes.size()); }
    const uint8_t* data() const { return mBytes.data(); }
    // A size of 0 locks from offset to the end.
    Result lock(uint32_t usage, uint32_t offset, uint32_t size, void** out, uint32_t flags);
    // Ends the lock; wrote tells whether the locked range may have changed.
    Result unlock(bool& wrote);
    // The range and flags of the last lock.
    uint32_t lockOffset() const { return mLockOffset; }
    uint32_t lockSize() const { return mLockSize; }
    uint32_t lockFlags() const { return mLockFlags; }

private:
    std::vector<uint8_t> mBytes;
    std::vector<uint8_t> mReadOnlyCopy;
    bool mbLocked = false;
    uint32_t mLockOffset = 0;
    uint32_t mLockSize = 0;
    uint32_t mLockFlags = 0;
};

} // namespace platform::gfx
