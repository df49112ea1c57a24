#include "platform/gfx/device_gl.h"

#include <SDL.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>

#include "platform/gfx/back_buffers.h"
#include "platform/gfx/buffer_bytes.h"
#include "platform/gfx/device_rules.h"
#include "platform/gfx/shader_glsl.h"
#include "platform/gfx/texel_image.h"
#include "platform/gfx/texel_levels.h"

namespace platform::gfx {

namespace {

// How a format's texels are stored on the GPU and laid out in memory.
struct GlFormat {
    GLenum internal = 0;
    GLenum format = 0;
    GLenum type = 0;
    GLint swizzle[4] = {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA};
    bool compressed = false;
};

bool glFormatOf(Format format, GlFormat& out)
{
    const GLint rgba[4] = {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA};
    auto set = [&](GLenum internal, GLenum layout, GLenum type, const GLint* swizzle = nullptr) {
        out.internal = internal;
        out.format = layout;
        out.type = type;
        std::memcpy(out.swizzle, swizzle ? swizzle : rgba, sizeof(out.swizzle));
        out.compressed = layout == 0;
        return true;
    };
    static const GLint opaque[4] = {GL_RED, GL_GREEN, GL_BLUE, GL_ONE};
    static const GLint alphaOnly[4] = {GL_ZERO, GL_ZERO, GL_ZERO, GL_RED};
    static const GLint luminance[4] = {GL_RED, GL_RED, GL_RED, GL_ONE};
    static const GLint redOnly[4] = {GL_RED, GL_ONE, GL_ONE, GL_ONE};
    static const GLint redGreen[4] = {GL_RED, GL_GREEN, GL_ONE, GL_ONE};
    // 8-bit colour is stored as sRGB so that reads and writes can convert
    // on request; both conversions are off unless a state asks for them.
    switch (format) {
        case Format::A8R8G8B8:
            return set(GL_SRGB8_ALPHA8, GL_BGRA, GL_UNSIGNED_BYTE);
        case Format::X8R8G8B8:
            return set(GL_SRGB8_ALPHA8, GL_BGRA, GL_UNSIGNED_BYTE, opaque);
        case Format::A8B8G8R8:
            return set(GL_SRGB8_ALPHA8, GL_RGBA, GL_UNSIGNED_BYTE);
        case Format::R5G6B5:
            return set(GL_RGB8, GL_RGB, GL_UNSIGNED_SHORT_5_6_5);
        case Format::A1R5G5B5:
            return set(GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV);
        case Format::A4R4G4B4:
            return set(GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV);
        case Format::A8:
            return set(GL_R8, GL_RED, GL_UNSIGNED_BYTE, alphaOnly);
        case Format::L8:
            return set(GL_R8, GL_RED, GL_UNSIGNED_BYTE, luminance);
        case Format::L16:
            return set(GL_R16, GL_RED, GL_UNSIGNED_SHORT, luminance);
        case Format::A2B10G10R10:
            return set(GL_RGB10_A2, GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV);
        case Format::G16R16:
            return set(GL_RG16, GL_RG, GL_UNSIGNED_SHORT, redGreen);
        case Format::A16B16G16R16:
            return set(GL_RGBA16, GL_RGBA, GL_UNSIGNED_SHORT);
        case Format::V16U16:
            return set(GL_RG16_SNORM, GL_RG, GL_SHORT, redGreen);
        case Format::Q8W8V8U8:
            return set(GL_RGBA8_SNORM, GL_RGBA, GL_BYTE);
        case Format::Q16W16V16U16:
            return set(GL_RGBA16_SNORM, GL_RGBA, GL_SHORT);
        case Format::R16F:
            return set(GL_R16F, GL_RED, GL_HALF_FLOAT, redOnly);
        case Format::G16R16F:
            return set(GL_RG16F, GL_RG, GL_HALF_FLOAT, redGreen);
        case Format::A16B16G16R16F:
            return set(GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT);
        case Format::R32F:
            return set(GL_R32F, GL_RED, GL_FLOAT, redOnly);
        case Format::G32R32F:
            return set(GL_RG32F, GL_RG, GL_FLOAT, redGreen);
        case Format::A32B32G32R32F:
            return set(GL_RGBA32F, GL_RGBA, GL_FLOAT);
        case Format::DXT1:
            return set(GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT1_EXT, 0, 0);
        case Format::DXT3:
            return set(GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT3_EXT, 0, 0);
        case Format::DXT5:
            return set(GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT5_EXT, 0, 0);
        case Format::D24S8:
            return set(GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8);
        case Format::Unknown:
        case Format::Index16:
            break;
    }
    return false;
}

bool isColorTarget(Format format)
{
    switch (format) {
        case Format::A8R8G8B8:
        case Format::X8R8G8B8:
        case Format::A8B8G8R8:
        case Format::A2B10G10R10:
        case Format::G16R16:
        case Format::A16B16G16R16:
        case Format::R16F:
        case Format::G16R16F:
        case Format::A16B16G16R16F:
        case Format::R32F:
        case Format::G32R32F:
        case Format::A32B32G32R32F:
            return true;
        default:
            return false;
    }
}

float unpackFloat(uint32_t bits)
{
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
}

void argbToFloats(uint32_t argb, float* rgba)
{
    rgba[0] = float((argb >> 16) & 0xFF) / 255.0f;
    rgba[1] = float((argb >> 8) & 0xFF) / 255.0f;
    rgba[2] = float(argb & 0xFF) / 255.0f;
    rgba[3] = float(argb >> 24) / 255.0f;
}

GLenum compareOf(uint32_t value)
{
    static const GLenum table[] = {GL_ALWAYS,  GL_NEVER,    GL_LESS,   GL_EQUAL, GL_LEQUAL,
                                   GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
    return value < 9 ? table[value] : GL_ALWAYS;
}

GLenum stencilOpOf(uint32_t value)
{
    static const GLenum table[] = {GL_KEEP, GL_KEEP,   GL_ZERO,      GL_REPLACE,  GL_INCR,
                                   GL_DECR, GL_INVERT, GL_INCR_WRAP, GL_DECR_WRAP};
    return value < 9 ? table[value] : GL_KEEP;
}

GLenum blendOf(uint32_t value)
{
    switch (value) {
        case 1:
            return GL_ZERO;
        case 3:
            return GL_SRC_COLOR;
        case 4:
            return GL_ONE_MINUS_SRC_COLOR;
        case 5:
            return GL_SRC_ALPHA;
        case 6:
            return GL_ONE_MINUS_SRC_ALPHA;
        case 7:
            return GL_DST_ALPHA;
        case 8:
            return GL_ONE_MINUS_DST_ALPHA;
        case 9:
            return GL_DST_COLOR;
        case 10:
            return GL_ONE_MINUS_DST_COLOR;
        case 11:
            return GL_SRC_ALPHA_SATURATE;
        case 14:
            return GL_CONSTANT_COLOR;
        case 15:
            return GL_ONE_MINUS_CONSTANT_COLOR;
        default:
            return GL_ONE;
    }
}

GLenum blendOpOf(uint32_t value)
{
    static const GLenum table[] = {GL_FUNC_ADD, GL_FUNC_ADD, GL_FUNC_SUBTRACT, GL_FUNC_REVERSE_SUBTRACT,
                                   GL_MIN,      GL_MAX};
    return value < 6 ? table[value] : GL_FUNC_ADD;
}

GLenum addressOf(uint32_t value)
{
    switch (value) {
        case 2:
            return GL_MIRRORED_REPEAT;
        case 3:
            return GL_CLAMP_TO_EDGE;
        case 4:
            return GL_CLAMP_TO_BORDER;
        case 5:
            return GL_MIRROR_CLAMP_TO_EDGE;
        default:
            return GL_REPEAT;
    }
}

GLenum primitiveOf(PrimitiveType type)
{
    switch (type) {
        case PrimitiveType::PointList:
            return GL_POINTS;
        case PrimitiveType::LineList:
            return GL_LINES;
        case PrimitiveType::LineStrip:
            return GL_LINE_STRIP;
        case PrimitiveType::TriangleList:
            return GL_TRIANGLES;
        case PrimitiveType::TriangleStrip:
            return GL_TRIANGLE_STRIP;
        case PrimitiveType::TriangleFan:
            return GL_TRIANGLE_FAN;
    }
    return GL_TRIANGLES;
}

// Components, type and normalisation of a declaration type.
struct AttributeLayout {
    GLint size;
    GLenum type;
    GLboolean normalized;
};

AttributeLayout attributeLayoutOf(DeclType type)
{
    switch (type) {
        case DeclType::Float1:
            return {1, GL_FLOAT, GL_FALSE};
        case DeclType::Float2:
            return {2, GL_FLOAT, GL_FALSE};
        case DeclType::Float3:
            return {3, GL_FLOAT, GL_FALSE};
        case DeclType::Float4:
            return {4, GL_FLOAT, GL_FALSE};
        case DeclType::Color:
            return {GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE};
        case DeclType::UByte4:
            return {4, GL_UNSIGNED_BYTE, GL_FALSE};
        case DeclType::Short2:
            return {2, GL_SHORT, GL_FALSE};
        case DeclType::Short4:
            return {4, GL_SHORT, GL_FALSE};
        case DeclType::UByte4N:
            return {4, GL_UNSIGNED_BYTE, GL_TRUE};
        case DeclType::Short2N:
            return {2, GL_SHORT, GL_TRUE};
        case DeclType::Short4N:
            return {4, GL_SHORT, GL_TRUE};
        case DeclType::UShort2N:
            return {2, GL_UNSIGNED_SHORT, GL_TRUE};
        case DeclType::UShort4N:
            return {4, GL_UNSIGNED_SHORT, GL_TRUE};
        case DeclType::UDec3:
            return {4, GL_UNSIGNED_INT_2_10_10_10_REV, GL_FALSE};
        case DeclType::Dec3N:
            return {4, GL_INT_2_10_10_10_REV, GL_TRUE};
        case DeclType::Float16_2:
            return {2, GL_HALF_FLOAT, GL_FALSE};
        case DeclType::Float16_4:
            return {4, GL_HALF_FLOAT, GL_FALSE};
        case DeclType::Unused:
            break;
    }
    return {4, GL_FLOAT, GL_FALSE};
}

} // namespace

// ---- State ----

struct GlProgram {
    GLuint name = 0;
    GLint vertexArray = -1;
    GLint pixelArray = -1;
    GLint fixup = -1;
};

struct GlDevice::State {
    std::unique_ptr<GlContext> context;
    std::string error;
    bool ready = false;
    PresentParameters parameters;
    // One lock for the device, its context and every object's texels.
    mutable std::recursive_mutex lock;
    // Calls in progress on the locking thread: the context is bound while
    // this is above 0.
    uint32_t depth = 0;
    bool srgbDecode = false;
    bool s3tc = false;
    Caps caps;
    AdapterIdentifier identifier;
    uint32_t defaultPool = 0;
    uint64_t serial = 0;
    GammaRamp gamma;
    bool inScene = false;

    class GlSurface;
    class GlTexture;
    class GlBuffer;
    class GlDeclaration;
    class GlShader;
    class GlQuery;
    class GlChain;

    // Bindings; no reference is held, an object's end unbinds it.
    uint32_t renderStates[kRenderStateCount] = {};
    uint32_t samplerStates[kSamplerCount][kSamplerStateCount] = {};
    GlTexture* textures[kSamplerCount] = {};
    GlSurface* targets[kRenderTargetCount] = {};
    GlSurface* depthSurface = nullptr;
    GlDeclaration* declaration = nullptr;
    GlShader* vertexShader = nullptr;
    GlShader* pixelShader = nullptr;
    GlBuffer* streams[kStreamCount] = {};
    uint32_t streamOffsets[kStreamCount] = {};
    uint32_t streamStrides[kStreamCount] = {};
    uint32_t streamFrequencies[kStreamCount] = {};
    GlBuffer* indices = nullptr;
    Viewport viewport;
    Rect scissor;
    float vertexConstants[kConstantRegisters * 4] = {};
    float pixelConstants[kConstantRegisters * 4] = {};

    GlChain* implicitChain = nullptr;
    GlSurface* autoDepth = nullptr;

    GLuint vertexArray = 0;
    GLuint drawFramebuffer = 0;
    GLuint readFramebuffer = 0;
    GLuint samplers[kSamplerCount] = {};
    // Linked programs by the serials of their vertex and pixel shaders.
    std::map<std::pair<uint64_t, uint64_t>, GlProgram> programs;

    void unbind(Object* object);
    void dropPrograms(uint64_t shaderSerial);
    void setDefaultStates();
    void createImplicit();
    void destroyImplicit();
    bool bindTargets();
    void applyStates();
    GlProgram* useProgram();
    void bindTextures();
    bool bindVertexInputs(int32_t baseVertex, uint32_t& instances);
};

namespace {
using State = GlDevice::State;

// Holds the device's lock and its context bound for one call.
class Bound {
public:
    explicit Bound(State& state) : mGuard(state.lock), mState(state)
    {
        if (mState.depth++ == 0)
            mOk = mState.context->bind();
        else
            mOk = true;
    }
    ~Bound()
    {
        if (--mState.depth == 0)
            mState.context->unbind();
    }
    bool ok() const { return mOk; }

private:
    std::unique_lock<std::recursive_mutex> mGuard;
    State& mState;
    bool mOk = false;
};

// Bookkeeping every OpenGL object shares: whether it counts against a reset.
class Tracked {
public:
    Tracked(State* state, bool defaultPool) : mpState(state), mbDefaultPool(defaultPool)
    {
        std::lock_guard guard(state->lock);
        if (defaultPool)
            ++state->defaultPool;
    }
    virtual ~Tracked() = default;
    void untrack(Object* self)
    {
        std::lock_guard guard(mpState->lock);
        if (mbDefaultPool)
            --mpState->defaultPool;
        mpState->unbind(self);
    }

protected:
    State* mpState;
    bool mbDefaultPool;
};

// Rows of an image packed without padding, for the GPU.
std::vector<uint8_t> packedRows(const TexelImage& image, uint32_t slice)
{
    const uint32_t row = packedRowBytes(image.format, image.width);
    std::vector<uint8_t> packed(size_t(row) * image.rows);
    const uint8_t* base = image.bytes.data() + size_t(slice) * image.slicePitch();
    for (uint32_t y = 0; y < image.rows; ++y)
        std::memcpy(packed.data() + size_t(y) * row, base + size_t(y) * image.pitch, row);
    return packed;
}

void unpackRows(const std::vector<uint8_t>& packed, TexelImage& image, uint32_t slice)
{
    const uint32_t row = packedRowBytes(image.format, image.width);
    uint8_t* base = image.bytes.data() + size_t(slice) * image.slicePitch();
    for (uint32_t y = 0; y < image.rows; ++y)
        std::memcpy(base + size_t(y) * image.pitch, packed.data() + size_t(y) * row, row);
}

} // namespace

// ---- Objects ----

class State::GlTexture final : public Texture, public Tracked {
public:
    GlTexture(State* state, TextureKind kind, uint32_t width, uint32_t height, uint32_t depth, uint32_t levels,
              uint32_t usage, Format format, Pool pool)
        : Tracked(state, pool == Pool::Default), mTexels(kind, width, height, depth, levels, usage, format, pool)
    {
        // System-memory textures stay on the CPU side.
        if (pool == Pool::SystemMemory)
            return;
        GlFormat gl;
        glFormatOf(format, gl);
        glGenTextures(1, &mName);
        glBindTexture(target(), mName);
        glTexParameteri(target(), GL_TEXTURE_MAX_LEVEL, GLint(levels - 1));
        glTexParameteriv(target(), GL_TEXTURE_SWIZZLE_RGBA, gl.swizzle);
        for (uint32_t face = 0; face < mTexels.faceCount(); ++face)
            for (uint32_t level = 0; level < levels; ++level)
                upload(face, level);
    }
    ~GlTexture() override
    {
        untrack(this);
        if (mName) {
            Bound bound(*mpState);
            glDeleteTextures(1, &mName);
        }
    }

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
        Bound bound(*mpState);
        TexelImage* image = mTexels.rectImage(face, level);
        return image ? finishLock(*image, face, level) : Result::InvalidCall;
    }
    Result lockBox(uint32_t level, LockedBox& out, uint32_t flags) override
    {
        std::lock_guard guard(mpState->lock);
        return mTexels.lockBox(level, out, flags);
    }
    Result unlockBox(uint32_t level) override
    {
        Bound bound(*mpState);
        TexelImage* image = mTexels.boxImage(level);
        return image ? finishLock(*image, 0, level) : Result::InvalidCall;
    }

    TexelLevels& texels() { return mTexels; }
    GLenum target() const
    {
        return mTexels.kind() == TextureKind::Cube     ? GL_TEXTURE_CUBE_MAP
               : mTexels.kind() == TextureKind::Volume ? GL_TEXTURE_3D
                                                       : GL_TEXTURE_2D;
    }
    GLenum faceTarget(uint32_t face) const
    {
        return mTexels.kind() == TextureKind::Cube ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + face : target();
    }
    GLuint name() const { return mName; }
    uint32_t usage() const { return mTexels.usage(); }
    Pool pool() const { return mTexels.pool(); }
    Format format() const { return mTexels.format(); }

    // The texels of one level to the GPU, from the CPU copy.
    void upload(uint32_t face, uint32_t level)
    {
        TexelImage& image = *mTexels.find(face, level);
        GlFormat gl;
        glFormatOf(mTexels.format(), gl);
        glBindTexture(target(), mName);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        std::vector<uint8_t> packed;
        for (uint32_t slice = 0; slice < image.depth; ++slice) {
            std::vector<uint8_t> rows = packedRows(image, slice);
            packed.insert(packed.end(), rows.begin(), rows.end());
        }
        const GLsizei w = GLsizei(image.width), h = GLsizei(image.height), d = GLsizei(image.depth);
        if (gl.compressed)
            glCompressedTexImage2D(faceTarget(face), GLint(level), gl.internal, w, h, 0, GLsizei(packed.size()),
                                   packed.data());
        else if (mTexels.kind() == TextureKind::Volume)
            glTexImage3D(GL_TEXTURE_3D, GLint(level), GLint(gl.internal), w, h, d, 0, gl.format, gl.type,
                         packed.data());
        else
            glTexImage2D(faceTarget(face), GLint(level), GLint(gl.internal), w, h, 0, gl.format, gl.type,
                         packed.data());
    }

private:
    Result finishLock(TexelImage& image, uint32_t face, uint32_t level)
    {
        const bool wrote = image.locked && image.readOnlyCopy.empty();
        const Result result = image.unlock();
        if (result == Result::Ok && wrote && mName)
            upload(face, level);
        return result;
    }

    TexelLevels mTexels;
    GLuint mName = 0;
};

class State::GlSurface final : public Surface, public Tracked {
public:
    // A surface of its own: a render target or back buffer (a texture of
    // one level) or a depth buffer (a renderbuffer).
    GlSurface(State* state, const SurfaceDesc& desc, bool lockable, bool counted)
        : Tracked(state, counted && desc.pool == Pool::Default), mDesc(desc),
          mOwned(std::make_unique<TexelImage>(desc.format, desc.width, desc.height, 1)), mpImage(mOwned.get()),
          mbLockable(lockable)
    {
        GlFormat gl;
        glFormatOf(desc.format, gl);
        if (formatInfo(desc.format).depth) {
            glGenRenderbuffers(1, &mRenderbuffer);
            glBindRenderbuffer(GL_RENDERBUFFER, mRenderbuffer);
            glRenderbufferStorage(GL_RENDERBUFFER, gl.internal, GLsizei(desc.width), GLsizei(desc.height));
            return;
        }
        glGenTextures(1, &mTexture);
        glBindTexture(GL_TEXTURE_2D, mTexture);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, gl.swizzle);
        glTexImage2D(GL_TEXTURE_2D, 0, GLint(gl.internal), GLsizei(desc.width), GLsizei(desc.height), 0, gl.format,
                     gl.type, nullptr);
    }
    // A level of a texture, which it keeps alive.
    GlSurface(State* state, GlTexture* owner, uint32_t face, uint32_t level)
        : Tracked(state, false), mDesc(owner->getLevelDesc(level)), mpImage(owner->texels().find(face, level)),
          mpOwner(owner), mFace(face), mLevel(level)
    {
        owner->addRef();
    }
    ~GlSurface() override
    {
        untrack(this);
        if (mpOwner) {
            mpOwner->release();
            return;
        }
        Bound bound(*mpState);
        if (mTexture)
            glDeleteTextures(1, &mTexture);
        if (mRenderbuffer)
            glDeleteRenderbuffers(1, &mRenderbuffer);
    }

    SurfaceDesc getDesc() const override { return mDesc; }
    Result lockRect(LockedRect& out, const Rect* rect, uint32_t flags) override
    {
        if (mpOwner)
            return mpOwner->lockRect(mFace, mLevel, out, rect, flags);
        out = {};
        Bound bound(*mpState);
        if (!surfaceLockable(mDesc, mbLockable, flags) || mpImage->locked)
            return Result::InvalidCall;
        download(*mpImage);
        return mpImage->lock(rect, flags, out);
    }
    Result unlockRect() override
    {
        if (mpOwner)
            return mpOwner->unlockRect(mFace, mLevel);
        Bound bound(*mpState);
        const bool wrote = mpImage->locked && mpImage->readOnlyCopy.empty();
        const Result result = mpImage->unlock();
        if (result == Result::Ok && wrote && mTexture) {
            GlFormat gl;
            glFormatOf(mDesc.format, gl);
            std::vector<uint8_t> packed = packedRows(*mpImage, 0);
            glBindTexture(GL_TEXTURE_2D, mTexture);
            glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, GLsizei(mDesc.width), GLsizei(mDesc.height), gl.format, gl.type,
                            packed.data());
        }
        return result;
    }

    const SurfaceDesc& desc() const { return mDesc; }
    TexelImage& image() { return *mpImage; }
    // A surface with texels on the GPU (not a system-memory level).
    bool onGpu() const { return mTexture || mRenderbuffer || (mpOwner && mpOwner->name()); }
    void attach(GLenum framebuffer, GLenum attachment) const
    {
        if (mRenderbuffer)
            glFramebufferRenderbuffer(framebuffer, attachment, GL_RENDERBUFFER, mRenderbuffer);
        else if (mpOwner)
            glFramebufferTexture2D(framebuffer, attachment, mpOwner->faceTarget(mFace), mpOwner->name(), GLint(mLevel));
        else
            glFramebufferTexture2D(framebuffer, attachment, GL_TEXTURE_2D, mTexture, 0);
    }
    // The GPU texels into image, rows of its pitch.
    void download(TexelImage& image) const
    {
        GlFormat gl;
        glFormatOf(mDesc.format, gl);
        std::vector<uint8_t> packed(size_t(packedRowBytes(mDesc.format, mDesc.width)) * image.rows);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glPixelStorei(GL_PACK_ROW_LENGTH, 0);
        if (mpOwner) {
            glBindTexture(mpOwner->target(), mpOwner->name());
            glGetTexImage(mpOwner->faceTarget(mFace), GLint(mLevel), gl.format, gl.type, packed.data());
        } else {
            glBindTexture(GL_TEXTURE_2D, mTexture);
            glGetTexImage(GL_TEXTURE_2D, 0, gl.format, gl.type, packed.data());
        }
        unpackRows(packed, image, 0);
    }

private:
    SurfaceDesc mDesc;
    std::unique_ptr<TexelImage> mOwned;
    TexelImage* mpImage = nullptr;
    GlTexture* mpOwner = nullptr;
    uint32_t mFace = 0;
    uint32_t mLevel = 0;
    bool mbLockable = true;
    GLuint mTexture = 0;
    GLuint mRenderbuffer = 0;
};

Result State::GlTexture::getSurface(uint32_t face, uint32_t level, Surface** out)
{
    *out = nullptr;
    if (!mTexels.rectImage(face, level))
        return Result::InvalidCall;
    *out = new GlSurface(mpState, this, face, level);
    return Result::Ok;
}

class State::GlBuffer final : public Buffer, public Tracked {
public:
    GlBuffer(State* state, bool index, uint32_t size, uint32_t usage, Pool pool)
        : Tracked(state, pool == Pool::Default), mbIndex(index), mUsage(usage), mPool(pool), mBytes(size)
    {
        if (pool == Pool::SystemMemory)
            return;
        glGenBuffers(1, &mName);
        glBindBuffer(GL_ARRAY_BUFFER, mName);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(size), mBytes.data(), drawUsage());
    }
    ~GlBuffer() override
    {
        untrack(this);
        if (mName) {
            Bound bound(*mpState);
            glDeleteBuffers(1, &mName);
        }
    }

    bool isIndexBuffer() const override { return mbIndex; }
    uint32_t getSize() const override { return mBytes.size(); }
    uint32_t getUsage() const override { return mUsage; }
    Pool getPool() const override { return mPool; }
    Result lock(uint32_t offset, uint32_t size, void** out, uint32_t flags) override
    {
        std::lock_guard guard(mpState->lock);
        return mBytes.lock(mUsage, offset, size, out, flags);
    }
    // Written bytes go to the GPU: a discard orphans the old store first,
    // a no-overwrite writes through an unsynchronised map, anything else
    // is an ordinary update that waits for draws reading the old bytes.
    Result unlock() override
    {
        Bound bound(*mpState);
        bool wrote = false;
        const Result result = mBytes.unlock(wrote);
        if (result != Result::Ok || !wrote || !mName)
            return result;
        glBindBuffer(GL_ARRAY_BUFFER, mName);
        const uint32_t offset = mBytes.lockOffset(), size = mBytes.lockSize();
        const uint8_t* bytes = mBytes.data() + offset;
        if (mBytes.lockFlags() & LOCK_DISCARD) {
            glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(mBytes.size()), nullptr, drawUsage());
            glBufferSubData(GL_ARRAY_BUFFER, GLintptr(offset), GLsizeiptr(size), bytes);
        } else if (mBytes.lockFlags() & LOCK_NOOVERWRITE) {
            void* mapped = glMapBufferRange(GL_ARRAY_BUFFER, GLintptr(offset), GLsizeiptr(size),
                                            GL_MAP_WRITE_BIT | GL_MAP_UNSYNCHRONIZED_BIT | GL_MAP_INVALIDATE_RANGE_BIT);
            if (!mapped)
                return Result::DriverInternalError;
            std::memcpy(mapped, bytes, size);
            glUnmapBuffer(GL_ARRAY_BUFFER);
        } else {
            glBufferSubData(GL_ARRAY_BUFFER, GLintptr(offset), GLsizeiptr(size), bytes);
        }
        return Result::Ok;
    }

    GLuint name() const { return mName; }

private:
    GLenum drawUsage() const { return (mUsage & USAGE_DYNAMIC) ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW; }

    bool mbIndex;
    uint32_t mUsage;
    Pool mPool;
    BufferBytes mBytes;
    GLuint mName = 0;
};

class State::GlDeclaration final : public VertexDeclaration, public Tracked {
public:
    GlDeclaration(State* state, std::span<const VertexElement> elements)
        : Tracked(state, false), mElements(elements.begin(), elements.end())
    {}
    ~GlDeclaration() override { untrack(this); }
    std::span<const VertexElement> getElements() const override { return mElements; }

private:
    std::vector<VertexElement> mElements;
};

class State::GlShader final : public Shader, public Tracked {
public:
    GlShader(State* state, GlslShader glsl, std::span<const uint8_t> code, GLuint name)
        : Tracked(state, false), mGlsl(std::move(glsl)), mCode(code.begin(), code.end()), mName(name),
          mSerial(++state->serial)
    {}
    ~GlShader() override
    {
        untrack(this);
        Bound bound(*mpState);
        mpState->dropPrograms(mSerial);
        glDeleteShader(mName);
    }
    ShaderKind getKind() const override { return mGlsl.kind; }
    std::span<const uint8_t> getByteCode() const override { return mCode; }

    const GlslShader& glsl() const { return mGlsl; }
    GLuint name() const { return mName; }
    uint64_t serial() const { return mSerial; }

private:
    GlslShader mGlsl;
    std::vector<uint8_t> mCode;
    GLuint mName;
    uint64_t mSerial;
};

class State::GlQuery final : public Query, public Tracked {
public:
    GlQuery(State* state, QueryType type) : Tracked(state, true), mType(type)
    {
        if (type == QueryType::Occlusion)
            glGenQueries(1, &mName);
    }
    ~GlQuery() override
    {
        untrack(this);
        Bound bound(*mpState);
        if (mName)
            glDeleteQueries(1, &mName);
        if (mFence)
            glDeleteSync(mFence);
    }
    QueryType getType() const override { return mType; }
    uint32_t getDataSize() const override { return 4; }
    Result issue(uint32_t flags) override
    {
        Bound bound(*mpState);
        if (flags & ISSUE_BEGIN) {
            if (mType != QueryType::Occlusion || mPhase == Phase::Begun)
                return Result::InvalidCall;
            glBeginQuery(GL_SAMPLES_PASSED, mName);
            mPhase = Phase::Begun;
            return Result::Ok;
        }
        if (!(flags & ISSUE_END) || (mType == QueryType::Occlusion && mPhase != Phase::Begun))
            return Result::InvalidCall;
        if (mType == QueryType::Occlusion) {
            glEndQuery(GL_SAMPLES_PASSED);
        } else {
            if (mFence)
                glDeleteSync(mFence);
            mFence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
        }
        mPhase = Phase::Ended;
        return Result::Ok;
    }
    Result getData(void* out, uint32_t size, uint32_t flags) override
    {
        Bound bound(*mpState);
        if (mPhase != Phase::Ended || (out && size < 4))
            return Result::InvalidCall;
        uint32_t value = 1;
        if (mType == QueryType::Occlusion) {
            GLuint available = 0;
            glGetQueryObjectuiv(mName, GL_QUERY_RESULT_AVAILABLE, &available);
            if (!available) {
                if (flags & GETDATA_FLUSH)
                    glFlush();
                return Result::NotReady;
            }
            glGetQueryObjectuiv(mName, GL_QUERY_RESULT, &value);
        } else {
            const GLenum state = glClientWaitSync(mFence, (flags & GETDATA_FLUSH) ? GL_SYNC_FLUSH_COMMANDS_BIT : 0, 0);
            if (state == GL_TIMEOUT_EXPIRED)
                return Result::NotReady;
            if (state == GL_WAIT_FAILED)
                return Result::DriverInternalError;
        }
        if (out)
            std::memcpy(out, &value, 4);
        return Result::Ok;
    }

private:
    enum class Phase { Idle, Begun, Ended };
    QueryType mType;
    Phase mPhase = Phase::Idle;
    GLuint mName = 0;
    GLsync mFence = nullptr;
};

class State::GlChain final : public SwapChain, public Tracked {
public:
    GlChain(State* state, const PresentParameters& parameters, bool counted)
        : Tracked(state, counted), mParameters(parameters)
    {
        if (mParameters.backBufferFormat == Format::Unknown)
            mParameters.backBufferFormat = Format::A8R8G8B8;
        SurfaceDesc desc;
        desc.format = mParameters.backBufferFormat;
        desc.usage = USAGE_RENDERTARGET;
        desc.width = std::max(1u, mParameters.backBufferWidth);
        desc.height = std::max(1u, mParameters.backBufferHeight);
        for (uint32_t i = 0; i < std::max(1u, mParameters.backBufferCount); ++i)
            mBuffers.add(new GlSurface(state, desc, false, false));
    }
    ~GlChain() override { untrack(this); }
    PresentParameters getParameters() const override { return mParameters; }
    Result getBackBuffer(uint32_t index, Surface** out) override { return mBuffers.get(index, out); }
    // Shows back buffer 0 in the device's window, turned right way up.
    // Without a window there is nothing to show: the work is flushed.
    Result present(const Rect* source, const Rect* destination, uint64_t window, uint32_t) override
    {
        Bound bound(*mpState);
        if (!bound.ok())
            return Result::DriverInternalError;
        GlContext& context = *mpState->context;
        if (!context.hasWindow()) {
            glFlush();
            return Result::Ok;
        }
        const uint64_t own = mpState->parameters.window;
        if (window != 0 && window != own)
            return Result::InvalidCall;
        const SurfaceDesc& desc = mBuffers[0]->desc();
        const Rect from = source ? *source : Rect{0, 0, int32_t(desc.width), int32_t(desc.height)};
        uint32_t width = 0, height = 0;
        context.getDrawableSize(width, height);
        const Rect to = destination ? *destination : Rect{0, 0, int32_t(width), int32_t(height)};
        glBindFramebuffer(GL_READ_FRAMEBUFFER, mpState->readFramebuffer);
        mBuffers[0]->attach(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        glDisable(GL_SCISSOR_TEST);
        glDisable(GL_FRAMEBUFFER_SRGB);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        const GLint bottom = GLint(height) - to.bottom, top = GLint(height) - to.top;
        glBlitFramebuffer(from.left, from.top, from.right, from.bottom, to.left, top, to.right, bottom,
                          GL_COLOR_BUFFER_BIT, GL_LINEAR);
        context.swap();
        return Result::Ok;
    }
    bool buffersHeld() const { return mBuffers.held(); }
    GlSurface* buffer(uint32_t index) { return mBuffers[index]; }

private:
    PresentParameters mParameters;
    BackBuffers<GlSurface> mBuffers;
};

// ---- State ----

void State::unbind(Object* object)
{
    for (GlTexture*& slot : textures)
        slot = static_cast<Object*>(slot) == object ? nullptr : slot;
    for (GlSurface*& slot : targets)
        slot = static_cast<Object*>(slot) == object ? nullptr : slot;
    for (GlBuffer*& slot : streams)
        slot = static_cast<Object*>(slot) == object ? nullptr : slot;
    if (static_cast<Object*>(depthSurface) == object)
        depthSurface = nullptr;
    if (static_cast<Object*>(declaration) == object)
        declaration = nullptr;
    if (static_cast<Object*>(vertexShader) == object)
        vertexShader = nullptr;
    if (static_cast<Object*>(pixelShader) == object)
        pixelShader = nullptr;
    if (static_cast<Object*>(indices) == object)
        indices = nullptr;
}

void State::dropPrograms(uint64_t shaderSerial)
{
    for (auto it = programs.begin(); it != programs.end();) {
        if (it->first.first == shaderSerial || it->first.second == shaderSerial) {
            glDeleteProgram(it->second.name);
            it = programs.erase(it);
        } else {
            ++it;
        }
    }
}

// The graphics library's own defaults, which draws see from the start.
void State::setDefaultStates()
{
    std::fill(std::begin(renderStates), std::end(renderStates), 0u);
    auto set = [&](RenderState state, uint32_t value) { renderStates[uint32_t(state)] = value; };
    set(RenderState::ZEnable, parameters.enableAutoDepthStencil ? 1 : 0);
    set(RenderState::FillMode, 3);
    set(RenderState::ZWriteEnable, 1);
    set(RenderState::SrcBlend, 2);
    set(RenderState::DestBlend, 1);
    set(RenderState::CullMode, 3);
    set(RenderState::ZFunc, 4);
    set(RenderState::AlphaFunc, 8);
    for (RenderState op : {RenderState::StencilFail, RenderState::StencilZFail, RenderState::StencilPass,
                           RenderState::CcwStencilFail, RenderState::CcwStencilZFail, RenderState::CcwStencilPass})
        set(op, 1);
    set(RenderState::StencilFunc, 8);
    set(RenderState::CcwStencilFunc, 8);
    set(RenderState::StencilMask, 0xFFFFFFFF);
    set(RenderState::StencilWriteMask, 0xFFFFFFFF);
    set(RenderState::Clipping, 1);
    set(RenderState::MultisampleAntialias, 1);
    for (RenderState mask : {RenderState::ColorWriteEnable, RenderState::ColorWriteEnable1,
                             RenderState::ColorWriteEnable2, RenderState::ColorWriteEnable3})
        set(mask, 0xF);
    set(RenderState::BlendOp, 1);
    set(RenderState::BlendFactor, 0xFFFFFFFF);
    set(RenderState::SrcBlendAlpha, 2);
    set(RenderState::DestBlendAlpha, 1);
    set(RenderState::BlendOpAlpha, 1);
    for (auto& sampler : samplerStates) {
        std::fill(std::begin(sampler), std::end(sampler), 0u);
        for (SamplerState address : {SamplerState::AddressU, SamplerState::AddressV, SamplerState::AddressW})
            sampler[uint32_t(address)] = 1;
        sampler[uint32_t(SamplerState::MagFilter)] = 1;
        sampler[uint32_t(SamplerState::MinFilter)] = 1;
        sampler[uint32_t(SamplerState::MaxAnisotropy)] = 1;
    }
}

void State::createImplicit()
{
    implicitChain = new GlChain(this, parameters, false);
    const SurfaceDesc back = implicitChain->buffer(0)->desc();
    viewport = {0, 0, back.width, back.height, 0.0f, 1.0f};
    scissor = {0, 0, int32_t(back.width), int32_t(back.height)};
    targets[0] = implicitChain->buffer(0);
    if (parameters.enableAutoDepthStencil) {
        SurfaceDesc desc;
        desc.format =
            parameters.autoDepthStencilFormat == Format::Unknown ? Format::D24S8 : parameters.autoDepthStencilFormat;
        desc.usage = USAGE_DEPTHSTENCIL;
        desc.width = back.width;
        desc.height = back.height;
        autoDepth = new GlSurface(this, desc, false, false);
        depthSurface = autoDepth;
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

bool State::bindTargets()
{
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, drawFramebuffer);
    GLenum buffers[kRenderTargetCount];
    for (uint32_t i = 0; i < kRenderTargetCount; ++i) {
        if (targets[i]) {
            targets[i]->attach(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0 + i);
            buffers[i] = GL_COLOR_ATTACHMENT0 + i;
        } else {
            glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0 + i, GL_TEXTURE_2D, 0, 0);
            buffers[i] = GL_NONE;
        }
    }
    glDrawBuffers(GLsizei(kRenderTargetCount), buffers);
    // A depth buffer smaller than the target would not make a complete
    // framebuffer; the graphics library ignores it for such draws.
    const bool depthFits = depthSurface && targets[0] && depthSurface->desc().width >= targets[0]->desc().width &&
                           depthSurface->desc().height >= targets[0]->desc().height;
    if (depthFits)
        depthSurface->attach(GL_DRAW_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT);
    else
        glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
    return glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

void State::applyStates()
{
    auto rs = [&](RenderState state) { return renderStates[uint32_t(state)]; };
    glViewport(GLint(viewport.x), GLint(viewport.y), GLsizei(viewport.width), GLsizei(viewport.height));
    glDepthRange(viewport.minZ, viewport.maxZ);
    if (rs(RenderState::ScissorTestEnable)) {
        glEnable(GL_SCISSOR_TEST);
        glScissor(scissor.left, scissor.top, std::max(0, scissor.right - scissor.left),
                  std::max(0, scissor.bottom - scissor.top));
    } else {
        glDisable(GL_SCISSOR_TEST);
    }
    // Depth.
    const bool depth = rs(RenderState::ZEnable) != 0 && depthSurface;
    depth ? glEnable(GL_DEPTH_TEST) : glDisable(GL_DEPTH_TEST);
    glDepthFunc(compareOf(rs(RenderState::ZFunc)));
    glDepthMask(rs(RenderState::ZWriteEnable) ? GL_TRUE : GL_FALSE);
    const float bias = unpackFloat(rs(RenderState::DepthBias));
    const float slope = unpackFloat(rs(RenderState::SlopeScaleDepthBias));
    if (bias != 0.0f || slope != 0.0f) {
        glEnable(GL_POLYGON_OFFSET_FILL);
        // The bias is in depth units; OpenGL's in steps of a 24-bit buffer.
        glPolygonOffset(slope, bias * 16777215.0f);
    } else {
        glDisable(GL_POLYGON_OFFSET_FILL);
    }
    // Stencil: the graphics library's front faces are the clockwise ones,
    // which are counter-clockwise here (the picture is turned over).
    if (rs(RenderState::StencilEnable) && depthSurface) {
        glEnable(GL_STENCIL_TEST);
        const GLint ref = GLint(rs(RenderState::StencilRef) & 0xFF);
        const GLuint mask = rs(RenderState::StencilMask);
        glStencilFuncSeparate(GL_FRONT, compareOf(rs(RenderState::StencilFunc)), ref, mask);
        glStencilOpSeparate(GL_FRONT, stencilOpOf(rs(RenderState::StencilFail)),
                            stencilOpOf(rs(RenderState::StencilZFail)), stencilOpOf(rs(RenderState::StencilPass)));
        const bool twoSided = rs(RenderState::TwoSidedStencilMode) != 0;
        glStencilFuncSeparate(GL_BACK, compareOf(rs(twoSided ? RenderState::CcwStencilFunc : RenderState::StencilFunc)),
                              ref, mask);
        glStencilOpSeparate(GL_BACK, stencilOpOf(rs(twoSided ? RenderState::CcwStencilFail : RenderState::StencilFail)),
                            stencilOpOf(rs(twoSided ? RenderState::CcwStencilZFail : RenderState::StencilZFail)),
                            stencilOpOf(rs(twoSided ? RenderState::CcwStencilPass : RenderState::StencilPass)));
        glStencilMask(rs(RenderState::StencilWriteMask));
    } else {
        glDisable(GL_STENCIL_TEST);
    }
    // Culling.
    glFrontFace(GL_CCW);
    switch (rs(RenderState::CullMode)) {
        case 2:
            glEnable(GL_CULL_FACE);
            glCullFace(GL_FRONT);
            break;
        case 3:
            glEnable(GL_CULL_FACE);
            glCullFace(GL_BACK);
            break;
        default:
            glDisable(GL_CULL_FACE);
            break;
    }
    const uint32_t fill = rs(RenderState::FillMode);
    glPolygonMode(GL_FRONT_AND_BACK, fill == 1 ? GL_POINT : fill == 2 ? GL_LINE : GL_FILL);
    // Blending.
    if (rs(RenderState::AlphaBlendEnable)) {
        glEnable(GL_BLEND);
        const bool separate = rs(RenderState::SeparateAlphaBlendEnable) != 0;
        glBlendFuncSeparate(blendOf(rs(RenderState::SrcBlend)), blendOf(rs(RenderState::DestBlend)),
                            blendOf(rs(separate ? RenderState::SrcBlendAlpha : RenderState::SrcBlend)),
                            blendOf(rs(separate ? RenderState::DestBlendAlpha : RenderState::DestBlend)));
        glBlendEquationSeparate(blendOpOf(rs(RenderState::BlendOp)),
                                blendOpOf(rs(separate ? RenderState::BlendOpAlpha : RenderState::BlendOp)));
        float factor[4];
        argbToFloats(rs(RenderState::BlendFactor), factor);
        glBlendColor(factor[0], factor[1], factor[2], factor[3]);
    } else {
        glDisable(GL_BLEND);
    }
    if (rs(RenderState::AlphaTestEnable)) {
        glEnable(GL_ALPHA_TEST);
        glAlphaFunc(compareOf(rs(RenderState::AlphaFunc)), float(rs(RenderState::AlphaRef) & 0xFF) / 255.0f);
    } else {
        glDisable(GL_ALPHA_TEST);
    }
    const RenderState masks[] = {RenderState::ColorWriteEnable, RenderState::ColorWriteEnable1,
                                 RenderState::ColorWriteEnable2, RenderState::ColorWriteEnable3};
    for (uint32_t i = 0; i < kRenderTargetCount; ++i) {
        const uint32_t mask = rs(masks[i]);
        glColorMaski(i, mask & 1, (mask >> 1) & 1, (mask >> 2) & 1, (mask >> 3) & 1);
    }
    rs(RenderState::SrgbWriteEnable) ? glEnable(GL_FRAMEBUFFER_SRGB) : glDisable(GL_FRAMEBUFFER_SRGB);
    rs(RenderState::MultisampleAntialias) ? glEnable(GL_MULTISAMPLE) : glDisable(GL_MULTISAMPLE);
}

GlProgram* State::useProgram()
{
    const std::pair<uint64_t, uint64_t> key{vertexShader->serial(), pixelShader ? pixelShader->serial() : 0};
    auto found = programs.find(key);
    if (found == programs.end()) {
        GlProgram program;
        program.name = glCreateProgram();
        glAttachShader(program.name, vertexShader->name());
        if (pixelShader)
            glAttachShader(program.name, pixelShader->name());
        const std::vector<GlslAttribute>& attributes = vertexShader->glsl().attributes;
        for (size_t i = 0; i < attributes.size(); ++i)
            glBindAttribLocation(program.name, GLuint(i), attributes[i].name.c_str());
        glLinkProgram(program.name);
        GLint linked = GL_FALSE;
        glGetProgramiv(program.name, GL_LINK_STATUS, &linked);
        if (!linked) {
            glDeleteProgram(program.name);
            return nullptr;
        }
        glUseProgram(program.name);
        program.vertexArray = glGetUniformLocation(program.name, vertexShader->glsl().uniformArray.c_str());
        program.fixup = glGetUniformLocation(program.name, kPositionFixupUniform);
        for (const GlShader* shader : {vertexShader, pixelShader}) {
            if (!shader)
                continue;
            for (const GlslSampler& sampler : shader->glsl().samplers)
                glUniform1i(glGetUniformLocation(program.name, sampler.name.c_str()), GLint(sampler.index));
        }
        if (pixelShader)
            program.pixelArray = glGetUniformLocation(program.name, pixelShader->glsl().uniformArray.c_str());
        found = programs.emplace(key, program).first;
    }
    GlProgram& program = found->second;
    glUseProgram(program.name);
    auto upload = [](GLint location, const GlslShader& glsl, const float* constants) {
        if (location < 0)
            return;
        std::vector<float> packed;
        for (const GlslRegisterRange& range : glsl.registers)
            packed.insert(packed.end(), constants + range.firstRegister * 4,
                          constants + (range.firstRegister + range.count) * 4);
        glUniform4fv(location, GLsizei(packed.size() / 4), packed.data());
    };
    upload(program.vertexArray, vertexShader->glsl(), vertexConstants);
    if (pixelShader)
        upload(program.pixelArray, pixelShader->glsl(), pixelConstants);
    glUniform4f(program.fixup, 1.0f / float(std::max(1u, viewport.width)), 1.0f / float(std::max(1u, viewport.height)),
                0.0f, 0.0f);
    return &program;
}

void State::bindTextures()
{
    for (uint32_t i = 0; i < kSamplerCount; ++i) {
        glActiveTexture(GL_TEXTURE0 + i);
        GlTexture* texture = textures[i];
        glBindTexture(GL_TEXTURE_2D, 0);
        glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
        glBindTexture(GL_TEXTURE_3D, 0);
        if (!texture || !texture->name()) {
            glBindSampler(i, 0);
            continue;
        }
        glBindTexture(texture->target(), texture->name());
        const uint32_t* ss = samplerStates[i];
        const GLuint sampler = samplers[i];
        glBindSampler(i, sampler);
        glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, GLint(addressOf(ss[uint32_t(SamplerState::AddressU)])));
        glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, GLint(addressOf(ss[uint32_t(SamplerState::AddressV)])));
        glSamplerParameteri(sampler, GL_TEXTURE_WRAP_R, GLint(addressOf(ss[uint32_t(SamplerState::AddressW)])));
        const uint32_t mag = ss[uint32_t(SamplerState::MagFilter)];
        const uint32_t min = ss[uint32_t(SamplerState::MinFilter)];
        const uint32_t mip = ss[uint32_t(SamplerState::MipFilter)];
        const bool magLinear = mag >= uint32_t(TextureFilter::Linear);
        const bool minLinear = min >= uint32_t(TextureFilter::Linear);
        GLenum minFilter = minLinear ? GL_LINEAR : GL_NEAREST;
        if (mip == uint32_t(TextureFilter::Point))
            minFilter = minLinear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
        else if (mip >= uint32_t(TextureFilter::Linear))
            minFilter = minLinear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
        glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, magLinear ? GL_LINEAR : GL_NEAREST);
        glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, GLint(minFilter));
        const bool anisotropic =
            min == uint32_t(TextureFilter::Anisotropic) || mag == uint32_t(TextureFilter::Anisotropic);
        glSamplerParameterf(sampler, GL_TEXTURE_MAX_ANISOTROPY,
                            anisotropic ? float(std::max(1u, ss[uint32_t(SamplerState::MaxAnisotropy)])) : 1.0f);
        glSamplerParameterf(sampler, GL_TEXTURE_LOD_BIAS, unpackFloat(ss[uint32_t(SamplerState::MipMapLodBias)]));
        glSamplerParameterf(sampler, GL_TEXTURE_MIN_LOD, float(ss[uint32_t(SamplerState::MaxMipLevel)]));
        float border[4];
        argbToFloats(ss[uint32_t(SamplerState::BorderColor)], border);
        glSamplerParameterfv(sampler, GL_TEXTURE_BORDER_COLOR, border);
        if (srgbDecode)
            glSamplerParameteri(sampler, GL_TEXTURE_SRGB_DECODE_EXT,
                                ss[uint32_t(SamplerState::SrgbTexture)] ? GL_DECODE_EXT : GL_SKIP_DECODE_EXT);
    }
    glActiveTexture(GL_TEXTURE0);
}

// Feeds each input of the vertex program from the declaration element of
// its usage; instance data advances once per instance.
bool State::bindVertexInputs(int32_t baseVertex, uint32_t& instances)
{
    glBindVertexArray(vertexArray);
    instances = 1;
    if (streamFrequencies[0] & STREAMSOURCE_INDEXEDDATA)
        instances = std::max(1u, streamFrequencies[0] & 0x3FFFFFFF);
    const std::vector<GlslAttribute>& attributes = vertexShader->glsl().attributes;
    const std::span<const VertexElement> elements = declaration->getElements();
    for (size_t i = 0; i < attributes.size(); ++i) {
        const GLuint location = GLuint(i);
        const VertexElement* element = nullptr;
        for (const VertexElement& e : elements)
            if (e.usage == attributes[i].usage && e.usageIndex == attributes[i].usageIndex)
                element = &e;
        GlBuffer* buffer = element ? streams[element->stream] : nullptr;
        if (!element || !buffer || !buffer->name()) {
            glDisableVertexAttribArray(location);
            glVertexAttrib4f(location, 0.0f, 0.0f, 0.0f, 1.0f);
            continue;
        }
        const uint32_t stream = element->stream;
        const AttributeLayout layout = attributeLayoutOf(element->type);
        const bool instanced = (streamFrequencies[stream] & STREAMSOURCE_INSTANCEDATA) != 0;
        const int64_t first = instanced ? 0 : int64_t(baseVertex) * streamStrides[stream];
        const int64_t offset = int64_t(streamOffsets[stream]) + element->offset + first;
        if (offset < 0)
            return false;
        glBindBuffer(GL_ARRAY_BUFFER, buffer->name());
        glEnableVertexAttribArray(location);
        glVertexAttribPointer(location, layout.size, layout.type, layout.normalized, GLsizei(streamStrides[stream]),
                              reinterpret_cast<const void*>(uintptr_t(offset)));
        glVertexAttribDivisor(location, instanced ? std::max(1u, streamFrequencies[stream] & 0x3FFFFFFF) : 0);
    }
    for (size_t i = attributes.size(); i < kMaxDeclElements; ++i)
        glDisableVertexAttribArray(GLuint(i));
    return true;
}

// ---- Device ----

GlDevice::GlDevice(std::unique_ptr<GlContext> context, const PresentParameters& parameters)
    : mpState(std::make_unique<State>())
{
    State& s = *mpState;
    s.context = std::move(context);
    s.parameters = parameters;
    for (uint32_t i = 0; i < 256; ++i) {
        const uint16_t value = uint16_t(i * 257);
        s.gamma.red[i] = s.gamma.green[i] = s.gamma.blue[i] = value;
    }
    Bound bound(s);
    if (!bound.ok()) {
        s.error = "the OpenGL context cannot be bound";
        return;
    }
    if (epoxy_gl_version() < 33) {
        s.error = "OpenGL 3.3 is needed";
        return;
    }
    s.srgbDecode = epoxy_has_gl_extension("GL_EXT_texture_sRGB_decode");
    s.s3tc = epoxy_has_gl_extension("GL_EXT_texture_compression_s3tc");
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    s.identifier = {std::string("OpenGL: ") + (renderer ? renderer : "unknown"), 0, 0};
    GLint size = 0, volume = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &size);
    glGetIntegerv(GL_MAX_3D_TEXTURE_SIZE, &volume);
    s.caps.maxTextureWidth = s.caps.maxTextureHeight = uint32_t(size);
    s.caps.maxVolumeExtent = uint32_t(volume);
    glGenVertexArrays(1, &s.vertexArray);
    glGenFramebuffers(1, &s.drawFramebuffer);
    glGenFramebuffers(1, &s.readFramebuffer);
    glGenSamplers(GLsizei(kSamplerCount), s.samplers);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    s.setDefaultStates();
    s.createImplicit();
    s.ready = true;
}

GlDevice::~GlDevice()
{
    State& s = *mpState;
    Bound bound(s);
    s.destroyImplicit();
    for (auto& entry : s.programs)
        glDeleteProgram(entry.second.name);
    s.programs.clear();
    glDeleteSamplers(GLsizei(kSamplerCount), s.samplers);
    glDeleteFramebuffers(1, &s.drawFramebuffer);
    glDeleteFramebuffers(1, &s.readFramebuffer);
    glDeleteVertexArrays(1, &s.vertexArray);
}

bool GlDevice::isReady() const
{
    return mpState->ready;
}

const std::string& GlDevice::getError() const
{
    return mpState->error;
}

AdapterIdentifier GlDevice::getAdapterIdentifier() const
{
    return mpState->identifier;
}

Caps GlDevice::getCaps() const
{
    return mpState->caps;
}

Result GlDevice::checkDeviceFormat(uint32_t usage, ResourceType type, Format format) const
{
    GlFormat gl;
    if (!glFormatOf(format, gl))
        return Result::NotAvailable;
    if (usage & USAGE_DEPTHSTENCIL)
        return format == Format::D24S8 && type != ResourceType::VolumeTexture ? Result::Ok : Result::NotAvailable;
    if (format == Format::D24S8)
        return Result::NotAvailable;
    if (usage & USAGE_RENDERTARGET)
        return isColorTarget(format) && type != ResourceType::VolumeTexture ? Result::Ok : Result::NotAvailable;
    if (gl.compressed && !mpState->s3tc)
        return Result::NotAvailable;
    return Result::Ok;
}

Result GlDevice::checkMultisampleType(Format, MultisampleType type, uint32_t* qualityLevels) const
{
    if (qualityLevels)
        *qualityLevels = 0;
    if (type > 16)
        return Result::InvalidCall;
    // Multisampled surfaces are not made by this back end.
    if (type > 1)
        return Result::NotAvailable;
    if (qualityLevels)
        *qualityLevels = 1;
    return Result::Ok;
}

uint32_t GlDevice::getModeCount(Format format) const
{
    if (format != Format::X8R8G8B8 || !SDL_WasInit(SDL_INIT_VIDEO))
        return 0;
    const int count = SDL_GetNumDisplayModes(0);
    return count > 0 ? uint32_t(count) : 0;
}

Result GlDevice::getMode(Format format, uint32_t index, DisplayMode& out) const
{
    SDL_DisplayMode mode;
    if (index >= getModeCount(format) || SDL_GetDisplayMode(0, int(index), &mode) != 0)
        return Result::InvalidCall;
    out = {uint32_t(mode.w), uint32_t(mode.h), uint32_t(mode.refresh_rate), Format::X8R8G8B8};
    return Result::Ok;
}

// The context is never lost on this back end.
Result GlDevice::testCooperativeLevel()
{
    return Result::Ok;
}

Result GlDevice::reset(const PresentParameters& parameters)
{
    Bound bound(*mpState);
    State& s = *mpState;
    // Every default-pool object must be gone first, as on the reference device.
    if (s.defaultPool > 0 || s.implicitChain->buffersHeld() || (s.autoDepth && s.autoDepth->getRefCount() > 1))
        return Result::InvalidCall;
    s.destroyImplicit();
    for (uint32_t i = 0; i < kStreamCount; ++i) {
        s.streams[i] = nullptr;
        s.streamFrequencies[i] = 0;
    }
    s.parameters = parameters;
    s.setDefaultStates();
    s.createImplicit();
    return Result::Ok;
}

Result GlDevice::present(const Rect* source, const Rect* destination, uint64_t window)
{
    return mpState->implicitChain->present(source, destination, window, 0);
}

Result GlDevice::createAdditionalSwapChain(const PresentParameters& parameters, SwapChain** out)
{
    *out = nullptr;
    if (parameters.backBufferWidth == 0 || parameters.backBufferHeight == 0 || !parameters.windowed)
        return Result::InvalidCall;
    Bound bound(*mpState);
    *out = new State::GlChain(mpState.get(), parameters, true);
    return Result::Ok;
}

Result GlDevice::getBackBuffer(uint32_t index, Surface** out)
{
    std::lock_guard guard(mpState->lock);
    return mpState->implicitChain->getBackBuffer(index, out);
}

void GlDevice::setGammaRamp(const GammaRamp& ramp)
{
    std::lock_guard guard(mpState->lock);
    mpState->gamma = ramp;
}

GammaRamp GlDevice::getGammaRamp() const
{
    std::lock_guard guard(mpState->lock);
    return mpState->gamma;
}

namespace {

Result createGlTexture(const Device& device, State& state, TextureKind kind, uint32_t width, uint32_t height,
                       uint32_t depth, uint32_t levels, uint32_t usage, Format format, Pool pool, Texture** out)
{
    *out = nullptr;
    // Block-compressed volumes have no GL upload path.
    if ((kind == TextureKind::Volume && formatInfo(format).block) ||
        !textureFits(device, kind, width, height, depth, usage, format, pool, levels))
        return Result::InvalidCall;
    Bound bound(state);
    *out = new State::GlTexture(&state, kind, width, height, depth, levels, usage, format, pool);
    return Result::Ok;
}

Result createGlSurface(const Device& device, State& state, uint32_t usage, uint32_t width, uint32_t height,
                       Format format, MultisampleType multisample, uint32_t quality, bool lockable, Surface** out)
{
    *out = nullptr;
    if (!surfaceFits(device, usage, width, height, format, multisample, quality, lockable))
        return Result::InvalidCall;
    SurfaceDesc desc;
    desc.format = format;
    desc.usage = usage;
    desc.width = width;
    desc.height = height;
    Bound bound(state);
    *out = new State::GlSurface(&state, desc, lockable, true);
    return Result::Ok;
}

Result createGlBuffer(State& state, bool index, uint32_t size, uint32_t usage, Pool pool, Buffer** out)
{
    *out = nullptr;
    if (!bufferFits(size, usage, pool))
        return Result::InvalidCall;
    Bound bound(state);
    *out = new State::GlBuffer(&state, index, size, usage, pool);
    return Result::Ok;
}

} // namespace

Result GlDevice::createTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, Format format,
                               Pool pool, Texture** out)
{
    return createGlTexture(*this, *mpState, TextureKind::Plain, width, height, 1, levels, usage, format, pool, out);
}

Result GlDevice::createCubeTexture(uint32_t edge, uint32_t levels, uint32_t usage, Format format, Pool pool,
                                   Texture** out)
{
    return createGlTexture(*this, *mpState, TextureKind::Cube, edge, edge, 1, levels, usage, format, pool, out);
}

Result GlDevice::createVolumeTexture(uint32_t width, uint32_t height, uint32_t depth, uint32_t levels, uint32_t usage,
                                     Format format, Pool pool, Texture** out)
{
    return createGlTexture(*this, *mpState, TextureKind::Volume, width, height, depth, levels, usage, format, pool,
                           out);
}

Result GlDevice::createRenderTarget(uint32_t width, uint32_t height, Format format, MultisampleType multisample,
                                    uint32_t quality, bool lockable, Surface** out)
{
    return createGlSurface(*this, *mpState, USAGE_RENDERTARGET, width, height, format, multisample, quality, lockable,
                           out);
}

Result GlDevice::createDepthStencilSurface(uint32_t width, uint32_t height, Format format, MultisampleType multisample,
                                           uint32_t quality, bool, Surface** out)
{
    return createGlSurface(*this, *mpState, USAGE_DEPTHSTENCIL, width, height, format, multisample, quality, false,
                           out);
}

Result GlDevice::createVertexBuffer(uint32_t size, uint32_t usage, Pool pool, Buffer** out)
{
    return createGlBuffer(*mpState, false, size, usage, pool, out);
}

Result GlDevice::createIndexBuffer(uint32_t size, uint32_t usage, Format format, Pool pool, Buffer** out)
{
    *out = nullptr;
    if (format != Format::Index16)
        return Result::InvalidCall;
    return createGlBuffer(*mpState, true, size, usage, pool, out);
}

Result GlDevice::createVertexDeclaration(std::span<const VertexElement> elements, VertexDeclaration** out)
{
    *out = nullptr;
    if (!declarationFits(elements))
        return Result::InvalidCall;
    std::lock_guard guard(mpState->lock);
    *out = new State::GlDeclaration(mpState.get(), elements);
    return Result::Ok;
}

namespace {

// Compiles translated GLSL; 0 when the driver refuses it.
GLuint compileShader(const GlslShader& glsl)
{
    const GLuint name = glCreateShader(glsl.kind == ShaderKind::Vertex ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER);
    const char* text = glsl.source.c_str();
    const GLint length = GLint(glsl.source.size());
    glShaderSource(name, 1, &text, &length);
    glCompileShader(name);
    GLint compiled = GL_FALSE;
    glGetShaderiv(name, GL_COMPILE_STATUS, &compiled);
    if (!compiled) {
        glDeleteShader(name);
        return 0;
    }
    return name;
}

// Byte code MojoShader or the driver refuses fails this shader only.
Result createGlShader(State& state, ShaderKind kind, std::span<const uint8_t> code, Shader** out)
{
    *out = nullptr;
    GlslShader glsl;
    std::string error;
    if (!translateShader(code, kind, glsl, error))
        return Result::InvalidCall;
    Bound bound(state);
    const GLuint name = compileShader(glsl);
    if (!name)
        return Result::InvalidCall;
    *out = new State::GlShader(&state, std::move(glsl), code, name);
    return Result::Ok;
}

} // namespace

Result GlDevice::createVertexShader(std::span<const uint8_t> code, Shader** out)
{
    return createGlShader(*mpState, ShaderKind::Vertex, code, out);
}

Result GlDevice::createPixelShader(std::span<const uint8_t> code, Shader** out)
{
    return createGlShader(*mpState, ShaderKind::Pixel, code, out);
}

Result GlDevice::createQuery(QueryType type, Query** out)
{
    if (type != QueryType::Event && type != QueryType::Occlusion)
        return Result::NotAvailable;
    if (!out)
        return Result::Ok;
    Bound bound(*mpState);
    *out = new State::GlQuery(mpState.get(), type);
    return Result::Ok;
}

// ---- State ----

Result GlDevice::setRenderState(RenderState state, uint32_t value)
{
    if (uint32_t(state) >= kRenderStateCount)
        return Result::InvalidCall;
    std::lock_guard guard(mpState->lock);
    mpState->renderStates[uint32_t(state)] = value;
    return Result::Ok;
}

uint32_t GlDevice::getRenderState(RenderState state) const
{
    if (uint32_t(state) >= kRenderStateCount)
        return 0;
    std::lock_guard guard(mpState->lock);
    return mpState->renderStates[uint32_t(state)];
}

Result GlDevice::setSamplerState(uint32_t sampler, SamplerState state, uint32_t value)
{
    if (sampler >= kSamplerCount || uint32_t(state) >= kSamplerStateCount)
        return Result::InvalidCall;
    std::lock_guard guard(mpState->lock);
    mpState->samplerStates[sampler][uint32_t(state)] = value;
    return Result::Ok;
}

Result GlDevice::setTexture(uint32_t sampler, Texture* texture)
{
    if (sampler >= kSamplerCount)
        return Result::InvalidCall;
    std::lock_guard guard(mpState->lock);
    mpState->textures[sampler] = static_cast<State::GlTexture*>(texture);
    return Result::Ok;
}

Result GlDevice::setRenderTarget(uint32_t index, Surface* surface)
{
    if (index >= kRenderTargetCount || (index == 0 && !surface))
        return Result::InvalidCall;
    std::lock_guard guard(mpState->lock);
    auto* target = static_cast<State::GlSurface*>(surface);
    if (target && (!(target->desc().usage & USAGE_RENDERTARGET) || !target->onGpu()))
        return Result::InvalidCall;
    mpState->targets[index] = target;
    if (index == 0) {
        const SurfaceDesc desc = target->desc();
        mpState->viewport = {0, 0, desc.width, desc.height, 0.0f, 1.0f};
    }
    return Result::Ok;
}

Result GlDevice::setDepthStencilSurface(Surface* surface)
{
    std::lock_guard guard(mpState->lock);
    auto* depth = static_cast<State::GlSurface*>(surface);
    if (depth && !(depth->desc().usage & USAGE_DEPTHSTENCIL))
        return Result::InvalidCall;
    mpState->depthSurface = depth;
    return Result::Ok;
}

Result GlDevice::setViewport(const Viewport& viewport)
{
    std::lock_guard guard(mpState->lock);
    if (const State::GlSurface* target = mpState->targets[0]) {
        const SurfaceDesc& desc = target->desc();
        if (uint64_t(viewport.x) + viewport.width > desc.width || uint64_t(viewport.y) + viewport.height > desc.height)
            return Result::InvalidCall;
    }
    mpState->viewport = viewport;
    return Result::Ok;
}

Viewport GlDevice::getViewport() const
{
    std::lock_guard guard(mpState->lock);
    return mpState->viewport;
}

Result GlDevice::setScissorRect(const Rect& rect)
{
    std::lock_guard guard(mpState->lock);
    mpState->scissor = rect;
    return Result::Ok;
}

Result GlDevice::setVertexShaderConstants(uint32_t start, std::span<const float> values)
{
    if (values.size() % 4 || start + values.size() / 4 > kConstantRegisters)
        return Result::InvalidCall;
    std::lock_guard guard(mpState->lock);
    std::copy(values.begin(), values.end(), mpState->vertexConstants + start * 4);
    return Result::Ok;
}

Result GlDevice::setPixelShaderConstants(uint32_t start, std::span<const float> values)
{
    if (values.size() % 4 || start + values.size() / 4 > kConstantRegisters)
        return Result::InvalidCall;
    std::lock_guard guard(mpState->lock);
    std::copy(values.begin(), values.end(), mpState->pixelConstants + start * 4);
    return Result::Ok;
}

Result GlDevice::setVertexDeclaration(VertexDeclaration* declaration)
{
    std::lock_guard guard(mpState->lock);
    mpState->declaration = static_cast<State::GlDeclaration*>(declaration);
    return Result::Ok;
}

Result GlDevice::setVertexShader(Shader* shader)
{
    if (shader && shader->getKind() != ShaderKind::Vertex)
        return Result::InvalidCall;
    std::lock_guard guard(mpState->lock);
    mpState->vertexShader = static_cast<State::GlShader*>(shader);
    return Result::Ok;
}

Result GlDevice::setPixelShader(Shader* shader)
{
    if (shader && shader->getKind() != ShaderKind::Pixel)
        return Result::InvalidCall;
    std::lock_guard guard(mpState->lock);
    mpState->pixelShader = static_cast<State::GlShader*>(shader);
    return Result::Ok;
}

Result GlDevice::setStreamSource(uint32_t stream, Buffer* buffer, uint32_t offset, uint32_t stride)
{
    if (stream >= kStreamCount || (buffer && buffer->isIndexBuffer()))
        return Result::InvalidCall;
    std::lock_guard guard(mpState->lock);
    mpState->streams[stream] = static_cast<State::GlBuffer*>(buffer);
    mpState->streamOffsets[stream] = offset;
    mpState->streamStrides[stream] = stride;
    return Result::Ok;
}

Result GlDevice::setStreamSourceFreq(uint32_t stream, uint32_t setting)
{
    if (stream >= kStreamCount)
        return Result::InvalidCall;
    // Stream 0 cannot carry instance data.
    if (stream == 0 && (setting & STREAMSOURCE_INSTANCEDATA))
        return Result::InvalidCall;
    std::lock_guard guard(mpState->lock);
    mpState->streamFrequencies[stream] = setting;
    return Result::Ok;
}

Result GlDevice::setIndices(Buffer* buffer)
{
    if (buffer && !buffer->isIndexBuffer())
        return Result::InvalidCall;
    std::lock_guard guard(mpState->lock);
    mpState->indices = static_cast<State::GlBuffer*>(buffer);
    return Result::Ok;
}

// ---- Work ----

Result GlDevice::beginScene()
{
    std::lock_guard guard(mpState->lock);
    if (mpState->inScene)
        return Result::InvalidCall;
    mpState->inScene = true;
    return Result::Ok;
}

Result GlDevice::endScene()
{
    std::lock_guard guard(mpState->lock);
    if (!mpState->inScene)
        return Result::InvalidCall;
    mpState->inScene = false;
    return Result::Ok;
}

Result GlDevice::drawPrimitive(PrimitiveType type, uint32_t startVertex, uint32_t primitiveCount)
{
    Bound bound(*mpState);
    State& s = *mpState;
    if (!s.inScene || !validPrimitive(type) || primitiveCount == 0 || !s.declaration || !s.streams[0] ||
        !s.vertexShader)
        return Result::InvalidCall;
    if (!bound.ok() || !s.bindTargets())
        return Result::DriverInternalError;
    s.applyStates();
    uint32_t instances = 1;
    if (!s.useProgram() || !s.bindVertexInputs(0, instances))
        return Result::InvalidCall;
    s.bindTextures();
    glDrawArrays(primitiveOf(type), GLint(startVertex), GLsizei(verticesOf(type, primitiveCount)));
    return Result::Ok;
}

Result GlDevice::drawIndexedPrimitive(PrimitiveType type, int32_t baseVertex, uint32_t, uint32_t, uint32_t startIndex,
                                      uint32_t primitiveCount)
{
    Bound bound(*mpState);
    State& s = *mpState;
    if (!s.inScene || !validPrimitive(type) || primitiveCount == 0 || !s.declaration || !s.streams[0] || !s.indices ||
        !s.vertexShader)
        return Result::InvalidCall;
    const uint64_t lastIndex = uint64_t(startIndex) + verticesOf(type, primitiveCount);
    if (lastIndex * 2 > s.indices->getSize())
        return Result::InvalidCall;
    if (!bound.ok() || !s.bindTargets())
        return Result::DriverInternalError;
    s.applyStates();
    uint32_t instances = 1;
    if (!s.useProgram() || !s.bindVertexInputs(baseVertex, instances))
        return Result::InvalidCall;
    s.bindTextures();
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, s.indices->name());
    glDrawElementsInstanced(primitiveOf(type), GLsizei(verticesOf(type, primitiveCount)), GL_UNSIGNED_SHORT,
                            reinterpret_cast<const void*>(uintptr_t(startIndex) * 2), GLsizei(instances));
    return Result::Ok;
}

Result GlDevice::clear(std::span<const Rect> rects, uint32_t flags, uint32_t color, float z, uint32_t stencil)
{
    Bound bound(*mpState);
    State& s = *mpState;
    if (flags == 0 || ((flags & (CLEAR_ZBUFFER | CLEAR_STENCIL)) && !s.depthSurface))
        return Result::InvalidCall;
    if (!bound.ok() || !s.bindTargets())
        return Result::DriverInternalError;
    std::vector<Rect> areas(rects.begin(), rects.end());
    if (areas.empty())
        areas.push_back({int32_t(s.viewport.x), int32_t(s.viewport.y), int32_t(s.viewport.x + s.viewport.width),
                         int32_t(s.viewport.y + s.viewport.height)});
    float rgba[4];
    argbToFloats(color, rgba);
    glClearColor(rgba[0], rgba[1], rgba[2], rgba[3]);
    glClearDepth(std::clamp(z, 0.0f, 1.0f));
    glClearStencil(GLint(stencil & 0xFF));
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    glStencilMask(0xFF);
    glDisable(GL_FRAMEBUFFER_SRGB);
    glEnable(GL_SCISSOR_TEST);
    GLbitfield mask = 0;
    if (flags & CLEAR_TARGET)
        mask |= GL_COLOR_BUFFER_BIT;
    if (flags & CLEAR_ZBUFFER)
        mask |= GL_DEPTH_BUFFER_BIT;
    if (flags & CLEAR_STENCIL)
        mask |= GL_STENCIL_BUFFER_BIT;
    for (Rect area : areas) {
        if (!clipToViewport(s.viewport, area))
            continue;
        glScissor(area.left, area.top, area.right - area.left, area.bottom - area.top);
        glClear(mask);
    }
    return Result::Ok;
}

Result GlDevice::stretchRect(Surface* source, const Rect* sourceRect, Surface* destination, const Rect* destinationRect,
                             TextureFilter filter)
{
    if (!source || !destination)
        return Result::InvalidCall;
    Bound bound(*mpState);
    auto* src = static_cast<State::GlSurface*>(source);
    auto* dst = static_cast<State::GlSurface*>(destination);
    const SurfaceDesc& sd = src->desc();
    const SurfaceDesc& dd = dst->desc();
    if (sd.pool != Pool::Default || dd.pool != Pool::Default || !(dd.usage & USAGE_RENDERTARGET) ||
        sd.format != dd.format || formatInfo(sd.format).block || formatInfo(sd.format).depth || !src->onGpu() ||
        !dst->onGpu())
        return Result::InvalidCall;
    const Rect sr = sourceRect ? *sourceRect : Rect{0, 0, int32_t(sd.width), int32_t(sd.height)};
    const Rect dr = destinationRect ? *destinationRect : Rect{0, 0, int32_t(dd.width), int32_t(dd.height)};
    auto inside = [](const Rect& r, const SurfaceDesc& d) {
        return r.left >= 0 && r.top >= 0 && r.left < r.right && r.top < r.bottom && r.right <= int32_t(d.width) &&
               r.bottom <= int32_t(d.height);
    };
    if (!inside(sr, sd) || !inside(dr, dd) || src == dst)
        return Result::InvalidCall;
    if (!bound.ok())
        return Result::DriverInternalError;
    State& s = *mpState;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, s.readFramebuffer);
    src->attach(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, s.drawFramebuffer);
    for (uint32_t i = 1; i < kRenderTargetCount; ++i)
        glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0 + i, GL_TEXTURE_2D, 0, 0);
    glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
    dst->attach(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0);
    const GLenum buffer = GL_COLOR_ATTACHMENT0;
    glDrawBuffers(1, &buffer);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_FRAMEBUFFER_SRGB);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    const bool linear = filter == TextureFilter::Linear || filter == TextureFilter::Anisotropic;
    glBlitFramebuffer(sr.left, sr.top, sr.right, sr.bottom, dr.left, dr.top, dr.right, dr.bottom, GL_COLOR_BUFFER_BIT,
                      linear ? GL_LINEAR : GL_NEAREST);
    return Result::Ok;
}

Result GlDevice::getRenderTargetData(Surface* renderTarget, Surface* destination)
{
    if (!renderTarget || !destination)
        return Result::InvalidCall;
    Bound bound(*mpState);
    auto* src = static_cast<State::GlSurface*>(renderTarget);
    auto* dst = static_cast<State::GlSurface*>(destination);
    const SurfaceDesc& sd = src->desc();
    const SurfaceDesc& dd = dst->desc();
    if (!(sd.usage & USAGE_RENDERTARGET) || sd.multisample > 1 || dd.pool != Pool::SystemMemory ||
        sd.width != dd.width || sd.height != dd.height || sd.format != dd.format || !src->onGpu() ||
        dst->image().locked)
        return Result::InvalidCall;
    if (!bound.ok())
        return Result::DriverInternalError;
    src->download(dst->image());
    return Result::Ok;
}

std::unique_ptr<Device> createGlDevice(const PresentParameters& parameters, std::string& error)
{
    std::unique_ptr<GlContext> context =
        parameters.window ? createWindowGlContext(parameters.window, error) : createHeadlessGlContext(error);
    if (!context)
        return nullptr;
    auto device = std::make_unique<GlDevice>(std::move(context), parameters);
    if (!device->isReady()) {
        error = device->getError();
        return nullptr;
    }
    return device;
}

} // namespace platform::gfx
