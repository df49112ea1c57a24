#pragma once

#include <cstdint>
#include <cstring>

namespace nPhysics {

// One job thread's queue of commands to the physics worker's data: a
// 4096-byte circular buffer with free-running read and write positions
// (u32 arithmetic, so they wrap through 2^32). Commands are packed
// little-endian records {u32 kind; u32 index; payload}, written whole and
// read field by field, straddling the buffer's end where they must. One
// writer (its job thread) and one reader (the pre-step, or the writer
// itself when the ring is full, under the system lock).
class CommandRing {
public:
    static constexpr uint32_t kSize = 4096;
    static constexpr uint32_t kHeaderSize = 8;

    uint32_t getAvailable() const { return mWrite - mRead; }
    uint32_t getFree() const { return mRead - mWrite + kSize; }
    uint32_t getReadPosition() const { return mRead; }
    uint32_t getWritePosition() const { return mWrite; }
    // Both positions start at position (rings run on from it).
    void setPositions(uint32_t position) { mRead = mWrite = position; }

    // Copies size bytes in, in up to two parts; false (nothing written)
    // when they do not fit.
    bool write(const void* bytes, uint32_t size)
    {
        if (size > getFree())
            return false;
        const uint32_t at = mWrite % kSize;
        const uint32_t first = size < kSize - at ? size : kSize - at;
        std::memcpy(mData + at, bytes, first);
        std::memcpy(mData, static_cast<const uint8_t*>(bytes) + first, size - first);
        mWrite += size;
        return true;
    }
    // Consumes size bytes; false (nothing consumed) when fewer are available.
    bool read(void* out, uint32_t size)
    {
        if (size > getAvailable())
            return false;
        const uint32_t at = mRead % kSize;
        const uint32_t first = size < kSize - at ? size : kSize - at;
        std::memcpy(out, mData + at, first);
        std::memcpy(static_cast<uint8_t*>(out) + first, mData, size - first);
        mRead += size;
        return true;
    }
    bool readU32(uint32_t& out) { return read(&out, sizeof(out)); }
    bool readF32(float& out) { return read(&out, sizeof(out)); }

private:
    uint32_t mRead = 0;
    uint32_t mWrite = 0;
    uint8_t mData[kSize] = {};
};

// Builds one command on the stack: the header, then payload fields.
class CommandBuilder {
public:
    static constexpr uint32_t kCapacity = 64;

    CommandBuilder(uint32_t kind, uint32_t index)
    {
        putU32(kind);
        putU32(index);
    }
    CommandBuilder& putU32(uint32_t value) { return put(&value, sizeof(value)); }
    CommandBuilder& putF32(float value) { return put(&value, sizeof(value)); }
    const uint8_t* data() const { return mBytes; }
    uint32_t size() const { return mSize; }

private:
    CommandBuilder& put(const void* value, uint32_t size)
    {
        if (mSize + size <= kCapacity) {
            std::memcpy(mBytes + mSize, value, size);
            mSize += size;
        }
        return *this;
    }

    uint8_t mBytes[kCapacity] = {};
    uint32_t mSize = 0;
};

} // namespace nPhysics
