#include "engine/render/vertex_buffer.h"

#include <cstring>

#include "engine/render/render_system.h"

KX_DTI_DEFINE(nDraw::VertexBuffer, nDraw::Buffer, 0, 0)
KX_DTI_DEFINE(nDraw::IndexBuffer, nDraw::Buffer, 0, 0)

namespace nDraw {

namespace gfx = platform::gfx;

BufferPlacement getBufferPlacement(uint32_t usageType)
{
    switch (usageType) {
        case USAGE_DYNAMIC:
            return {gfx::Pool::Default, gfx::USAGE_DYNAMIC};
        case USAGE_SYSTEM_MEMORY:
            return {gfx::Pool::SystemMemory, 0};
        default:
            return {gfx::Pool::Managed, gfx::USAGE_WRITEONLY};
    }
}

uint32_t getBufferLockFlags(uint32_t usageType, uint32_t mode)
{
    uint32_t flags = gfx::LOCK_NOSYSLOCK;
    if (usageType == USAGE_DYNAMIC && mode == LOCK_DISCARD)
        flags |= gfx::LOCK_DISCARD;
    if (usageType == USAGE_DYNAMIC && mode == LOCK_NO_OVERWRITE)
        flags |= gfx::LOCK_NOOVERWRITE;
    return flags;
}

namespace {

// The checked texts of one buffer kind.
struct Texts {
    const char* create;
    const char* fill;
    const char* lock;
    const char* unlock;
};

constexpr Texts kVertexTexts{
    "IRender->getDevice()->CreateVertexBuffer(size,uflag,0,pool,&mpVertexBuffer,NULL)",
    "getVertexBuffer()->Lock(0,0,&pbuf,uflag==D3DUSAGE_DYNAMIC ? D3DLOCK_DISCARD : 0)",
    "getVertexBuffer()->Lock(0,0,&pbuf,flags)",
    "getVertexBuffer()->Unlock()",
};
constexpr Texts kIndexTexts{
    "IRender->getDevice()->CreateIndexBuffer(size,uflag,D3DFMT_INDEX16,pool,&mpIndexBuffer,NULL)",
    "getIndexBuffer()->Lock(0,0,&pbuf,uflag==D3DUSAGE_DYNAMIC ? D3DLOCK_DISCARD : 0)",
    "getIndexBuffer()->Lock(0,0,&pbuf,flags)",
    "getIndexBuffer()->Unlock()",
};

gfx::Buffer* createDeviceBuffer(bool index, uint32_t usageType, uint32_t size, const void* data)
{
    sRender* render = sRender::mpInstance;
    if (!render || !render->getDevice() || size == 0)
        return nullptr;
    const Texts& texts = index ? kIndexTexts : kVertexTexts;
    const BufferPlacement placement = getBufferPlacement(usageType);
    gfx::Buffer* buffer = nullptr;
    gfx::Device& device = *render->getDevice();
    const gfx::Result result =
        index ? device.createIndexBuffer(size, placement.usage, gfx::Format::Index16, placement.pool, &buffer)
              : device.createVertexBuffer(size, placement.usage, placement.pool, &buffer);
    sRender::checkResult(result, texts.create);
    if (data && buffer) {
        void* bits = nullptr;
        const uint32_t flags = placement.usage == gfx::USAGE_DYNAMIC ? static_cast<uint32_t>(gfx::LOCK_DISCARD) : 0u;
        sRender::checkResult(buffer->lock(0, 0, &bits, flags), texts.fill);
        std::memcpy(bits, data, size);
        sRender::checkResult(buffer->unlock(), texts.unlock);
    }
    return buffer;
}

void* lockDeviceBuffer(gfx::Buffer* buffer, bool index, uint32_t usageType, uint32_t mode)
{
    if (!buffer)
        return nullptr;
    void* bits = nullptr;
    sRender::checkResult(buffer->lock(0, 0, &bits, getBufferLockFlags(usageType, mode)),
                         (index ? kIndexTexts : kVertexTexts).lock);
    return bits;
}

void unlockDeviceBuffer(gfx::Buffer* buffer, bool index)
{
    if (buffer)
        sRender::checkResult(buffer->unlock(), (index ? kIndexTexts : kVertexTexts).unlock);
}

void dropDeviceBuffer(gfx::Buffer*& buffer)
{
    if (buffer)
        buffer->release();
    buffer = nullptr;
}

} // namespace

VertexBuffer::VertexBuffer(uint32_t size, uint32_t usage, const void* data) : Buffer(usage)
{
    mSize = size;
    mpVertexBuffer = createDeviceBuffer(false, usage, size, data);
}

VertexBuffer::~VertexBuffer()
{
    dropDeviceBuffer(mpVertexBuffer);
}

void* VertexBuffer::lock(uint32_t mode)
{
    return lockDeviceBuffer(mpVertexBuffer, false, UsageType, mode);
}

void VertexBuffer::unlock()
{
    unlockDeviceBuffer(mpVertexBuffer, false);
}

void VertexBuffer::releaseDevice()
{
    dropDeviceBuffer(mpVertexBuffer);
}

void VertexBuffer::restoreDevice()
{
    Buffer::restoreDevice();
    if (!mpVertexBuffer)
        mpVertexBuffer = createDeviceBuffer(false, UsageType, mSize, nullptr);
}

IndexBuffer::IndexBuffer(uint32_t size, uint32_t usage, const void* data) : Buffer(usage)
{
    mSize = size;
    mpIndexBuffer = createDeviceBuffer(true, usage, size, data);
}

IndexBuffer::~IndexBuffer()
{
    dropDeviceBuffer(mpIndexBuffer);
}

void* IndexBuffer::lock(uint32_t mode)
{
    return lockDeviceBuffer(mpIndexBuffer, true, UsageType, mode);
}

void IndexBuffer::unlock()
{
    unlockDeviceBuffer(mpIndexBuffer, true);
}

void IndexBuffer::releaseDevice()
{
    dropDeviceBuffer(mpIndexBuffer);
}

void IndexBuffer::restoreDevice()
{
    Buffer::restoreDevice();
    if (!mpIndexBuffer)
        mpIndexBuffer = createDeviceBuffer(true, UsageType, mSize, nullptr);
}

} // namespace nDraw
