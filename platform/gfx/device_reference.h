#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/device.h"

namespace platform::gfx {

// What the reference device claims to be: its identity, limits and the
// formats and sample counts it accepts. The default describes a plain
// shader-model-3 card.
struct ReferenceConfig {
    AdapterIdentifier identifier{"Reference device", 0x10DE, 1};
    Caps caps;
    std::vector<Format> textureFormats;
    std::vector<Format> renderTargetFormats;
    std::vector<Format> depthFormats;
    // Per format: bit n set when n samples (2-16) are accepted.
    std::map<Format, uint32_t> multisampleTypes;
    uint32_t multisampleQualityLevels = 1;
    std::vector<DisplayMode> modes;

    ReferenceConfig();
};

// A scripted answer of one occlusion query: the number of getData polls
// that answer NotReady before the count is there.
struct QueryScript {
    uint32_t pendingPolls = 0;
    uint32_t pixels = 0;
};

// The CPU back end. Resources live in CPU memory with padded pitches, mip
// chains and the lock rules of a real device; clears, copies, stretches
// and read-back work on the texels; draws are checked and recorded but not
// rasterised. Every state change and draw is appended to a command stream
// whose text form tests compare. Tests can make creations fail, lose the
// device and script query answers. All calls are safe from any thread.
class ReferenceDevice final : public Device {
public:
    ReferenceDevice(const ReferenceConfig& config, const PresentParameters& parameters);
    ~ReferenceDevice() override;

    // ---- Test controls ----
    // The n-th creation call from now (1 = the next) answers result.
    void failCreation(uint32_t n, Result result);
    // From now on testCooperativeLevel answers DeviceLost for lostPolls
    // calls, then DeviceNotReset until reset succeeds; present answers
    // DeviceLost meanwhile.
    void loseDevice(uint32_t lostPolls);
    // Answers handed out to the next occlusion queries ended, in order;
    // without a script a query is ready at once with 0 pixels.
    void scriptQueries(const std::vector<QueryScript>& script);
    // Runs inside every swap-chain present, outside the device's lock:
    // tests hold a present open with it. Null removes it.
    void setPresentHook(std::function<void()> hook);
    std::vector<std::string> getCommands() const;
    void clearCommands();
    // Objects of the default pool the program still holds.
    uint32_t getDefaultPoolCount() const;
    uint32_t getLiveObjectCount() const;
    uint32_t getResetCount() const;

    // ---- Device ----
    AdapterIdentifier getAdapterIdentifier() const override;
    Caps getCaps() const override;
    Result checkDeviceFormat(uint32_t usage, ResourceType type, Format format) const override;
    Result checkMultisampleType(Format format, MultisampleType type, uint32_t* qualityLevels) const override;
    uint32_t getModeCount(Format format) const override;
    Result getMode(Format format, uint32_t index, DisplayMode& out) const override;

    Result testCooperativeLevel() override;
    Result reset(const PresentParameters& parameters) override;
    Result present(const Rect* source, const Rect* destination, uint64_t window) override;
    Result createAdditionalSwapChain(const PresentParameters& parameters, SwapChain** out) override;
    Result getBackBuffer(uint32_t index, Surface** out) override;
    void setGammaRamp(const GammaRamp& ramp) override;
    GammaRamp getGammaRamp() const override;

    Result createTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, Format format, Pool pool,
                         Texture** out) override;
    Result createCubeTexture(uint32_t edge, uint32_t levels, uint32_t usage, Format format, Pool pool,
                             Texture** out) override;
    Result createVolumeTexture(uint32_t width, uint32_t height, uint32_t depth, uint32_t levels, uint32_t usage,
                               Format format, Pool pool, Texture** out) override;
    Result createRenderTarget(uint32_t width, uint32_t height, Format format, MultisampleType multisample,
                              uint32_t quality, bool lockable, Surface** out) override;
    Result createDepthStencilSurface(uint32_t width, uint32_t height, Format format, MultisampleType multisample,
                                     uint32_t quality, bool discard, Surface** out) override;
    Result createVertexBuffer(uint32_t size, uint32_t usage, Pool pool, Buffer** out) override;
    Result createIndexBuffer(uint32_t size, uint32_t usage, Format format, Pool pool, Buffer** out) override;
    Result createVertexDeclaration(std::span<const VertexElement> elements, VertexDeclaration** out) override;
    Result createVertexShader(std::span<const uint8_t> code, Shader** out) override;
    Result createPixelShader(std::span<const uint8_t> code, Shader** out) override;
    Result createQuery(QueryType type, Query** out) override;

    Result setRenderState(RenderState state, uint32_t value) override;
    uint32_t getRenderState(RenderState state) const override;
    Result setSamplerState(uint32_t sampler, SamplerState state, uint32_t value) override;
    Result setTexture(uint32_t sampler, Texture* texture) override;
    Result setRenderTarget(uint32_t index, Surface* surface) override;
    Result setDepthStencilSurface(Surface* surface) override;
    Result setViewport(const Viewport& viewport) override;
    Viewport getViewport() const override;
    Result setScissorRect(const Rect& rect) override;
    Result setVertexShaderConstants(uint32_t start, std::span<const float> values) override;
    Result setPixelShaderConstants(uint32_t start, std::span<const float> values) override;
    Result setVertexDeclaration(VertexDeclaration* declaration) override;
    Result setVertexShader(Shader* shader) override;
    Result setPixelShader(Shader* shader) override;
    Result setStreamSource(uint32_t stream, Buffer* buffer, uint32_t offset, uint32_t stride) override;
    Result setStreamSourceFreq(uint32_t stream, uint32_t setting) override;
    Result setIndices(Buffer* buffer) override;

    Result beginScene() override;
    Result endScene() override;
    Result drawPrimitive(PrimitiveType type, uint32_t startVertex, uint32_t primitiveCount) override;
    Result drawIndexedPrimitive(PrimitiveType type, int32_t baseVertex, uint32_t minIndex, uint32_t vertexCount,
                                uint32_t startIndex, uint32_t primitiveCount) override;
    Result clear(std::span<const Rect> rects, uint32_t flags, uint32_t color, float z, uint32_t stencil) override;
    Result stretchRect(Surface* source, const Rect* sourceRect, Surface* destination, const Rect* destinationRect,
                       TextureFilter filter) override;
    Result getRenderTargetData(Surface* renderTarget, Surface* destination) override;

    struct State;

private:
    Result createTextureOf(TextureKind kind, uint32_t width, uint32_t height, uint32_t depth, uint32_t levels,
                           uint32_t usage, Format format, Pool pool, Texture** out);
    Result createSurfaceOf(uint32_t usage, uint32_t width, uint32_t height, Format format, MultisampleType multisample,
                           uint32_t quality, bool lockable, Surface** out);
    Result createBufferOf(bool index, uint32_t size, uint32_t usage, Pool pool, Buffer** out);
    Result createShaderOf(ShaderKind kind, std::span<const uint8_t> code, Shader** out);

    std::unique_ptr<State> mpState;
};

// The reference device with its default configuration.
std::unique_ptr<Device> createReferenceDevice(const PresentParameters& parameters);

} // namespace platform::gfx
