#include "engine/render/render_system.h"

#include <algorithm>

#include "engine/core/object/fatal_error.h"
#include "engine/render/draw_resource.h"
#include "engine/render/texture.h"
#include "engine/render/texture_format.h"
#include "engine/render/vertex_buffer.h"

KX_DTI_DEFINE(sRender, cSystem, 0, 0)

sRender* sRender::mpInstance = nullptr;

namespace {

using platform::gfx::Result;

// The engine formats that carry multisample words, by slot.
constexpr uint32_t kMultisampleFormats[4] = {2, 6, 38, 39};

int32_t multisampleSlot(uint32_t engineFormat)
{
    if (engineFormat == 40)
        engineFormat = 39;
    for (int32_t i = 0; i < 4; ++i)
        if (kMultisampleFormats[i] == engineFormat)
            return i;
    return -1;
}

} // namespace

sRender::sRender() = default;

sRender::sRender(std::unique_ptr<platform::gfx::Device> device, uint32_t width, uint32_t height, uint32_t flags)
    : mpDevice(std::move(device)), mRenderWidth(width), mRenderHeight(height), mbSRGB((flags & FLAG_NO_SRGB) == 0)
{
    computeCaps();
    mpInstance = this;
    if (sApp* app = sApp::mpInstance; app && mpDevice) {
        mDisplay[0].window = app->getMainWindow();
        app->setPaintHandler([](void* render) { static_cast<sRender*>(render)->present(); }, this);
    }
}

sRender::~sRender()
{
    if (sApp* app = sApp::mpInstance; app && mpDevice)
        app->setPaintHandler(nullptr, nullptr);
    waitGpuIdle();
    if (mRenderThread) {
        mbQuit.store(true);
        mDoneEvent.reset();
        mStartEvent.set();
        mRenderThread->wait();
    }
    releasePrimaryScene();
    for (uint32_t i = 0; i < 3; ++i) {
        if (mpVertexBuffer[i])
            mpVertexBuffer[i]->release();
        if (mpIndexBuffer[i])
            mpIndexBuffer[i]->release();
    }
    if (mpDevice)
        mpDevice->setDepthStencilSurface(nullptr);
    releaseDisplayChains();
    // Deleting an object can hand further ones over (a scene its targets,
    // a target its views): until none is left.
    for (;;) {
        std::vector<nDraw::Resource*> pending;
        {
            std::lock_guard guard(mListLock);
            pending.swap(mDeferred);
        }
        if (pending.empty())
            break;
        for (nDraw::Resource* resource : pending)
            delete resource;
    }
    if (mpInstance == this)
        mpInstance = nullptr;
}

void sRender::computeCaps()
{
    if (!mpDevice)
        return;
    using platform::gfx::ResourceType;
    using platform::gfx::USAGE_RENDERTARGET;
    const platform::gfx::Caps caps = mpDevice->getCaps();
    mMaxTextureSize = std::min(caps.maxTextureWidth, caps.maxTextureHeight);
    auto renderable = [&](platform::gfx::Format format) {
        return mpDevice->checkDeviceFormat(USAGE_RENDERTARGET, ResourceType::Texture, format) == Result::Ok;
    };
    mFormatCaps = 0;
    if (renderable(platform::gfx::Format::A16B16G16R16F))
        mFormatCaps |= CAP_FLOAT16_TARGET | CAP_FORMAT38_TARGET;
    if (renderable(platform::gfx::Format::A2B10G10R10))
        mFormatCaps |= CAP_A2B10G10R10_TARGET;
    for (uint32_t slot = 0; slot < 4; ++slot) {
        const platform::gfx::Format format = nDraw::getFormatEntry(kMultisampleFormats[slot]).device;
        uint32_t words[2] = {0, 0};
        for (uint32_t index = 0; index <= 8; ++index) {
            const nDraw::Multisample ms = nDraw::getMultisample(index);
            uint32_t levels = 0;
            if (mpDevice->checkMultisampleType(format, ms.type, &levels) != Result::Ok || ms.quality >= levels)
                continue;
            if (index < 4)
                words[0] |= 1u << index;
            else
                words[1] |= 1u << (index - 4);
        }
        mMultisampleCaps[slot][0] = words[0];
        mMultisampleCaps[slot][1] = words[1];
    }
}

uint32_t sRender::getMultisampleCaps(uint32_t engineFormat, uint32_t word) const
{
    const int32_t slot = multisampleSlot(engineFormat);
    return slot >= 0 && word < 2 ? mMultisampleCaps[slot][word] : 0;
}

void sRender::setMultisampleCaps(uint32_t engineFormat, uint32_t word0, uint32_t word1)
{
    const int32_t slot = multisampleSlot(engineFormat);
    if (slot < 0)
        return;
    mMultisampleCaps[slot][0] = word0;
    mMultisampleCaps[slot][1] = word1;
}

void sRender::checkResult(platform::gfx::Result result, const char* text)
{
    switch (result) {
        case Result::Ok:
        case Result::NotReady:
            return;
        case Result::OutOfMemory:
        case Result::OutOfVideoMemory:
            fatalError("ERR08 : Memory overrun.");
        case Result::InvalidCall:
            fatalError("ERR09 : Unsupported function.");
        case Result::DeviceLost:
        case Result::DeviceNotReset:
        case Result::NotAvailable:
        case Result::DriverInternalError:
        case Result::WasStillDrawing:
            fatalError("%s : %s", platform::gfx::resultName(result), text ? text : "");
    }
}

// ---- Deferred release ----

namespace {
// Bytes before half 0: offset 0 names no command, and halves stay aligned.
constexpr uint32_t kCommandMemoryLead = 16;
constexpr uint32_t kCommandAlign = 16;
} // namespace

bool sRender::createFrameMemory(uint32_t commandBytes)
{
    const uint32_t half = commandBytes / 2 & ~(kCommandAlign - 1);
    if (mpDrawBuffer || half == 0 || half > (0xFFFFFFFFu - kCommandMemoryLead) / 2)
        return false;
    mpTagBuffer.reset(new cDraw::Tag[2 * size_t(kTagSlots)]);
    mpDrawBuffer.reset(new std::byte[kCommandMemoryLead + 2 * size_t(half)]);
    mDrawBufferSize = half;
    mDrawBufferPt.setLimit(half);
    mDrawBufferPt.rewind();
    return true;
}

void* sRender::allocFrameMemory(uint32_t size)
{
    if (!mpDrawBuffer)
        return nullptr;
    const uint32_t rounded = (size + kCommandAlign - 1) & ~(kCommandAlign - 1);
    if (rounded < size)
        return nullptr;
    const uint32_t offset = mDrawBufferPt.take(rounded);
    if (offset == nDraw::FrameMemory::kNone)
        return nullptr;
    return mpDrawBuffer.get() + kCommandMemoryLead + size_t(mFrameSide) * mDrawBufferSize + offset;
}

bool sRender::isFrameMemory(const void* address) const
{
    return getCommandOffset(address) != 0;
}

uint32_t sRender::getCommandOffset(const void* command) const
{
    if (!mpDrawBuffer)
        return 0;
    const auto* p = static_cast<const std::byte*>(command);
    const std::byte* first = mpDrawBuffer.get() + kCommandMemoryLead;
    if (p < first || p >= first + 2 * size_t(mDrawBufferSize))
        return 0;
    return static_cast<uint32_t>(p - mpDrawBuffer.get());
}

void* sRender::getCommand(uint32_t offset) const
{
    if (!mpDrawBuffer || offset < kCommandMemoryLead || offset - kCommandMemoryLead >= 2 * uint64_t(mDrawBufferSize))
        return nullptr;
    return mpDrawBuffer.get() + offset;
}

void sRender::deferRelease(nDraw::Resource* resource)
{
    std::lock_guard guard(mListLock);
    mDeferred.push_back(resource);
}

uint32_t sRender::getDeferredCount() const
{
    std::lock_guard guard(mListLock);
    return uint32_t(mDeferred.size());
}

// ---- Device objects ----

void sRender::registerDeviceObject(nDraw::Buffer* buffer)
{
    std::lock_guard guard(mListLock);
    mDeviceObjects.push_back(buffer);
}

void sRender::unregisterDeviceObject(nDraw::Buffer* buffer)
{
    std::lock_guard guard(mListLock);
    auto it = std::find(mDeviceObjects.begin(), mDeviceObjects.end(), buffer);
    if (it != mDeviceObjects.end())
        mDeviceObjects.erase(it);
}

uint32_t sRender::getDeviceObjectCount() const
{
    std::lock_guard guard(mListLock);
    return uint32_t(mDeviceObjects.size());
}

platform::gfx::Result sRender::resetDevice(const platform::gfx::PresentParameters& parameters)
{
    std::lock_guard guard(mListLock);
    setDeviceLost(true);
    const std::vector<nDraw::Buffer*> objects = mDeviceObjects;
    for (nDraw::Buffer* buffer : objects) {
        buffer->releaseDevice();
        buffer->setRestorePending(true);
    }
    const Result result = mpDevice->reset(parameters);
    if (result != Result::Ok)
        return result;
    mRenderWidth = parameters.backBufferWidth;
    mRenderHeight = parameters.backBufferHeight;
    setDeviceLost(false);
    mResetCount.fetch_add(1, std::memory_order_acq_rel);
    auto restore = [](nDraw::Buffer* buffer) {
        if (!buffer->isRestorePending())
            return;
        buffer->restoreDevice();
        buffer->setRestorePending(false);
    };
    for (nDraw::Buffer* buffer : objects)
        if (buffer->isKindOf(&nDraw::Texture::DTI()) && isSharedTexture(static_cast<nDraw::Texture*>(buffer)))
            restore(buffer);
    for (nDraw::Buffer* buffer : objects)
        restore(buffer);
    return Result::Ok;
}

// ---- Shared textures ----

nDraw::Texture* sRender::registerRenderTarget(const char* owner, const char* purpose, nDraw::Texture* texture,
                                              uint32_t* outFull)
{
    std::lock_guard guard(mListLock);
    if (mShared.size() >= kTargetPoolMax) {
        if (outFull)
            *outFull = 1;
        return nullptr;
    }
    auto sameText = [](const char* a, const char* b) { return std::string_view(a) == std::string_view(b); };
    // The device texture a pool texture stands for.
    auto root = [](nDraw::Texture* t) { return t->getSource() ? t->getSource() : t; };
    nDraw::Texture* found = nullptr;
    for (const SharedEntry& entry : mShared) {
        if (!entry.texture->isCompatible(*texture))
            continue;
        if (sameText(entry.owner, owner)) {
            if (sameText(entry.purpose, purpose)) {
                found = entry.texture;
                break;
            }
            continue;
        }
        // Another owner's texture, unless this owner already shares its
        // memory. Comparing the device textures they stand for, so that two
        // textures without partners never count as sharing.
        bool used = false;
        for (const SharedEntry& mine : mShared)
            if (sameText(mine.owner, owner) && root(mine.texture) == root(entry.texture))
                used = true;
        if (!used) {
            found = entry.texture;
            break;
        }
    }
    texture->tryAddRef();
    mShared.push_back({owner, purpose, texture});
    if (outFull)
        *outFull = 0;
    return found;
}

void sRender::unregisterRenderTarget(nDraw::Texture* texture)
{
    std::lock_guard guard(mListLock);
    auto it = std::find_if(mShared.begin(), mShared.end(), [&](const SharedEntry& e) { return e.texture == texture; });
    if (it != mShared.end())
        mShared.erase(it);
}

bool sRender::isSharedTexture(const nDraw::Texture* texture) const
{
    std::lock_guard guard(mListLock);
    return std::any_of(mShared.begin(), mShared.end(), [&](const SharedEntry& e) { return e.texture == texture; });
}

uint32_t sRender::getSharedTextureCount() const
{
    std::lock_guard guard(mListLock);
    return uint32_t(mShared.size());
}
