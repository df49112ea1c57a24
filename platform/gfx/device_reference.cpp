#include "platform/gfx/device_reference.h"

#include "platform/gfx/back_buffers.h"
#include "platform/gfx/buffer_bytes.h"
#include "platform/gfx/device_rules.h"
#include "platform/gfx/texel_image.h"
#include "platform/gfx/texel_levels.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>

namespace platform::gfx {

namespace {

bool contains(const std::vector<Format>& list, Format format)
{
    return std::find(list.begin(), list.end(), format) != list.end();
}

std::string hex(uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof(text), "0x%08X", value);
    return text;
}

std::string number(float value)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%g", double(value));
    return text;
}

} // namespace

ReferenceConfig::ReferenceConfig()
{
    textureFormats = {Format::A8R8G8B8,     Format::X8R8G8B8, Format::R5G6B5,
                      Format::A1R5G5B5,     Format::A4R4G4B4, Format::A8,
                      Format::A2B10G10R10,  Format::A8B8G8R8, Format::G16R16,
                      Format::A16B16G16R16, Format::L8,       Format::V16U16,
                      Format::Q8W8V8U8,     Format::L16,      Format::Q16W16V16U16,
                      Format::R16F,         Format::G16R16F,  Format::A16B16G16R16F,
                      Format::R32F,         Format::G32R32F,  Format::A32B32G32R32F,
                      Format::DXT1,         Format::DXT3,     Format::DXT5};
    renderTargetFormats = {Format::A8R8G8B8, Format::X8R8G8B8, Format::A8B8G8R8,      Format::A2B10G10R10,
                           Format::R32F,     Format::G16R16F,  Format::A16B16G16R16F, Format::A32B32G32R32F};
    depthFormats = {Format::D24S8};
    multisampleTypes[Format::A8R8G8B8] = 1u << 2 | 1u << 4 | 1u << 8;
    multisampleTypes[Format::D24S8] = 1u << 2 | 1u << 4 | 1u << 8;
    modes = {{640, 480, 60, Format::X8R8G8B8}, {1280, 720, 60, Format::X8R8G8B8}, {1920, 1080, 60, Format::X8R8G8B8}};
}

// ---- Objects ----

struct ReferenceDevice::State {
    ReferenceConfig config;
    PresentParameters parameters;
    // One lock for the device and every object's texels and flags.
    mutable std::recursive_mutex lock;
    std::vector<std::string> commands;
    uint64_t creations = 0;
    std::map<uint64_t, Result> failures;
    uint32_t lostPolls = 0;
    bool lost = false;
    uint32_t resetCount = 0;
    uint32_t serial = 0;
    uint32_t live = 0;
    uint32_t defaultPool = 0;
    std::deque<QueryScript> queryScript;
    GammaRamp gamma;
    bool inScene = false;
    std::function<void()> presentHook;

    class RefSurface;
    class RefTexture;
    class RefBuffer;
    class RefDeclaration;
    class RefShader;
    class RefQuery;
    class RefChain;

    // Bindings; no reference is held, an object's end unbinds it.
    uint32_t renderStates[kRenderStateCount] = {};
    // Pixel samplers, then the displacement sampler and the vertex ones.
    static constexpr uint32_t kSamplerSlots = kSamplerCount + 1 + kVertexSamplerCount;
    uint32_t samplerStates[kSamplerSlots][kSamplerStateCount] = {};
    Object* textures[kSamplerSlots] = {};
    Object* targets[kRenderTargetCount] = {};
    Object* depth = nullptr;
    Object* declaration = nullptr;
    Object* vertexShader = nullptr;
    Object* pixelShader = nullptr;
    Object* streams[kStreamCount] = {};
    uint32_t streamOffsets[kStreamCount] = {};
    uint32_t streamStrides[kStreamCount] = {};
    Object* indices = nullptr;
    Viewport viewport;
    Rect scissor;

    RefChain* implicitChain = nullptr;
    RefSurface* autoDepth = nullptr;

    void record(std::string text) { commands.push_back(std::move(text)); }

    Result creation()
    {
        ++creations;
        auto it = failures.find(creations);
        if (it == failures.end())
            return Result::Ok;
        const Result result = it->second;
        failures.erase(it);
        return result;
    }

    void unbind(Object* object)
    {
        for (Object*& slot : textures)
            slot = slot == object ? nullptr : slot;
        for (Object*& slot : targets)
            slot = slot == object ? nullptr : slot;
        for (Object*& slot : streams)
            slot = slot == object ? nullptr : slot;
        depth = depth == object ? nullptr : depth;
        declaration = declaration == object ? nullptr : declaration;
        vertexShader = vertexShader == object ? nullptr : vertexShader;
        pixelShader = pixelShader == object ? nullptr : pixelShader;
        indices = indices == object ? nullptr : indices;
    }

    void createImplicit();
    void destroyImplicit();
};

namespace {
using State = ReferenceDevice::State;

// Bookkeeping every reference object shares: its name in the command
// stream and whether it counts against a reset.
class Tracked {
public:
    Tracked(State* state, const char* prefix, bool defaultPool) : mpState(state), mbDefaultPool(defaultPool)
    {
        std::lock_guard guard(state->lock);
        mName = std::string(prefix) + std::to_string(++state->serial);
        ++state->live;
        if (defaultPool)
            ++state->defaultPool;
    }
    virtual ~Tracked() = default;
    void untrack(Object* self)
    {
        std::lock_guard guard(mpState->lock);
        --mpState->live;
        if (mbDefaultPool)
            --mpState->defaultPool;
        mpState->unbind(self);
    }
    const std::string& name() const { return mName; }
    State* state() const { return mpState; }

protected:
    State* mpState;
    bool mbDefaultPool;
    std::string mName;
};

} // namespace

class State::RefTexture final : public Texture, public Tracked {
public:
    RefTexture(State* state, TextureKind kind, uint32_t width, uint32_t height, uint32_t depth, uint32_t levels,
               uint32_t usage, Format format, Pool pool)
        : Tracked(state, "tex", pool == Pool::Default), mTexels(kind, width, height, depth, levels, usage, format, pool)
    {}
    ~RefTexture() override { untrack(this); }

    TextureKind getKind() const override { return mTexels.kind(); }
    uint32_t getLevelCount() const override { return mTexels.levelCount(); }
    SurfaceDesc getLevelDesc(uint32_t level) const override { return mTexels.levelDesc(level); }
    uint32_t getLevelDepth(uint32_t level) const override { return mTexels.levelDepth(level); }
    Result getSurface(uint32_t face, uint32_t level, Surface** out) override;
    Result lockRect(uint32_t face, uint32_t level, LockedRect& out, const Rect* rect, uint32_t flags) override
    {
        std::lock_guard guard(mpState->lock);
        return mTexels.lockRect(face, level, out, rect, flags);
    }
    Result unlockRect(uint32_t face, uint32_t level) override
    {
        std::lock_guard guard(mpState->lock);
        TexelImage* image = mTexels.rectImage(face, level);
        return image ? image->unlock() : Result::InvalidCall;
    }
    Result lockBox(uint32_t level, LockedBox& out, uint32_t flags) override
    {
        std::lock_guard guard(mpState->lock);
        return mTexels.lockBox(level, out, flags);
    }
    Result unlockBox(uint32_t level) override
    {
        std::lock_guard guard(mpState->lock);
        TexelImage* image = mTexels.boxImage(level);
        return image ? image->unlock() : Result::InvalidCall;
    }

    TexelLevels& texels() { return mTexels; }

private:
    TexelLevels mTexels;
};

class State::RefSurface final : public Surface, public Tracked {
public:
    // A surface of its own (render target, depth buffer, back buffer).
    RefSurface(State* state, const SurfaceDesc& desc, bool lockable, bool counted)
        : Tracked(state, "surf", counted && desc.pool == Pool::Default), mDesc(desc),
          mOwned(std::make_unique<TexelImage>(desc.format, desc.width, desc.height, 1)), mpImage(mOwned.get()),
          mbLockable(lockable)
    {}
    // A level of a texture, which it keeps alive.
    RefSurface(State* state, RefTexture* owner, uint32_t face, uint32_t level)
        : Tracked(state, "surf", false), mDesc(owner->getLevelDesc(level)), mpImage(owner->texels().find(face, level)),
          mpOwner(owner), mFace(face), mLevel(level)
    {
        owner->addRef();
    }
    ~RefSurface() override
    {
        untrack(this);
        if (mpOwner)
            mpOwner->release();
    }

    SurfaceDesc getDesc() const override { return mDesc; }
    Result lockRect(LockedRect& out, const Rect* rect, uint32_t flags) override
    {
        if (mpOwner)
            return mpOwner->lockRect(mFace, mLevel, out, rect, flags);
        out = {};
        std::lock_guard guard(mpState->lock);
        if (!surfaceLockable(mDesc, mbLockable, flags))
            return Result::InvalidCall;
        return mpImage->lock(rect, flags, out);
    }
    Result unlockRect() override
    {
        if (mpOwner)
            return mpOwner->unlockRect(mFace, mLevel);
        std::lock_guard guard(mpState->lock);
        return mpImage->unlock();
    }

    TexelImage& image() { return *mpImage; }
    const SurfaceDesc& desc() const { return mDesc; }

private:
    SurfaceDesc mDesc;
    std::unique_ptr<TexelImage> mOwned;
    TexelImage* mpImage = nullptr;
    RefTexture* mpOwner = nullptr;
    uint32_t mFace = 0;
    uint32_t mLevel = 0;
    bool mbLockable = true;
};

Result State::RefTexture::getSurface(uint32_t face, uint32_t level, Surface** out)
{
    *out = nullptr;
    if (!mTexels.rectImage(face, level))
        return Result::InvalidCall;
    *out = new RefSurface(mpState, this, face, level);
    return Result::Ok;
}

class State::RefBuffer final : public Buffer, public Tracked {
public:
    RefBuffer(State* state, bool index, uint32_t size, uint32_t usage, Pool pool)
        : Tracked(state, index ? "ib" : "vb", pool == Pool::Default), mbIndex(index), mUsage(usage), mPool(pool),
          mBytes(size)
    {}
    ~RefBuffer() override { untrack(this); }

    bool isIndexBuffer() const override { return mbIndex; }
    uint32_t getSize() const override { return mBytes.size(); }
    uint32_t getUsage() const override { return mUsage; }
    Pool getPool() const override { return mPool; }
    Result lock(uint32_t offset, uint32_t size, void** out, uint32_t flags) override
    {
        std::lock_guard guard(mpState->lock);
        return mBytes.lock(mUsage, offset, size, out, flags);
    }
    Result unlock() override
    {
        std::lock_guard guard(mpState->lock);
        bool wrote = false;
        return mBytes.unlock(wrote);
    }

private:
    bool mbIndex;
    uint32_t mUsage;
    Pool mPool;
    BufferBytes mBytes;
};

class State::RefDeclaration final : public VertexDeclaration, public Tracked {
public:
    RefDeclaration(State* state, std::span<const VertexElement> elements)
        : Tracked(state, "decl", false), mElements(elements.begin(), elements.end())
    {}
    ~RefDeclaration() override { untrack(this); }
    std::span<const VertexElement> getElements() const override { return mElements; }

private:
    std::vector<VertexElement> mElements;
};

class State::RefShader final : public Shader, public Tracked {
public:
    RefShader(State* state, ShaderKind kind, std::span<const uint8_t> code)
        : Tracked(state, kind == ShaderKind::Vertex ? "vs" : "ps", false), mKind(kind), mCode(code.begin(), code.end())
    {}
    ~RefShader() override { untrack(this); }
    ShaderKind getKind() const override { return mKind; }
    std::span<const uint8_t> getByteCode() const override { return mCode; }

private:
    ShaderKind mKind;
    std::vector<uint8_t> mCode;
};

class State::RefQuery final : public Query, public Tracked {
public:
    RefQuery(State* state, QueryType type) : Tracked(state, "query", true), mType(type) {}
    ~RefQuery() override { untrack(this); }
    QueryType getType() const override { return mType; }
    uint32_t getDataSize() const override { return 4; }
    Result issue(uint32_t flags) override
    {
        std::lock_guard guard(mpState->lock);
        if (flags & ISSUE_BEGIN) {
            if (mType != QueryType::Occlusion)
                return Result::InvalidCall;
            mPhase = Phase::Begun;
            mpState->record("QueryBegin " + name());
            return Result::Ok;
        }
        if (!(flags & ISSUE_END) || (mType == QueryType::Occlusion && mPhase != Phase::Begun))
            return Result::InvalidCall;
        mAnswer = {};
        if (mType == QueryType::Occlusion && !mpState->queryScript.empty()) {
            mAnswer = mpState->queryScript.front();
            mpState->queryScript.pop_front();
        }
        if (mType == QueryType::Event)
            mAnswer.pixels = 1;
        mPhase = Phase::Ended;
        mpState->record("QueryEnd " + name());
        return Result::Ok;
    }
    Result getData(void* out, uint32_t size, uint32_t) override
    {
        std::lock_guard guard(mpState->lock);
        if (mPhase != Phase::Ended || (out && size < 4))
            return Result::InvalidCall;
        if (mpState->lost)
            return Result::DeviceLost;
        if (mAnswer.pendingPolls > 0) {
            --mAnswer.pendingPolls;
            return Result::NotReady;
        }
        if (out)
            std::memcpy(out, &mAnswer.pixels, 4);
        return Result::Ok;
    }

private:
    enum class Phase { Idle, Begun, Ended };
    QueryType mType;
    Phase mPhase = Phase::Idle;
    QueryScript mAnswer;
};

class State::RefChain final : public SwapChain, public Tracked {
public:
    RefChain(State* state, const PresentParameters& parameters, bool counted)
        : Tracked(state, "chain", counted), mParameters(parameters)
    {
        if (mParameters.backBufferFormat == Format::Unknown)
            mParameters.backBufferFormat = Format::A8R8G8B8;
        SurfaceDesc desc;
        desc.format = mParameters.backBufferFormat;
        desc.usage = USAGE_RENDERTARGET;
        desc.multisample = mParameters.multisample;
        desc.multisampleQuality = mParameters.multisampleQuality;
        desc.width = mParameters.backBufferWidth;
        desc.height = mParameters.backBufferHeight;
        for (uint32_t i = 0; i < std::max(1u, mParameters.backBufferCount); ++i)
            mBuffers.add(new RefSurface(state, desc, false, false));
    }
    ~RefChain() override { untrack(this); }
    PresentParameters getParameters() const override { return mParameters; }
    Result getBackBuffer(uint32_t index, Surface** out) override { return mBuffers.get(index, out); }
    Result present(const Rect*, const Rect*, uint64_t window, uint32_t) override
    {
        std::function<void()> hook;
        {
            std::lock_guard guard(mpState->lock);
            hook = mpState->presentHook;
        }
        if (hook)
            hook();
        std::lock_guard guard(mpState->lock);
        if (mpState->lost)
            return Result::DeviceLost;
        mpState->record("Present " + name() + " window " + std::to_string(window ? window : mParameters.window));
        return Result::Ok;
    }
    bool buffersHeld() const { return mBuffers.held(); }
    RefSurface* buffer(uint32_t index) { return mBuffers[index]; }

private:
    PresentParameters mParameters;
    BackBuffers<RefSurface> mBuffers;
};

void State::createImplicit()
{
    implicitChain = new RefChain(this, parameters, false);
    viewport = {0, 0, parameters.backBufferWidth, parameters.backBufferHeight, 0.0f, 1.0f};
    targets[0] = implicitChain->buffer(0);
    if (parameters.enableAutoDepthStencil) {
        SurfaceDesc desc;
        desc.format = parameters.autoDepthStencilFormat;
        desc.usage = USAGE_DEPTHSTENCIL;
        desc.multisample = parameters.multisample;
        desc.width = parameters.backBufferWidth;
        desc.height = parameters.backBufferHeight;
        autoDepth = new RefSurface(this, desc, false, false);
        depth = autoDepth;
    }
}

void State::destroyImplicit()
{
    if (autoDepth)
        autoDepth->release();
    autoDepth = nullptr;
    if (implicitChain)
        implicitChain->release();
    implicitChain = nullptr;
}

namespace {
template <class T>
const std::string& label(Object* object)
{
    static const std::string none = "null";
    return object ? static_cast<T*>(object)->name() : none;
}
} // namespace

// ---- Device ----

ReferenceDevice::ReferenceDevice(const ReferenceConfig& config, const PresentParameters& parameters)
    : mpState(std::make_unique<State>())
{
    mpState->config = config;
    mpState->parameters = parameters;
    for (uint32_t i = 0; i < 256; ++i) {
        const uint16_t value = uint16_t(i * 257);
        mpState->gamma.red[i] = mpState->gamma.green[i] = mpState->gamma.blue[i] = value;
    }
    mpState->createImplicit();
}

ReferenceDevice::~ReferenceDevice()
{
    mpState->destroyImplicit();
}

void ReferenceDevice::failCreation(uint32_t n, Result result)
{
    std::lock_guard guard(mpState->lock);
    mpState->failures[mpState->creations + std::max(1u, n)] = result;
}

void ReferenceDevice::loseDevice(uint32_t lostPolls)
{
    std::lock_guard guard(mpState->lock);
    mpState->lost = true;
    mpState->lostPolls = lostPolls;
}

void ReferenceDevice::scriptQueries(const std::vector<QueryScript>& script)
{
    std::lock_guard guard(mpState->lock);
    mpState->queryScript.assign(script.begin(), script.end());
}

void ReferenceDevice::setPresentHook(std::function<void()> hook)
{
    std::lock_guard guard(mpState->lock);
    mpState->presentHook = std::move(hook);
}

std::vector<std::string> ReferenceDevice::getCommands() const
{
    std::lock_guard guard(mpState->lock);
    return mpState->commands;
}

void ReferenceDevice::clearCommands()
{
    std::lock_guard guard(mpState->lock);
    mpState->commands.clear();
}

uint32_t ReferenceDevice::getDefaultPoolCount() const
{
    std::lock_guard guard(mpState->lock);
    return mpState->defaultPool;
}

uint32_t ReferenceDevice::getLiveObjectCount() const
{
    std::lock_guard guard(mpState->lock);
    return mpState->live;
}

uint32_t ReferenceDevice::getResetCount() const
{
    std::lock_guard guard(mpState->lock);
    return mpState->resetCount;
}

AdapterIdentifier ReferenceDevice::getAdapterIdentifier() const
{
    return mpState->config.identifier;
}

Caps ReferenceDevice::getCaps() const
{
    return mpState->config.caps;
}

Result ReferenceDevice::checkDeviceFormat(uint32_t usage, ResourceType, Format format) const
{
    const ReferenceConfig& c = mpState->config;
    const std::vector<Format>& list = (usage & USAGE_DEPTHSTENCIL)   ? c.depthFormats
                                      : (usage & USAGE_RENDERTARGET) ? c.renderTargetFormats
                                                                     : c.textureFormats;
    return contains(list, format) ? Result::Ok : Result::NotAvailable;
}

Result ReferenceDevice::checkMultisampleType(Format format, MultisampleType type, uint32_t* qualityLevels) const
{
    if (qualityLevels)
        *qualityLevels = 0;
    if (type > 16)
        return Result::InvalidCall;
    if (type <= 1) {
        if (qualityLevels)
            *qualityLevels = 1;
        return Result::Ok;
    }
    auto it = mpState->config.multisampleTypes.find(format);
    if (it == mpState->config.multisampleTypes.end() || !(it->second >> type & 1))
        return Result::NotAvailable;
    if (qualityLevels)
        *qualityLevels = mpState->config.multisampleQualityLevels;
    return Result::Ok;
}

uint32_t ReferenceDevice::getModeCount(Format format) const
{
    return uint32_t(std::count_if(mpState->config.modes.begin(), mpState->config.modes.end(),
                                  [&](const DisplayMode& mode) { return mode.format == format; }));
}

Result ReferenceDevice::getMode(Format format, uint32_t index, DisplayMode& out) const
{
    for (const DisplayMode& mode : mpState->config.modes) {
        if (mode.format != format)
            continue;
        if (index-- == 0) {
            out = mode;
            return Result::Ok;
        }
    }
    return Result::InvalidCall;
}

Result ReferenceDevice::testCooperativeLevel()
{
    std::lock_guard guard(mpState->lock);
    if (!mpState->lost)
        return Result::Ok;
    if (mpState->lostPolls > 0) {
        --mpState->lostPolls;
        return Result::DeviceLost;
    }
    return Result::DeviceNotReset;
}

Result ReferenceDevice::reset(const PresentParameters& parameters)
{
    std::lock_guard guard(mpState->lock);
    State& s = *mpState;
    if (s.lost && s.lostPolls > 0)
        return Result::DeviceLost;
    // Every default-pool object must be gone first, as on a real device.
    if (s.defaultPool > 0 || s.implicitChain->buffersHeld() || (s.autoDepth && s.autoDepth->getRefCount() > 1)) {
        s.record("Reset refused");
        return Result::InvalidCall;
    }
    s.destroyImplicit();
    std::fill(std::begin(s.renderStates), std::end(s.renderStates), 0u);
    for (auto& sampler : s.samplerStates)
        std::fill(std::begin(sampler), std::end(sampler), 0u);
    for (uint32_t i = 0; i < kStreamCount; ++i)
        s.streams[i] = nullptr;
    s.parameters = parameters;
    s.createImplicit();
    s.lost = false;
    ++s.resetCount;
    s.record("Reset " + std::to_string(parameters.backBufferWidth) + "x" + std::to_string(parameters.backBufferHeight));
    return Result::Ok;
}

Result ReferenceDevice::present(const Rect* source, const Rect* destination, uint64_t window)
{
    return mpState->implicitChain->present(source, destination, window, 0);
}

Result ReferenceDevice::createAdditionalSwapChain(const PresentParameters& parameters, SwapChain** out)
{
    *out = nullptr;
    std::lock_guard guard(mpState->lock);
    if (mpState->lost)
        return Result::DeviceLost;
    if (parameters.backBufferWidth == 0 || parameters.backBufferHeight == 0 || !parameters.windowed)
        return Result::InvalidCall;
    const Result injected = mpState->creation();
    if (injected != Result::Ok)
        return injected;
    *out = new State::RefChain(mpState.get(), parameters, true);
    return Result::Ok;
}

Result ReferenceDevice::getBackBuffer(uint32_t index, Surface** out)
{
    std::lock_guard guard(mpState->lock);
    return mpState->implicitChain->getBackBuffer(index, out);
}

void ReferenceDevice::setGammaRamp(const GammaRamp& ramp)
{
    std::lock_guard guard(mpState->lock);
    mpState->gamma = ramp;
    mpState->record("SetGammaRamp");
}

GammaRamp ReferenceDevice::getGammaRamp() const
{
    std::lock_guard guard(mpState->lock);
    return mpState->gamma;
}

Result ReferenceDevice::createTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, Format format,
                                      Pool pool, Texture** out)
{
    return createTextureOf(TextureKind::Plain, width, height, 1, levels, usage, format, pool, out);
}

Result ReferenceDevice::createCubeTexture(uint32_t edge, uint32_t levels, uint32_t usage, Format format, Pool pool,
                                          Texture** out)
{
    return createTextureOf(TextureKind::Cube, edge, edge, 1, levels, usage, format, pool, out);
}

Result ReferenceDevice::createVolumeTexture(uint32_t width, uint32_t height, uint32_t depth, uint32_t levels,
                                            uint32_t usage, Format format, Pool pool, Texture** out)
{
    return createTextureOf(TextureKind::Volume, width, height, depth, levels, usage, format, pool, out);
}

Result ReferenceDevice::createTextureOf(TextureKind kind, uint32_t width, uint32_t height, uint32_t depth,
                                        uint32_t levels, uint32_t usage, Format format, Pool pool, Texture** out)
{
    *out = nullptr;
    std::lock_guard guard(mpState->lock);
    if (!textureFits(*this, kind, width, height, depth, usage, format, pool, levels))
        return Result::InvalidCall;
    const Result injected = mpState->creation();
    if (injected != Result::Ok)
        return injected;
    *out = new State::RefTexture(mpState.get(), kind, width, height, depth, levels, usage, format, pool);
    return Result::Ok;
}

Result ReferenceDevice::createRenderTarget(uint32_t width, uint32_t height, Format format, MultisampleType multisample,
                                           uint32_t quality, bool lockable, Surface** out)
{
    return createSurfaceOf(USAGE_RENDERTARGET, width, height, format, multisample, quality, lockable, out);
}

Result ReferenceDevice::createDepthStencilSurface(uint32_t width, uint32_t height, Format format,
                                                  MultisampleType multisample, uint32_t quality, bool, Surface** out)
{
    return createSurfaceOf(USAGE_DEPTHSTENCIL, width, height, format, multisample, quality, false, out);
}

Result ReferenceDevice::createSurfaceOf(uint32_t usage, uint32_t width, uint32_t height, Format format,
                                        MultisampleType multisample, uint32_t quality, bool lockable, Surface** out)
{
    *out = nullptr;
    std::lock_guard guard(mpState->lock);
    if (!surfaceFits(*this, usage, width, height, format, multisample, quality, lockable))
        return Result::InvalidCall;
    const Result injected = mpState->creation();
    if (injected != Result::Ok)
        return injected;
    SurfaceDesc desc;
    desc.format = format;
    desc.usage = usage;
    desc.multisample = multisample;
    desc.multisampleQuality = quality;
    desc.width = width;
    desc.height = height;
    *out = new State::RefSurface(mpState.get(), desc, lockable, true);
    return Result::Ok;
}

Result ReferenceDevice::createVertexBuffer(uint32_t size, uint32_t usage, Pool pool, Buffer** out)
{
    return createBufferOf(false, size, usage, pool, out);
}

Result ReferenceDevice::createIndexBuffer(uint32_t size, uint32_t usage, Format format, Pool pool, Buffer** out)
{
    *out = nullptr;
    if (format != Format::Index16)
        return Result::InvalidCall;
    return createBufferOf(true, size, usage, pool, out);
}

Result ReferenceDevice::createBufferOf(bool index, uint32_t size, uint32_t usage, Pool pool, Buffer** out)
{
    *out = nullptr;
    std::lock_guard guard(mpState->lock);
    if (!bufferFits(size, usage, pool))
        return Result::InvalidCall;
    const Result injected = mpState->creation();
    if (injected != Result::Ok)
        return injected;
    *out = new State::RefBuffer(mpState.get(), index, size, usage, pool);
    return Result::Ok;
}

Result ReferenceDevice::createVertexDeclaration(std::span<const VertexElement> elements, VertexDeclaration** out)
{
    *out = nullptr;
    if (!declarationFits(elements))
        return Result::InvalidCall;
    std::lock_guard guard(mpState->lock);
    const Result injected = mpState->creation();
    if (injected != Result::Ok)
        return injected;
    *out = new State::RefDeclaration(mpState.get(), elements);
    return Result::Ok;
}

Result ReferenceDevice::createVertexShader(std::span<const uint8_t> code, Shader** out)
{
    return createShaderOf(ShaderKind::Vertex, code, out);
}

Result ReferenceDevice::createPixelShader(std::span<const uint8_t> code, Shader** out)
{
    return createShaderOf(ShaderKind::Pixel, code, out);
}

Result ReferenceDevice::createShaderOf(ShaderKind kind, std::span<const uint8_t> code, Shader** out)
{
    *out = nullptr;
    const Caps& caps = mpState->config.caps;
    const uint32_t version = kind == ShaderKind::Vertex ? caps.vertexShaderVersion : caps.pixelShaderVersion;
    if (checkShaderByteCode(code, kind, version) != Result::Ok)
        return Result::InvalidCall;
    std::lock_guard guard(mpState->lock);
    const Result injected = mpState->creation();
    if (injected != Result::Ok)
        return injected;
    *out = new State::RefShader(mpState.get(), kind, code);
    return Result::Ok;
}

Result ReferenceDevice::createQuery(QueryType type, Query** out)
{
    if (type != QueryType::Event && !(type == QueryType::Occlusion && mpState->config.caps.occlusionQueries))
        return Result::NotAvailable;
    if (!out)
        return Result::Ok;
    *out = nullptr;
    std::lock_guard guard(mpState->lock);
    const Result injected = mpState->creation();
    if (injected != Result::Ok)
        return injected;
    *out = new State::RefQuery(mpState.get(), type);
    return Result::Ok;
}

// ---- State ----

Result ReferenceDevice::setRenderState(RenderState state, uint32_t value)
{
    const uint32_t index = uint32_t(state);
    if (index >= kRenderStateCount)
        return Result::InvalidCall;
    std::lock_guard guard(mpState->lock);
    mpState->renderStates[index] = value;
    mpState->record("SetRenderState " + std::to_string(index) + " " + hex(value));
    return Result::Ok;
}

uint32_t ReferenceDevice::getRenderState(RenderState state) const
{
    const uint32_t index = uint32_t(state);
    std::lock_guard guard(mpState->lock);
    return index < kRenderStateCount ? mpState->renderStates[index] : 0;
}

namespace {

// The slot of a device sampler number; kSamplerSlots for none.
uint32_t samplerSlot(uint32_t sampler)
{
    if (sampler < kSamplerCount)
        return sampler;
    if (sampler >= kDisplacementSampler && sampler < kVertexSampler0 + kVertexSamplerCount)
        return kSamplerCount + (sampler - kDisplacementSampler);
    return ReferenceDevice::State::kSamplerSlots;
}

} // namespace

Result ReferenceDevice::setSamplerState(uint32_t sampler, SamplerState state, uint32_t value)
{
    const uint32_t index = uint32_t(state);
    const uint32_t slot = samplerSlot(sampler);
    if (slot >= State::kSamplerSlots || index >= kSamplerStateCount)
        return Result::InvalidCall;
    std::lock_guard guard(mpState->lock);
    mpState->samplerStates[slot][index] = value;
    mpState->record("SetSamplerState " + std::to_string(sampler) + " " + std::to_string(index) + " " + hex(value));
    return Result::Ok;
}

Result ReferenceDevice::setTexture(uint32_t sampler, Texture* texture)
{
    const uint32_t slot = samplerSlot(sampler);
    if (slot >= State::kSamplerSlots)
        return Result::InvalidCall;
    std::lock_guard guard(mpState->lock);
    mpState->textures[slot] = texture;
    mpState->record("SetTexture " + std::to_string(sampler) + " " + label<State::RefTexture>(texture));
    return Result::Ok;
}

Result ReferenceDevice::setRenderTarget(uint32_t index, Surface* surface)
{
    if (index >= kRenderTargetCount || (index == 0 && !surface))
        return Result::InvalidCall;
    std::lock_guard guard(mpState->lock);
    if (surface && !(static_cast<State::RefSurface*>(surface)->desc().usage & USAGE_RENDERTARGET))
        return Result::InvalidCall;
    mpState->targets[index] = surface;
    if (index == 0) {
        const SurfaceDesc desc = surface->getDesc();
        mpState->viewport = {0, 0, desc.width, desc.height, 0.0f, 1.0f};
    }
    mpState->record("SetRenderTarget " + std::to_string(index) + " " + label<State::RefSurface>(surface));
    return Result::Ok;
}

Result ReferenceDevice::setDepthStencilSurface(Surface* surface)
{
    std::lock_guard guard(mpState->lock);
    if (surface && !(static_cast<State::RefSurface*>(surface)->desc().usage & USAGE_DEPTHSTENCIL))
        return Result::InvalidCall;
    mpState->depth = surface;
    mpState->record("SetDepthStencilSurface " + label<State::RefSurface>(surface));
    return Result::Ok;
}

Result ReferenceDevice::setViewport(const Viewport& viewport)
{
    std::lock_guard guard(mpState->lock);
    Object* target = mpState->targets[0];
    if (target) {
        const SurfaceDesc desc = static_cast<State::RefSurface*>(target)->desc();
        if (uint64_t(viewport.x) + viewport.width > desc.width || uint64_t(viewport.y) + viewport.height > desc.height)
            return Result::InvalidCall;
    }
    mpState->viewport = viewport;
    mpState->record("SetViewport " + std::to_string(viewport.x) + " " + std::to_string(viewport.y) + " " +
                    std::to_string(viewport.width) + " " + std::to_string(viewport.height) + " " +
                    number(viewport.minZ) + " " + number(viewport.maxZ));
    return Result::Ok;
}

Viewport ReferenceDevice::getViewport() const
{
    std::lock_guard guard(mpState->lock);
    return mpState->viewport;
}

Result ReferenceDevice::setScissorRect(const Rect& rect)
{
    std::lock_guard guard(mpState->lock);
    mpState->scissor = rect;
    mpState->record("SetScissorRect " + std::to_string(rect.left) + " " + std::to_string(rect.top) + " " +
                    std::to_string(rect.right) + " " + std::to_string(rect.bottom));
    return Result::Ok;
}

namespace {
std::string constantText(const char* call, uint32_t start, std::span<const float> values)
{
    std::string text = std::string(call) + " " + std::to_string(start);
    for (float value : values)
        text += " " + number(value);
    return text;
}
} // namespace

Result ReferenceDevice::setVertexShaderConstants(uint32_t start, std::span<const float> values)
{
    if (values.size() % 4 || start + values.size() / 4 > kConstantRegisters)
        return Result::InvalidCall;
    std::lock_guard guard(mpState->lock);
    mpState->record(constantText("SetVertexShaderConstants", start, values));
    return Result::Ok;
}

Result ReferenceDevice::setPixelShaderConstants(uint32_t start, std::span<const float> values)
{
    if (values.size() % 4 || start + values.size() / 4 > kConstantRegisters)
        return Result::InvalidCall;
    std::lock_guard guard(mpState->lock);
    mpState->record(constantText("SetPixelShaderConstants", start, values));
    return Result::Ok;
}

Result ReferenceDevice::setVertexDeclaration(VertexDeclaration* declaration)
{
    std::lock_guard guard(mpState->lock);
    mpState->declaration = declaration;
    mpState->record("SetVertexDeclaration " + label<State::RefDeclaration>(declaration));
    return Result::Ok;
}

Result ReferenceDevice::setVertexShader(Shader* shader)
{
    if (shader && shader->getKind() != ShaderKind::Vertex)
        return Result::InvalidCall;
    std::lock_guard guard(mpState->lock);
    mpState->vertexShader = shader;
    mpState->record("SetVertexShader " + label<State::RefShader>(shader));
    return Result::Ok;
}

Result ReferenceDevice::setPixelShader(Shader* shader)
{
    if (shader && shader->getKind() != ShaderKind::Pixel)
        return Result::InvalidCall;
    std::lock_guard guard(mpState->lock);
    mpState->pixelShader = shader;
    mpState->record("SetPixelShader " + label<State::RefShader>(shader));
    return Result::Ok;
}

Result ReferenceDevice::setStreamSource(uint32_t stream, Buffer* buffer, uint32_t offset, uint32_t stride)
{
    if (stream >= mpState->config.caps.maxStreams || (buffer && buffer->isIndexBuffer()))
        return Result::InvalidCall;
    std::lock_guard guard(mpState->lock);
    mpState->streams[stream] = buffer;
    mpState->streamOffsets[stream] = offset;
    mpState->streamStrides[stream] = stride;
    mpState->record("SetStreamSource " + std::to_string(stream) + " " + label<State::RefBuffer>(buffer) + " " +
                    std::to_string(offset) + " " + std::to_string(stride));
    return Result::Ok;
}

Result ReferenceDevice::setStreamSourceFreq(uint32_t stream, uint32_t setting)
{
    if (stream >= mpState->config.caps.maxStreams)
        return Result::InvalidCall;
    // Stream 0 cannot carry instance data.
    if (stream == 0 && (setting & STREAMSOURCE_INSTANCEDATA))
        return Result::InvalidCall;
    std::lock_guard guard(mpState->lock);
    mpState->record("SetStreamSourceFreq " + std::to_string(stream) + " " + hex(setting));
    return Result::Ok;
}

Result ReferenceDevice::setIndices(Buffer* buffer)
{
    if (buffer && !buffer->isIndexBuffer())
        return Result::InvalidCall;
    std::lock_guard guard(mpState->lock);
    mpState->indices = buffer;
    mpState->record("SetIndices " + label<State::RefBuffer>(buffer));
    return Result::Ok;
}

// ---- Work ----

Result ReferenceDevice::beginScene()
{
    std::lock_guard guard(mpState->lock);
    if (mpState->inScene)
        return Result::InvalidCall;
    mpState->inScene = true;
    mpState->record("BeginScene");
    return Result::Ok;
}

Result ReferenceDevice::endScene()
{
    std::lock_guard guard(mpState->lock);
    if (!mpState->inScene)
        return Result::InvalidCall;
    mpState->inScene = false;
    mpState->record("EndScene");
    return Result::Ok;
}

Result ReferenceDevice::drawPrimitive(PrimitiveType type, uint32_t startVertex, uint32_t primitiveCount)
{
    std::lock_guard guard(mpState->lock);
    State& s = *mpState;
    if (!s.inScene || !validPrimitive(type) || primitiveCount == 0 || !s.declaration || !s.streams[0])
        return Result::InvalidCall;
    s.record("DrawPrimitive " + std::to_string(uint32_t(type)) + " " + std::to_string(startVertex) + " " +
             std::to_string(primitiveCount));
    return Result::Ok;
}

Result ReferenceDevice::drawIndexedPrimitive(PrimitiveType type, int32_t baseVertex, uint32_t minIndex,
                                             uint32_t vertexCount, uint32_t startIndex, uint32_t primitiveCount)
{
    std::lock_guard guard(mpState->lock);
    State& s = *mpState;
    if (!s.inScene || !validPrimitive(type) || primitiveCount == 0 || !s.declaration || !s.streams[0] || !s.indices)
        return Result::InvalidCall;
    const uint64_t lastIndex = uint64_t(startIndex) + verticesOf(type, primitiveCount);
    if (lastIndex * 2 > static_cast<State::RefBuffer*>(s.indices)->getSize())
        return Result::InvalidCall;
    s.record("DrawIndexedPrimitive " + std::to_string(uint32_t(type)) + " " + std::to_string(baseVertex) + " " +
             std::to_string(minIndex) + " " + std::to_string(vertexCount) + " " + std::to_string(startIndex) + " " +
             std::to_string(primitiveCount));
    return Result::Ok;
}

namespace {

void fillRect(TexelImage& image, const Rect& r, const uint8_t* texel, uint32_t texelBytes, uint32_t keepMask)
{
    for (int32_t y = r.top; y < r.bottom && y < int32_t(image.height); ++y) {
        uint8_t* row = image.bytes.data() + size_t(y) * image.pitch;
        for (int32_t x = r.left; x < r.right && x < int32_t(image.width); ++x) {
            uint8_t* p = row + size_t(x) * texelBytes;
            if (keepMask) {
                uint32_t old = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
                uint32_t fresh =
                    uint32_t(texel[0]) | uint32_t(texel[1]) << 8 | uint32_t(texel[2]) << 16 | uint32_t(texel[3]) << 24;
                put32(p, (old & keepMask) | (fresh & ~keepMask));
            } else {
                std::memcpy(p, texel, texelBytes);
            }
        }
    }
}

} // namespace

Result ReferenceDevice::clear(std::span<const Rect> rects, uint32_t flags, uint32_t color, float z, uint32_t stencil)
{
    std::lock_guard guard(mpState->lock);
    State& s = *mpState;
    if (flags == 0 || ((flags & (CLEAR_ZBUFFER | CLEAR_STENCIL)) && !s.depth))
        return Result::InvalidCall;
    std::vector<Rect> areas(rects.begin(), rects.end());
    if (areas.empty())
        areas.push_back({int32_t(s.viewport.x), int32_t(s.viewport.y), int32_t(s.viewport.x + s.viewport.width),
                         int32_t(s.viewport.y + s.viewport.height)});
    for (Rect area : areas) {
        if (!clipToViewport(s.viewport, area))
            continue;
        if ((flags & CLEAR_TARGET) && s.targets[0]) {
            TexelImage& image = static_cast<State::RefSurface*>(s.targets[0])->image();
            uint8_t texel[16];
            encodeColor(image.format, color, texel);
            if (!formatInfo(image.format).block)
                fillRect(image, area, texel, formatInfo(image.format).bytes, 0);
        }
        if (flags & (CLEAR_ZBUFFER | CLEAR_STENCIL)) {
            TexelImage& image = static_cast<State::RefSurface*>(s.depth)->image();
            const uint32_t depthBits = uint32_t(std::clamp(z, 0.0f, 1.0f) * 16777215.0f);
            uint8_t texel[4];
            put32(texel, depthBits << 8 | (stencil & 0xFF));
            uint32_t keep = 0;
            if (!(flags & CLEAR_ZBUFFER))
                keep |= 0xFFFFFF00;
            if (!(flags & CLEAR_STENCIL))
                keep |= 0xFF;
            fillRect(image, area, texel, 4, keep);
        }
    }
    s.record("Clear " + std::to_string(flags) + " " + hex(color) + " " + number(z) + " " + std::to_string(stencil));
    return Result::Ok;
}

Result ReferenceDevice::stretchRect(Surface* source, const Rect* sourceRect, Surface* destination,
                                    const Rect* destinationRect, TextureFilter filter)
{
    if (!source || !destination)
        return Result::InvalidCall;
    std::lock_guard guard(mpState->lock);
    auto* src = static_cast<State::RefSurface*>(source);
    auto* dst = static_cast<State::RefSurface*>(destination);
    const SurfaceDesc& sd = src->desc();
    const SurfaceDesc& dd = dst->desc();
    if (sd.pool != Pool::Default || dd.pool != Pool::Default || !(dd.usage & USAGE_RENDERTARGET) ||
        sd.format != dd.format || formatInfo(sd.format).block || formatInfo(sd.format).depth || dd.multisample > 1)
        return Result::InvalidCall;
    const Rect sr = sourceRect ? *sourceRect : Rect{0, 0, int32_t(sd.width), int32_t(sd.height)};
    const Rect dr = destinationRect ? *destinationRect : Rect{0, 0, int32_t(dd.width), int32_t(dd.height)};
    auto inside = [](const Rect& r, const SurfaceDesc& d) {
        return r.left >= 0 && r.top >= 0 && r.left < r.right && r.top < r.bottom && r.right <= int32_t(d.width) &&
               r.bottom <= int32_t(d.height);
    };
    if (!inside(sr, sd) || !inside(dr, dd) || (src == dst))
        return Result::InvalidCall;
    TexelImage& in = src->image();
    TexelImage& out = dst->image();
    const uint32_t bytes = formatInfo(sd.format).bytes;
    const int32_t sw = sr.right - sr.left, sh = sr.bottom - sr.top;
    const int32_t dw = dr.right - dr.left, dh = dr.bottom - dr.top;
    // Nearest texel for every filter: the reference shows placement, not blur.
    for (int32_t y = 0; y < dh; ++y) {
        const int32_t sy = sr.top + int32_t((int64_t(y) * sh) / dh);
        for (int32_t x = 0; x < dw; ++x) {
            const int32_t sx = sr.left + int32_t((int64_t(x) * sw) / dw);
            std::memcpy(out.bytes.data() + size_t(dr.top + y) * out.pitch + size_t(dr.left + x) * bytes,
                        in.bytes.data() + size_t(sy) * in.pitch + size_t(sx) * bytes, bytes);
        }
    }
    mpState->record("StretchRect " + src->name() + " " + dst->name() + " " + std::to_string(uint32_t(filter)));
    return Result::Ok;
}

Result ReferenceDevice::getRenderTargetData(Surface* renderTarget, Surface* destination)
{
    if (!renderTarget || !destination)
        return Result::InvalidCall;
    std::lock_guard guard(mpState->lock);
    auto* src = static_cast<State::RefSurface*>(renderTarget);
    auto* dst = static_cast<State::RefSurface*>(destination);
    const SurfaceDesc& sd = src->desc();
    const SurfaceDesc& dd = dst->desc();
    if (!(sd.usage & USAGE_RENDERTARGET) || sd.multisample > 1 || dd.pool != Pool::SystemMemory ||
        sd.width != dd.width || sd.height != dd.height || sd.format != dd.format)
        return Result::InvalidCall;
    TexelImage& in = src->image();
    TexelImage& out = dst->image();
    if (out.locked)
        return Result::InvalidCall;
    const uint32_t row = packedRowBytes(sd.format, sd.width);
    for (uint32_t y = 0; y < in.rows; ++y)
        std::memcpy(out.bytes.data() + size_t(y) * out.pitch, in.bytes.data() + size_t(y) * in.pitch, row);
    mpState->record("GetRenderTargetData " + src->name() + " " + dst->name());
    return Result::Ok;
}

std::unique_ptr<Device> createReferenceDevice(const PresentParameters& parameters)
{
    return std::make_unique<ReferenceDevice>(ReferenceConfig(), parameters);
}

} // namespace platform::gfx
