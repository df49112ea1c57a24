#pragma once
#include <memory>
#include <string>

#include "platform/gfx/device.h"
#include "platform/gfx/gl_context.h"

namespace platform::gfx {

// The OpenGL back end: draws on the GPU through an OpenGL 3.3 context,
// with shader byte code translated to GLSL by MojoShader. Every surface is
// kept top row first (the vertex programs turn the picture over), so
// viewports, scissors, locks and read-back use the graphics library's
// coordinates as they are; present turns the back buffer over into the
// window. Lockable texels live in CPU memory as on the reference device and
// go to the GPU at unlock. All calls are safe from any thread: the device's
// lock is held and its context bound for the length of each call.
class GlDevice final : public Device {
public:
    GlDevice(std::unique_ptr<GlContext> context, const PresentParameters& parameters);
    ~GlDevice() override;
    // False when the context lacks what the device needs (set up in the
    // constructor); the reason is in getError().
    bool isReady() const;
    const std::string& getError() const;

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
    std::unique_ptr<State> mpState;
};

// The OpenGL device on a context of its own: the window's (parameters.window,
// an SDL window id) when there is one, else a headless EGL context. Null with
// the reason in error when no context or device can be made.
std::unique_ptr<Device> createGlDevice(const PresentParameters& parameters, std::string& error);

} // namespace platform::gfx
