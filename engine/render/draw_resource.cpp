#include "engine/render/draw_resource.h"

#include "engine/core/object/crc32.h"
#include "engine/core/property/property_list.h"
#include "engine/render/render_system.h"

KX_DTI_DEFINE(nDraw::Resource, KxObject, 0, 0)
KX_DTI_DEFINE(nDraw::Buffer, nDraw::Resource, 0, 0)

namespace nDraw {

Resource::~Resource() = default;

void Resource::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    KxObject::registerProperties(list);
    list->addProperty(P::accessor<P::TYPE_S32, &Resource::getRefCountValue>(this, "RefCount"));
    list->addProperty(P::accessor<P::TYPE_S32, &Resource::getRefFrameValue>(this, "mRefFrame"));
    list->addProperty(P::member<P::TYPE_U32>(this, "mCRC", mCRC));
}

bool Resource::tryAddRef()
{
    int32_t count = RefCount.load(std::memory_order_acquire);
    do {
        if (count < 0)
            return false;
    } while (!RefCount.compare_exchange_weak(count, count + 1, std::memory_order_acq_rel));
    return true;
}

int32_t Resource::decRef()
{
    return RefCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
}

bool Resource::tryMarkDestroyed(int32_t expected)
{
    return RefCount.compare_exchange_strong(expected, kDestroying, std::memory_order_acq_rel);
}

int32_t Resource::decRefOrMarkDestroyed(int32_t last)
{
    int32_t count = RefCount.load(std::memory_order_acquire);
    for (;;) {
        const int32_t next = count == last ? kDestroying : count - 1;
        if (RefCount.compare_exchange_weak(count, next, std::memory_order_acq_rel))
            return next;
    }
}

void Resource::stampInUse()
{
    if (const sRender* render = sRender::mpInstance)
        setRefFrame(int32_t(render->getFrame() + render->getFramesInFlight()));
}

void Resource::release()
{
    if (decRef() != 0)
        return;
    destroy();
}

void Resource::destroy()
{
    sRender* render = sRender::mpInstance;
    if (render && getRefFrame() >= int32_t(render->getFrame()))
        render->deferRelease(this);
    else
        delete this;
}

uint32_t Resource::crc32(const void* data, uint32_t size)
{
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    if (size % 4 != 0)
        return calcCrc32(std::span(bytes, size), 0xFFFFFFFF);
    uint32_t crc = 0xFFFFFFFF;
    for (uint32_t i = 0; i < size; i += 4) {
        const uint8_t word[4] = {bytes[i + 3], bytes[i + 2], bytes[i + 1], bytes[i]};
        crc = calcCrc32(std::span(word, 4), crc);
    }
    return crc;
}

void Resource::computeCrc32(const void* data, uint32_t size)
{
    mCRC = crc32(data, size);
}

// ---- Buffer ----

Buffer::Buffer(uint32_t usageType) : UsageType(usageType)
{
    if (isDeviceLossType(usageType)) {
        mDeviceFlag = true;
        if (sRender::mpInstance)
            sRender::mpInstance->registerDeviceObject(this);
    }
}

Buffer::~Buffer()
{
    if (isDeviceLossType(UsageType) && sRender::mpInstance)
        sRender::mpInstance->unregisterDeviceObject(this);
    delete[] mpReadBack;
}

void Buffer::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    Resource::registerProperties(list);
    list->addProperty(P::accessor<P::TYPE_U32, &Buffer::getUsageType>(this, "UsageType", 0x1));
}

void Buffer::releaseDevice() {}

void Buffer::restoreDevice()
{
    if (isDeviceLossType(UsageType))
        mDeviceFlag = true;
}

} // namespace nDraw
