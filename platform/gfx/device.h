#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

// The graphics device seam: the renderer creates its textures, surfaces,
// buffers, declarations, shaders and queries here and records its state
// changes and draws here. Numbers of the enumerations are the ones the
// renderer packs into its device records, so they are kept as they are.
namespace platform::gfx {

// Result of a device call. Ok and NotReady are successes.
enum class Result : uint32_t {
    Ok = 0,
    NotReady = 1, // a query's data is not there yet
    OutOfMemory = 2,
    OutOfVideoMemory = 3,
    InvalidCall = 4,
    DeviceLost = 5,
    DeviceNotReset = 6,
    NotAvailable = 7,
    DriverInternalError = 8,
    WasStillDrawing = 9,
};

// The result's own name ("GFX_OK", "GFX_INVALIDCALL", ...).
const char* resultName(Result result);
inline bool failed(Result result)
{
    return result != Result::Ok && result != Result::NotReady;
}

constexpr uint32_t fourCC(char a, char b, char c, char d)
{
    return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 | uint32_t(uint8_t(d)) << 24;
}

// Texel and index formats.
enum class Format : uint32_t {
    Unknown = 0,
    A8R8G8B8 = 21,
    X8R8G8B8 = 22,
    R5G6B5 = 23,
    A1R5G5B5 = 25,
    A4R4G4B4 = 26,
    A8 = 28,
    A2B10G10R10 = 31,
    A8B8G8R8 = 32,
    G16R16 = 34,
    A16B16G16R16 = 36,
    L8 = 50,
    V16U16 = 64,
    Q8W8V8U8 = 63,
    D24S8 = 75,
    L16 = 81,
    Index16 = 101,
    Q16W16V16U16 = 110,
    R16F = 111,
    G16R16F = 112,
    A16B16G16R16F = 113,
    R32F = 114,
    G32R32F = 115,
    A32B32G32R32F = 116,
    DXT1 = fourCC('D', 'X', 'T', '1'),
    DXT3 = fourCC('D', 'X', 'T', '3'),
    DXT5 = fourCC('D', 'X', 'T', '5'),
};

// Bytes of one texel, or of one 4x4 block for the block formats; 0 for
// formats the device does not store.
struct FormatInfo {
    uint32_t bytes = 0;
    bool block = false;
    bool depth = false;
};
FormatInfo formatInfo(Format format);
// Bytes of one row of texels (of blocks for block formats) and the number
// of such rows, packed without padding.
uint32_t packedRowBytes(Format format, uint32_t width);
uint32_t rowCount(Format format, uint32_t height);

enum class Pool : uint32_t { Default = 0, Managed = 1, SystemMemory = 2 };

enum Usage : uint32_t {
    USAGE_RENDERTARGET = 0x1,
    USAGE_DEPTHSTENCIL = 0x2,
    USAGE_WRITEONLY = 0x8,
    USAGE_DYNAMIC = 0x200,
};

enum LockFlag : uint32_t {
    LOCK_READONLY = 0x10,
    LOCK_NOSYSLOCK = 0x800,
    LOCK_NOOVERWRITE = 0x1000,
    LOCK_DISCARD = 0x2000,
};

enum class ResourceType : uint32_t {
    Surface = 1,
    Volume = 2,
    Texture = 3,
    VolumeTexture = 4,
    CubeTexture = 5,
    VertexBuffer = 6,
    IndexBuffer = 7,
};

// Samples per pixel; 0 and 1 are none.
using MultisampleType = uint32_t;

enum class QueryType : uint32_t { Event = 8, Occlusion = 9 };
enum IssueFlag : uint32_t { ISSUE_END = 1, ISSUE_BEGIN = 2 };
enum GetDataFlag : uint32_t { GETDATA_FLUSH = 1 };

enum ClearFlag : uint32_t { CLEAR_TARGET = 1, CLEAR_ZBUFFER = 2, CLEAR_STENCIL = 4 };

enum class SwapEffect : uint32_t { Discard = 1, Flip = 2, Copy = 3 };
enum PresentInterval : uint32_t { PRESENT_INTERVAL_DEFAULT = 0, PRESENT_INTERVAL_IMMEDIATE = 0x80000000 };

enum class PrimitiveType : uint32_t {
    PointList = 1,
    LineList = 2,
    LineStrip = 3,
    TriangleList = 4,
    TriangleStrip = 5,
    TriangleFan = 6,
};

enum class TextureFilter : uint32_t { None = 0, Point = 1, Linear = 2, Anisotropic = 3 };

// Render states the renderer sets.
enum class RenderState : uint32_t {
    ZEnable = 7,
    FillMode = 8,
    ZWriteEnable = 14,
    AlphaTestEnable = 15,
    SrcBlend = 19,
    DestBlend = 20,
    CullMode = 22,
    ZFunc = 23,
    AlphaRef = 24,
    AlphaFunc = 25,
    AlphaBlendEnable = 27,
    StencilEnable = 52,
    StencilFail = 53,
    StencilZFail = 54,
    StencilPass = 55,
    StencilFunc = 56,
    StencilRef = 57,
    StencilMask = 58,
    StencilWriteMask = 59,
    Clipping = 136,
    MultisampleAntialias = 161,
    ColorWriteEnable = 168,
    BlendOp = 171,
    ScissorTestEnable = 174,
    SlopeScaleDepthBias = 175,
    AntialiasedLineEnable = 176,
    TwoSidedStencilMode = 185,
    CcwStencilFail = 186,
    CcwStencilZFail = 187,
    CcwStencilPass = 188,
    CcwStencilFunc = 189,
    ColorWriteEnable1 = 190,
    ColorWriteEnable2 = 191,
    ColorWriteEnable3 = 192,
    BlendFactor = 193,
    SrgbWriteEnable = 194,
    DepthBias = 195,
    SeparateAlphaBlendEnable = 206,
    SrcBlendAlpha = 207,
    DestBlendAlpha = 208,
    BlendOpAlpha = 209,
};
constexpr uint32_t kRenderStateCount = 210;

enum class SamplerState : uint32_t {
    AddressU = 1,
    AddressV = 2,
    AddressW = 3,
    BorderColor = 4,
    MagFilter = 5,
    MinFilter = 6,
    MipFilter = 7,
    MipMapLodBias = 8,
    MaxMipLevel = 9,
    MaxAnisotropy = 10,
    SrgbTexture = 11,
};
constexpr uint32_t kSamplerStateCount = 14;
constexpr uint32_t kSamplerCount = 16;
// Samplers past the pixel stage's: the displacement map and the vertex
// stage's four.
constexpr uint32_t kDisplacementSampler = 256;
constexpr uint32_t kVertexSampler0 = 257;
constexpr uint32_t kVertexSamplerCount = 4;
constexpr uint32_t kRenderTargetCount = 4;
constexpr uint32_t kStreamCount = 16;
constexpr uint32_t kConstantRegisters = 256;

// Vertex element types and usages of a vertex declaration.
enum class DeclType : uint8_t {
    Float1 = 0,
    Float2 = 1,
    Float3 = 2,
    Float4 = 3,
    Color = 4,
    UByte4 = 5,
    Short2 = 6,
    Short4 = 7,
    UByte4N = 8,
    Short2N = 9,
    Short4N = 10,
    UShort2N = 11,
    UShort4N = 12,
    UDec3 = 13,
    Dec3N = 14,
    Float16_2 = 15,
    Float16_4 = 16,
    Unused = 17,
};
enum class DeclUsage : uint8_t {
    Position = 0,
    BlendWeight = 1,
    BlendIndices = 2,
    Normal = 3,
    PSize = 4,
    TexCoord = 5,
    Tangent = 6,
    Binormal = 7,
    TessFactor = 8,
    PositionT = 9,
    Color = 10,
    Fog = 11,
    Depth = 12,
    Sample = 13,
};

struct VertexElement {
    uint16_t stream = 0;
    uint16_t offset = 0;
    DeclType type = DeclType::Float1;
    uint8_t method = 0;
    DeclUsage usage = DeclUsage::Position;
    uint8_t usageIndex = 0;

    bool operator==(const VertexElement&) const = default;
};
// The record that ends a declaration.
constexpr VertexElement kDeclEnd{0xFF, 0, DeclType::Unused, 0, DeclUsage::Position, 0};
// Elements of one declaration, the end record not counted.
constexpr uint32_t kMaxDeclElements = 16;

// Stream frequency words (instancing).
enum StreamSourceFlag : uint32_t { STREAMSOURCE_INDEXEDDATA = 0x40000000, STREAMSOURCE_INSTANCEDATA = 0x80000000 };

struct Rect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};

struct Viewport {
    uint32_t x = 0;
    uint32_t y = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    float minZ = 0.0f;
    float maxZ = 1.0f;
};

struct LockedRect {
    int32_t pitch = 0;
    void* bits = nullptr;
};

struct LockedBox {
    int32_t rowPitch = 0;
    int32_t slicePitch = 0;
    void* bits = nullptr;
};

struct SurfaceDesc {
    Format format = Format::Unknown;
    ResourceType type = ResourceType::Surface;
    uint32_t usage = 0;
    Pool pool = Pool::Default;
    MultisampleType multisample = 0;
    uint32_t multisampleQuality = 0;
    uint32_t width = 0;
    uint32_t height = 0;
};

struct DisplayMode {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t refreshRate = 0;
    Format format = Format::Unknown;
};

struct AdapterIdentifier {
    std::string description;
    uint32_t vendorId = 0;
    uint32_t deviceId = 0;
};

// What the device can do. The reference back end takes a table of this
// shape, so tests can describe any machine.
struct Caps {
    uint32_t maxTextureWidth = 4096;
    uint32_t maxTextureHeight = 4096;
    uint32_t maxVolumeExtent = 256;
    // Shader model as major << 8 | minor.
    uint32_t vertexShaderVersion = 0x300;
    uint32_t pixelShaderVersion = 0x300;
    uint32_t maxStreams = kStreamCount;
    bool occlusionQueries = true;
};

struct PresentParameters {
    uint32_t backBufferWidth = 0;
    uint32_t backBufferHeight = 0;
    Format backBufferFormat = Format::Unknown;
    uint32_t backBufferCount = 1;
    MultisampleType multisample = 0;
    uint32_t multisampleQuality = 0;
    SwapEffect swapEffect = SwapEffect::Discard;
    uint64_t window = 0;
    bool windowed = true;
    bool enableAutoDepthStencil = false;
    Format autoDepthStencilFormat = Format::Unknown;
    uint32_t flags = 0;
    uint32_t refreshRate = 0;
    uint32_t presentationInterval = PRESENT_INTERVAL_DEFAULT;
};

struct GammaRamp {
    uint16_t red[256] = {};
    uint16_t green[256] = {};
    uint16_t blue[256] = {};
};

// Shared by every device object: a reference count raised and lowered from
// any thread; the last release deletes the object. Objects must not
// outlive their device.
class Object {
public:
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
    uint32_t addRef() { return mRefs.fetch_add(1, std::memory_order_relaxed) + 1; }
    uint32_t release();
    uint32_t getRefCount() const { return mRefs.load(std::memory_order_acquire); }

protected:
    Object() = default;
    virtual ~Object() = default;

private:
    std::atomic<uint32_t> mRefs{1};
};

class Surface : public Object {
public:
    virtual SurfaceDesc getDesc() const = 0;
    virtual Result lockRect(LockedRect& out, const Rect* rect, uint32_t flags) = 0;
    virtual Result unlockRect() = 0;
};

enum class TextureKind : uint32_t { Plain, Cube, Volume };

// A plain, cube or volume texture. Face is 0 except for cubes (0-5).
class Texture : public Object {
public:
    virtual TextureKind getKind() const = 0;
    virtual uint32_t getLevelCount() const = 0;
    virtual SurfaceDesc getLevelDesc(uint32_t level) const = 0;
    // Depth of a volume level; 1 for the other kinds.
    virtual uint32_t getLevelDepth(uint32_t level) const = 0;
    // A surface of one level (and face) with a reference for the caller;
    // not for volumes.
    virtual Result getSurface(uint32_t face, uint32_t level, Surface** out) = 0;
    virtual Result lockRect(uint32_t face, uint32_t level, LockedRect& out, const Rect* rect, uint32_t flags) = 0;
    virtual Result unlockRect(uint32_t face, uint32_t level) = 0;
    // Volumes only: the whole level.
    virtual Result lockBox(uint32_t level, LockedBox& out, uint32_t flags) = 0;
    virtual Result unlockBox(uint32_t level) = 0;
};

// A vertex buffer or a 16-bit index buffer.
class Buffer : public Object {
public:
    virtual bool isIndexBuffer() const = 0;
    virtual uint32_t getSize() const = 0;
    virtual uint32_t getUsage() const = 0;
    virtual Pool getPool() const = 0;
    // Offset and size 0 lock the whole buffer.
    virtual Result lock(uint32_t offset, uint32_t size, void** out, uint32_t flags) = 0;
    virtual Result unlock() = 0;
};

class VertexDeclaration : public Object {
public:
    // The elements without the end record.
    virtual std::span<const VertexElement> getElements() const = 0;
};

enum class ShaderKind : uint32_t { Vertex, Pixel };

// Compiled shader byte code, kept as it is.
class Shader : public Object {
public:
    virtual ShaderKind getKind() const = 0;
    virtual std::span<const uint8_t> getByteCode() const = 0;
};

class Query : public Object {
public:
    virtual QueryType getType() const = 0;
    virtual uint32_t getDataSize() const = 0;
    virtual Result issue(uint32_t flags) = 0;
    // Ok with the data, NotReady while the device works on it.
    virtual Result getData(void* out, uint32_t size, uint32_t flags) = 0;
};

class SwapChain : public Object {
public:
    virtual PresentParameters getParameters() const = 0;
    virtual Result getBackBuffer(uint32_t index, Surface** out) = 0;
    // A window of 0 presents into the chain's own window.
    virtual Result present(const Rect* source, const Rect* destination, uint64_t window, uint32_t flags) = 0;
};

// Byte code of a shader: a version token (0xFFFE for vertex, 0xFFFF for
// pixel programs, in the upper half; major << 8 | minor in the lower) and
// a last word of 0x0000FFFF, in whole 32-bit words. Ok when the blob has
// that shape and a version not above maxVersion, InvalidCall otherwise.
Result checkShaderByteCode(std::span<const uint8_t> code, ShaderKind kind, uint32_t maxVersion);

// One graphics device with its implicit swap chain. Every call may come
// from any thread.
class Device {
public:
    virtual ~Device() = default;

    // ---- Adapter ----
    virtual AdapterIdentifier getAdapterIdentifier() const = 0;
    virtual Caps getCaps() const = 0;
    virtual Result checkDeviceFormat(uint32_t usage, ResourceType type, Format format) const = 0;
    // The quality levels available for the type, on success.
    virtual Result checkMultisampleType(Format format, MultisampleType type, uint32_t* qualityLevels) const = 0;
    virtual uint32_t getModeCount(Format format) const = 0;
    virtual Result getMode(Format format, uint32_t index, DisplayMode& out) const = 0;

    // ---- Device state ----
    // Ok, DeviceLost while the device cannot be reset, DeviceNotReset when it can.
    virtual Result testCooperativeLevel() = 0;
    virtual Result reset(const PresentParameters& parameters) = 0;
    virtual Result present(const Rect* source, const Rect* destination, uint64_t window) = 0;
    virtual Result createAdditionalSwapChain(const PresentParameters& parameters, SwapChain** out) = 0;
    // The implicit chain's back buffer, with a reference.
    virtual Result getBackBuffer(uint32_t index, Surface** out) = 0;
    virtual void setGammaRamp(const GammaRamp& ramp) = 0;
    virtual GammaRamp getGammaRamp() const = 0;

    // ---- Resources ----
    virtual Result createTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, Format format,
                                 Pool pool, Texture** out) = 0;
    virtual Result createCubeTexture(uint32_t edge, uint32_t levels, uint32_t usage, Format format, Pool pool,
                                     Texture** out) = 0;
    virtual Result createVolumeTexture(uint32_t width, uint32_t height, uint32_t depth, uint32_t levels, uint32_t usage,
                                       Format format, Pool pool, Texture** out) = 0;
    virtual Result createRenderTarget(uint32_t width, uint32_t height, Format format, MultisampleType multisample,
                                      uint32_t quality, bool lockable, Surface** out) = 0;
    virtual Result createDepthStencilSurface(uint32_t width, uint32_t height, Format format,
                                             MultisampleType multisample, uint32_t quality, bool discard,
                                             Surface** out) = 0;
    virtual Result createVertexBuffer(uint32_t size, uint32_t usage, Pool pool, Buffer** out) = 0;
    // 16-bit indices only: any other format is an invalid call.
    virtual Result createIndexBuffer(uint32_t size, uint32_t usage, Format format, Pool pool, Buffer** out) = 0;
    virtual Result createVertexDeclaration(std::span<const VertexElement> elements, VertexDeclaration** out) = 0;
    virtual Result createVertexShader(std::span<const uint8_t> code, Shader** out) = 0;
    virtual Result createPixelShader(std::span<const uint8_t> code, Shader** out) = 0;
    // A null out only asks whether the type is supported.
    virtual Result createQuery(QueryType type, Query** out) = 0;

    // ---- State ----
    virtual Result setRenderState(RenderState state, uint32_t value) = 0;
    virtual uint32_t getRenderState(RenderState state) const = 0;
    virtual Result setSamplerState(uint32_t sampler, SamplerState state, uint32_t value) = 0;
    virtual Result setTexture(uint32_t sampler, Texture* texture) = 0;
    // Target 0 cannot be null; setting it resets the viewport to its size.
    virtual Result setRenderTarget(uint32_t index, Surface* surface) = 0;
    virtual Result setDepthStencilSurface(Surface* surface) = 0;
    virtual Result setViewport(const Viewport& viewport) = 0;
    virtual Viewport getViewport() const = 0;
    virtual Result setScissorRect(const Rect& rect) = 0;
    virtual Result setVertexShaderConstants(uint32_t start, std::span<const float> values) = 0;
    virtual Result setPixelShaderConstants(uint32_t start, std::span<const float> values) = 0;
    virtual Result setVertexDeclaration(VertexDeclaration* declaration) = 0;
    virtual Result setVertexShader(Shader* shader) = 0;
    virtual Result setPixelShader(Shader* shader) = 0;
    virtual Result setStreamSource(uint32_t stream, Buffer* buffer, uint32_t offset, uint32_t stride) = 0;
    virtual Result setStreamSourceFreq(uint32_t stream, uint32_t setting) = 0;
    virtual Result setIndices(Buffer* buffer) = 0;

    // ---- Work ----
    virtual Result beginScene() = 0;
    virtual Result endScene() = 0;
    virtual Result drawPrimitive(PrimitiveType type, uint32_t startVertex, uint32_t primitiveCount) = 0;
    virtual Result drawIndexedPrimitive(PrimitiveType type, int32_t baseVertex, uint32_t minIndex, uint32_t vertexCount,
                                        uint32_t startIndex, uint32_t primitiveCount) = 0;
    // Rectangles (none: the whole viewport) clipped to the viewport.
    virtual Result clear(std::span<const Rect> rects, uint32_t flags, uint32_t color, float z, uint32_t stencil) = 0;
    virtual Result stretchRect(Surface* source, const Rect* sourceRect, Surface* destination,
                               const Rect* destinationRect, TextureFilter filter) = 0;
    // Copies a render target into a system-memory surface of its size and format.
    virtual Result getRenderTargetData(Surface* renderTarget, Surface* destination) = 0;
};

// The device back ends; Reference keeps everything in CPU memory, OpenGL
// draws on the GPU (in the parameters' window, else without a display).
enum class DeviceBackend : uint32_t { Reference, OpenGL };

// The one place that picks the back end; null when the device cannot be made.
std::unique_ptr<Device> createDevice(DeviceBackend backend, const PresentParameters& parameters);

} // namespace platform::gfx
