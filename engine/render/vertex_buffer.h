#pragma once
#include <cstdint>

#include "engine/render/draw_resource.h"
#include "platform/gfx/device.h"

namespace nDraw {

// Lock modes of buffers and textures; discard and no-overwrite apply to
// usage type 1 only.
enum LockMode : uint32_t { LOCK_DISCARD = 3, LOCK_NO_OVERWRITE = 4 };

// One device vertex buffer. Models fill static ones once; streaming code
// locks dynamic ones with discard or no-overwrite. Device failures end the
// program through the render system's result check.
class VertexBuffer : public Buffer {
    KX_DTI_DECLARE(VertexBuffer)

public:
    // Size 0 (the type record's factory) makes no device buffer.
    explicit VertexBuffer(uint32_t size = 0, uint32_t usage = USAGE_STATIC, const void* data = nullptr);
    ~VertexBuffer() override;

    // Locks the whole buffer.
    void* lock(uint32_t mode);
    void unlock();
    void releaseDevice() override;
    void restoreDevice() override;
    platform::gfx::Buffer* getVertexBuffer() const { return mpVertexBuffer; }

private:
    platform::gfx::Buffer* mpVertexBuffer = nullptr;
};

// One device buffer of 16-bit indices; otherwise as VertexBuffer.
class IndexBuffer : public Buffer {
    KX_DTI_DECLARE(IndexBuffer)

public:
    explicit IndexBuffer(uint32_t size = 0, uint32_t usage = USAGE_STATIC, const void* data = nullptr);
    ~IndexBuffer() override;

    void* lock(uint32_t mode);
    void unlock();
    void releaseDevice() override;
    void restoreDevice() override;
    platform::gfx::Buffer* getIndexBuffer() const { return mpIndexBuffer; }

private:
    platform::gfx::Buffer* mpIndexBuffer = nullptr;
};

// Device pool and usage of a buffer usage type.
struct BufferPlacement {
    platform::gfx::Pool pool;
    uint32_t usage;
};
BufferPlacement getBufferPlacement(uint32_t usageType);
// Device lock flags of a lock mode for a usage type.
uint32_t getBufferLockFlags(uint32_t usageType, uint32_t mode);

} // namespace nDraw
