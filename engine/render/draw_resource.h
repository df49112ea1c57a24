#pragma once
#include <atomic>
#include <cstdint>

#include "engine/core/object/object.h"

namespace nDraw {

// Base of every object handed to the device: a lock-free reference count,
// a frame stamp that keeps the object alive while the rendering thread may
// still read it, and an equality key. Holders add references with
// tryAddRef and drop them with release.
class Resource : public KxObject {
    KX_DTI_DECLARE(Resource)

public:
    // The count while a shared texture is being destroyed.
    static constexpr int32_t kDestroying = -1000;

    Resource() = default;
    ~Resource() override;

    void registerProperties(KxPropertyList* list) override;
    // Removes one reference; the last one deletes the object now, or hands
    // it to the render system when its stamp is not yet past.
    virtual void release();

    // Adds one reference unless the count is negative.
    bool tryAddRef();
    // Removes one reference and returns the new count; deletes nothing.
    int32_t decRef();
    // Count from expected to kDestroying in one step.
    bool tryMarkDestroyed(int32_t expected);
    // Removes one reference, unless the count is `last`: then marks the
    // object destroyed instead, in the same step. Returns the count left.
    int32_t decRefOrMarkDestroyed(int32_t last);
    // The key over a block: bytes one by one for sizes not a multiple of
    // 4, else each little-endian word most significant byte first.
    void computeCrc32(const void* data, uint32_t size);
    static uint32_t crc32(const void* data, uint32_t size);

    int32_t getRefCount() const { return RefCount.load(std::memory_order_acquire); }
    int32_t getRefFrame() const { return mRefFrame.load(std::memory_order_acquire); }
    // Called when a recorded command makes the device read the object.
    void setRefFrame(int32_t frame) { mRefFrame.store(frame, std::memory_order_release); }
    // The same for the render system's current frame, past the frames in
    // flight; nothing without a render system.
    void stampInUse();
    uint32_t getCRC() const { return mCRC; }

protected:
    // Deletes now or defers by frame stamp.
    void destroy();

    std::atomic<int32_t> mRefFrame{-1};
    std::atomic<int32_t> RefCount{1};
    uint32_t mCRC = 0;

private:
    int32_t getRefCountValue() const { return getRefCount(); }
    int32_t getRefFrameValue() const { return getRefFrame(); }
};

// Usage types of draw buffers.
enum UsageType : uint32_t {
    USAGE_STATIC = 0,
    USAGE_DYNAMIC = 1,
    USAGE_RENDER_TARGET = 2,
    USAGE_SYSTEM_MEMORY = 3,
    USAGE_STATIC_B = 4,
    USAGE_DEPTH_STENCIL = 5,
};

// A draw resource that owns device memory. Usage types 1, 2 and 5 live in
// the device's default pool and are registered with the render system,
// which releases and restores them around a device reset.
class Buffer : public Resource {
    KX_DTI_DECLARE(Buffer)

public:
    explicit Buffer(uint32_t usageType = USAGE_STATIC);
    ~Buffer() override;

    void registerProperties(KxPropertyList* list) override;
    // Drops the device object before a reset.
    virtual void releaseDevice();
    // Makes it again after the reset.
    virtual void restoreDevice();

    static bool isDeviceLossType(uint32_t usageType) { return usageType == 1 || usageType == 2 || usageType == 5; }

    uint32_t getUsageType() const { return UsageType; }
    uint32_t getSize() const { return mSize; }
    bool getDeviceFlag() const { return mDeviceFlag; }
    bool isRestorePending() const { return mRestorePending; }
    void setRestorePending(bool pending) { mRestorePending = pending; }

protected:
    uint32_t UsageType;
    uint32_t mSize = 0;
    uint8_t* mpReadBack = nullptr;
    bool mDeviceFlag = false;
    bool mRestorePending = false;
};

} // namespace nDraw
