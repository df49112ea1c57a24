// Submission of a recorded list: the sorted tags walked in order, branches
// followed, and for every command only the device state that differs from
// what was applied last (by block, by object, then field by field).
#include <algorithm>
#include <cstring>

#include "engine/core/object/assert.h"
#include "engine/render/query.h"
#include "engine/render/render_system.h"
#include "engine/render/shader_program.h"
#include "engine/render/state_object.h"
#include "engine/render/texture.h"
#include "engine/render/texture_view.h"
#include "engine/render/vertex_buffer.h"

namespace {

namespace gfx = platform::gfx;
using RS = gfx::RenderState;

uint32_t colorByte(float value)
{
    return static_cast<uint32_t>(std::clamp(value, 0.0f, 1.0f) * 255.0f);
}

uint32_t kindOf(const void* command)
{
    uint32_t header = 0;
    std::memcpy(&header, command, sizeof(header));
    return header >> cDraw::kKindShift & cDraw::kKindMask;
}

// A field of a packed state word and the render or sampler state it sets.
template <class State>
struct Field {
    uint8_t word;
    uint8_t shift;
    uint8_t bits;
    State state;
};
using SS = gfx::SamplerState;
constexpr Field<RS> kBlendFields[] = {
    {0, 0, 1, RS::AlphaBlendEnable},  {0, 1, 5, RS::SrcBlend},          {0, 6, 5, RS::DestBlend},
    {0, 11, 3, RS::BlendOp},          {0, 14, 5, RS::SrcBlendAlpha},    {0, 19, 5, RS::DestBlendAlpha},
    {0, 24, 3, RS::BlendOpAlpha},     {0, 27, 4, RS::ColorWriteEnable}, {1, 0, 4, RS::ColorWriteEnable1},
    {1, 4, 4, RS::ColorWriteEnable2}, {1, 8, 4, RS::ColorWriteEnable3},
};
constexpr Field<RS> kDepthStencilFields[] = {
    {0, 0, 1, RS::ZEnable},           {0, 1, 1, RS::ZWriteEnable},        {0, 2, 4, RS::ZFunc},
    {0, 6, 1, RS::StencilEnable},     {0, 7, 1, RS::TwoSidedStencilMode}, {0, 8, 8, RS::StencilMask},
    {0, 16, 8, RS::StencilWriteMask}, {0, 24, 4, RS::StencilFail},        {0, 28, 4, RS::StencilPass},
    {1, 0, 4, RS::StencilZFail},      {1, 4, 4, RS::StencilFunc},         {1, 8, 4, RS::CcwStencilFail},
    {1, 12, 4, RS::CcwStencilPass},   {1, 16, 4, RS::CcwStencilZFail},    {1, 20, 4, RS::CcwStencilFunc},
};
constexpr Field<RS> kRasterizerFields[] = {
    {0, 0, 8, RS::FillMode},
    {0, 8, 8, RS::CullMode},
    {0, 16, 1, RS::Clipping},
    {0, 17, 1, RS::ScissorTestEnable},
    {0, 18, 1, RS::MultisampleAntialias},
    {0, 19, 1, RS::AntialiasedLineEnable},
    {1, 0, 32, RS::DepthBias},
    {2, 0, 32, RS::SlopeScaleDepthBias},
};

constexpr Field<SS> kSamplerFields[] = {
    {0, 0, 3, SS::AddressU},       {0, 3, 3, SS::AddressV},     {0, 6, 3, SS::AddressW},
    {0, 9, 4, SS::MagFilter},      {0, 13, 4, SS::MinFilter},   {0, 17, 4, SS::MipFilter},
    {0, 21, 5, SS::MaxAnisotropy}, {0, 26, 4, SS::MaxMipLevel}, {1, 0, 32, SS::BorderColor},
    {2, 0, 32, SS::MipMapLodBias},
};

template <class State>
uint32_t fieldOf(const uint32_t* words, const Field<State>& f)
{
    const uint32_t mask = f.bits == 32 ? 0xFFFFFFFFu : (1u << f.bits) - 1;
    return (words[f.word] >> f.shift) & mask;
}

// The state of a sampler whose shader names no sampler-state object.
const nDraw::SamplerState* defaultSampler()
{
    static const nDraw::SamplerState state;
    return &state;
}

// Sets through set the fields that differ from old (every field without
// old).
template <class State, size_t N, class Set>
void applyFields(const Field<State> (&fields)[N], const uint32_t* words, const uint32_t* old, Set set)
{
    for (const Field<State>& f : fields) {
        const uint32_t value = fieldOf(words, f);
        if (!old || fieldOf(old, f) != value)
            set(f.state, value);
    }
}

template <size_t N>
void applyFields(gfx::Device& device, const Field<RS> (&fields)[N], const uint32_t* words, const uint32_t* old)
{
    applyFields(fields, words, old, [&](RS state, uint32_t value) { device.setRenderState(state, value); });
}

// The device's comparison "never": the alpha test's starting function.
constexpr uint32_t kCompareNever = 1;

gfx::PrimitiveType topologyOf(uint32_t shaderWord)
{
    switch ((shaderWord >> 21) & 0xFF) {
        case 1:
            return gfx::PrimitiveType::LineList;
        case 2:
            return gfx::PrimitiveType::LineStrip;
        case 3:
            return gfx::PrimitiveType::TriangleList;
        case 4:
            return gfx::PrimitiveType::TriangleStrip;
        default:
            return gfx::PrimitiveType::PointList;
    }
}

uint32_t primitivesOf(gfx::PrimitiveType type, uint32_t n)
{
    switch (type) {
        case gfx::PrimitiveType::LineList:
            return n / 2;
        case gfx::PrimitiveType::LineStrip:
            return n - 1;
        case gfx::PrimitiveType::TriangleList:
            return n / 3;
        case gfx::PrimitiveType::TriangleStrip:
            return n - 2;
        default:
            return n;
    }
}

bool sameRect(const gfx::Rect& a, const gfx::Rect& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Left and top at least 0, right and bottom within the size; an inverted
// rectangle collapses to zeros on that axis.
gfx::Rect clip(const nDraw::DrawRect& r, uint32_t width, uint32_t height)
{
    gfx::Rect c{std::max(r.left, 0), std::max(r.top, 0), std::min(r.right, int32_t(width)),
                std::min(r.bottom, int32_t(height))};
    if (c.left > c.right)
        c.left = c.right = 0;
    if (c.top > c.bottom)
        c.top = c.bottom = 0;
    return c;
}

} // namespace

void sRender::submitList(uint32_t side)
{
    if (mSubmitHook)
        mSubmitHook();
    side &= 1;
    if (!mpSubmitTags[side] || !mpDevice)
        return;
    beginSubmit(mpSubmitTags[side], mSubmitTagNum[side]);
    mpDevice->beginScene();
    submitTags();
    issueHeldDraw();
    mpDevice->endScene();
    unbindAll();
}

void sRender::beginSubmit(const cDraw::Tag* tags, uint32_t count)
{
    SubmitState& s = mSubmit;
    s = SubmitState();
    s.ranges[0] = {nullptr, tags, tags + count};
    mpDevice->setRenderState(RS::AlphaFunc, kCompareNever);
    mpDevice->setRenderState(RS::AlphaRef, 0);
    mpDevice->setRenderState(RS::AlphaTestEnable, 0);
    mpDevice->setRenderState(RS::SeparateAlphaBlendEnable, 1);
    mpDevice->setRenderState(RS::StencilEnable, 0);
    s.alphaFunction = kCompareNever;
}

void sRender::unbindAll()
{
    for (uint32_t i = 1; i < gfx::kRenderTargetCount; ++i)
        mpDevice->setRenderTarget(i, nullptr);
    // The depth surface stays: the device's automatic depth buffer stands
    // in for the render-target pool's until that exists.
    mpDevice->setIndices(nullptr);
    for (uint32_t i = 0; i < 4; ++i)
        mpDevice->setStreamSource(i, nullptr, 0, 0);
    mpDevice->setVertexShader(nullptr);
    mpDevice->setPixelShader(nullptr);
    for (uint32_t i = 0; i < gfx::kSamplerCount; ++i)
        mpDevice->setTexture(i, nullptr);
    mpDevice->setTexture(gfx::kDisplacementSampler, nullptr);
    for (uint32_t i = 0; i < gfx::kVertexSamplerCount; ++i)
        mpDevice->setTexture(gfx::kVertexSampler0 + i, nullptr);
}

const cDraw::Tag* sRender::peekTag()
{
    SubmitState& s = mSubmit;
    for (;;) {
        SubmitState::Range& r = s.ranges[s.level];
        if (r.next != r.end)
            return r.next;
        if (s.level == 0)
            return nullptr;
        --s.level;
    }
}

const cDraw::Tag* sRender::nextTag()
{
    const cDraw::Tag* tag = peekTag();
    if (tag)
        ++mSubmit.ranges[mSubmit.level].next;
    return tag;
}

bool sRender::isDeviceClear(const cDraw::ClearCommand& clear)
{
    const uint32_t colours = clear.mFlags & cDraw::CLEAR_COLOR_MASK;
    if (colours == 0)
        return true;
    // The device writes bytes: exact only when every float is one.
    for (float c : clear.mColor) {
        if (float(colorByte(c)) * (1.0f / 255.0f) != c)
            return false;
    }
    const uint32_t targets =
        clear.mpQuad && clear.mpQuad->mpSnapshot ? clear.mpQuad->mpSnapshot->targetWord & cDraw::kTargetCountMask : 1;
    const uint32_t mask = (1u << targets) - 1;
    return (colours & mask) == mask;
}

void sRender::submitClear(const cDraw::ClearCommand& clear)
{
    issueHeldDraw();
    applyTargets(clear.mpQuad ? clear.mpQuad->mpSnapshot : clear.mpTargets);
    if (clear.mpQuad)
        applyRenderState(clear.mpQuad->mpPipeline);
    // A clear the device does not do exactly draws its quad; without one
    // the device's clear is the nearest there is.
    if (!isDeviceClear(clear) && clear.mpQuad) {
        submitDraw(*clear.mpQuad, cDraw::KIND_DRAW, 0, 0);
        return;
    }
    const uint32_t color = colorByte(clear.mColor[3]) << 24 | colorByte(clear.mColor[0]) << 16 |
                           colorByte(clear.mColor[1]) << 8 | colorByte(clear.mColor[2]);
    const uint32_t flags = ((clear.mFlags & cDraw::CLEAR_COLOR_MASK) ? uint32_t(gfx::CLEAR_TARGET) : 0u) |
                           ((clear.mFlags & cDraw::CLEAR_DEPTH) ? uint32_t(gfx::CLEAR_ZBUFFER) : 0u) |
                           ((clear.mFlags & cDraw::CLEAR_STENCIL) ? uint32_t(gfx::CLEAR_STENCIL) : 0u);
    checkResult(mpDevice->clear({}, flags, color, clear.mDepth, clear.mStencil), "Clear");
}

bool sRender::sameCopy(const cDraw::CopyCommand& a, const cDraw::CopyCommand& b)
{
    return a.mpTexture == b.mpTexture && a.mMode == b.mMode && a.mSource == b.mSource && a.mX == b.mX && a.mY == b.mY &&
           a.mSurface == b.mSurface;
}

void sRender::submitCopy(const cDraw::CopyCommand& copy)
{
    issueHeldDraw();
    applyTargets(copy.mpTargets);
    const nDraw::StateSnapshot* targets = copy.mpTargets;
    if (!targets || !copy.mpTexture)
        return;
    if (copy.mMode < cDraw::kCopyDepthMode) {
        nDraw::RenderTargetView* destination = copy.mpTexture->getRenderTargetView(copy.mSurface);
        nDraw::RenderTargetView* source = targets->colour[copy.mMode];
        if (!destination || !source)
            return;
        const gfx::Rect src{copy.mSource.left, copy.mSource.top, copy.mSource.right, copy.mSource.bottom};
        const gfx::Rect dst{copy.mX, copy.mY, copy.mX + (src.right - src.left), copy.mY + (src.bottom - src.top)};
        checkResult(mpDevice->stretchRect(source->getSurface(), &src, destination->getSurface(), &dst,
                                          gfx::TextureFilter::None),
                    "pd->StretchRect(psrc->getHandle(),(RECT*)&prv->src,pdest->getHandle(),(RECT*)&drt,D3DTEXF_NONE)");
        return;
    }
    nDraw::DepthStencilView* destination = copy.mpTexture->getDepthStencilView(copy.mSurface);
    if (!destination || !targets->depth)
        return;
    mpDevice->endScene();
    checkResult(mpDevice->stretchRect(targets->depth->getSurface(), nullptr, destination->getSurface(), nullptr,
                                      gfx::TextureFilter::None),
                "pd->StretchRect(psrc->getHandle(),NULL,pdest->getHandle(),NULL,D3DTEXF_NONE)");
    mpDevice->beginScene();
}

void sRender::applyTargets(const nDraw::StateSnapshot* block)
{
    SubmitState& s = mSubmit;
    if (!block || block == s.targets)
        return;
    s.targets = block;
    for (uint32_t i = 0; i < 4; ++i) {
        gfx::Surface* surface = block->colour[i] ? block->colour[i]->getSurface() : nullptr;
        // Target 0 cannot be unbound on the device.
        if (surface == s.colour[i] || (i == 0 && !surface))
            continue;
        s.colour[i] = surface;
        mpDevice->setRenderTarget(i, surface);
        s.viewport = {};
    }
    gfx::Surface* depth = block->depth ? block->depth->getSurface() : nullptr;
    if (depth != s.depth) {
        s.depth = depth;
        mpDevice->setDepthStencilSurface(depth);
        s.viewport = {};
    }
    const bool half = (block->targetWord >> cDraw::kTargetFlagShift) & cDraw::TARGET_HALF;
    const gfx::Rect viewport = clip(half ? block->halfViewport : block->viewport, block->width, block->height);
    if (!sameRect(viewport, s.viewport)) {
        s.viewport = viewport;
        mpDevice->setViewport({uint32_t(viewport.left), uint32_t(viewport.top),
                               uint32_t(viewport.right - viewport.left), uint32_t(viewport.bottom - viewport.top), 0.0f,
                               1.0f});
    }
    const nDraw::DrawRect& sc = half ? block->halfScissor : block->scissor;
    gfx::Rect scissor{std::max(sc.left, viewport.left), std::max(sc.top, viewport.top),
                      std::min(sc.right, viewport.right), std::min(sc.bottom, viewport.bottom)};
    if (scissor.left > scissor.right)
        scissor.left = scissor.right = 0;
    if (scissor.top > scissor.bottom)
        scissor.top = scissor.bottom = 0;
    if (!sameRect(scissor, s.scissor)) {
        s.scissor = scissor;
        mpDevice->setScissorRect(scissor);
    }
}

void sRender::applyRenderState(const nDraw::PipelineBlock* block)
{
    SubmitState& s = mSubmit;
    if (!block || block == s.pipeline)
        return;
    const nDraw::PipelineBlock* previous = s.pipeline;
    s.pipeline = block;
    if (block->blend && block->blend != s.blend) {
        const bool same = s.blend && s.blend->getCRC() == block->blend->getCRC();
        if (!same)
            applyFields(*mpDevice, kBlendFields, block->blend->getRecord(), s.blend ? s.blend->getRecord() : nullptr);
        if (!previous || !s.blend || previous->blendFactor != block->blendFactor) {
            // Red and blue change places for the device's colour order.
            const uint32_t f = block->blendFactor;
            mpDevice->setRenderState(RS::BlendFactor, (f & 0xFF00FF00) | (f & 0xFF) << 16 | (f >> 16 & 0xFF));
        }
        s.blend = block->blend;
    }
    const uint32_t reference = block->flags & 0xFF;
    if (block->depthStencil &&
        (block->depthStencil != s.depthStencil || reference != s.stencilReference || !s.haveStencilReference)) {
        if (block->depthStencil != s.depthStencil)
            applyFields(*mpDevice, kDepthStencilFields, block->depthStencil->getRecord(),
                        s.depthStencil ? s.depthStencil->getRecord() : nullptr);
        if (!s.haveStencilReference || reference != s.stencilReference)
            mpDevice->setRenderState(RS::StencilRef, reference);
        s.depthStencil = block->depthStencil;
        s.stencilReference = reference;
        s.haveStencilReference = true;
    }
    const bool mirrored = block->flags & cDraw::kPipelineMirror;
    if (block->rasterizer && (block->rasterizer != s.rasterizer || mirrored != s.mirrored)) {
        const auto& now = block->rasterizer->getRecord(mirrored);
        applyFields(*mpDevice, kRasterizerFields, now.words,
                    s.rasterizer ? s.rasterizer->getRecord(s.mirrored).words : nullptr);
        s.rasterizer = block->rasterizer;
        s.mirrored = mirrored;
    }
}

void sRender::applyStreams(const nDraw::StreamCommand* block)
{
    SubmitState& s = mSubmit;
    if (!block || block == s.stream)
        return;
    s.stream = block;
    gfx::Buffer* index = block->indexBuffer ? block->indexBuffer->getIndexBuffer() : nullptr;
    if (index != s.index) {
        s.index = index;
        mpDevice->setIndices(index);
    }
    s.usableVertices = 0;
    for (uint32_t i = 0; i < 4; ++i) {
        gfx::Buffer* buffer = block->buffers[i] ? block->buffers[i]->getVertexBuffer() : nullptr;
        const uint32_t stride = buffer ? block->strides[i] : 0, offset = buffer ? block->offsets[i] : 0;
        if (buffer != s.streams[i] || stride != s.strides[i] || offset != s.offsets[i]) {
            s.streams[i] = buffer;
            s.strides[i] = stride;
            s.offsets[i] = offset;
            mpDevice->setStreamSource(i, buffer, offset, stride);
        }
        if (buffer && stride && buffer->getSize() > offset)
            s.usableVertices = std::max(s.usableVertices, (buffer->getSize() - offset) / stride);
    }
}

void sRender::applySampler(uint32_t slot, uint32_t deviceSampler, const nDraw::SamplerState* state,
                           const nDraw::Texture* texture)
{
    SubmitState& s = mSubmit;
    const nDraw::SamplerState* bound = s.samplers[slot];
    if (state && state != bound && !(bound && bound->getCRC() == state->getCRC())) {
        applyFields(kSamplerFields, state->getRecord(), bound ? bound->getRecord() : nullptr,
                    [&](SS field, uint32_t value) { mpDevice->setSamplerState(deviceSampler, field, value); });
    }
    if (state)
        s.samplers[slot] = state;
    gfx::Texture* handle = texture ? texture->getDeviceTexture() : nullptr;
    if (handle != s.textures[slot]) {
        s.textures[slot] = handle;
        mpDevice->setTexture(deviceSampler, handle);
    }
}

void sRender::applyMaterial(const nDraw::ShaderBlock* block)
{
    SubmitState& s = mSubmit;
    if (!block || block == s.shader)
        return;
    const nDraw::ShaderBlock* previous = s.shader;
    s.shader = block;
    const nDraw::ShaderProgram* program = block->program;
    if (!program)
        return;
    if (program->mpDeclaration != s.declaration) {
        s.declaration = program->mpDeclaration;
        mpDevice->setVertexDeclaration(program->mpDeclaration);
    }
    const uint32_t word = block->shaderWord;
    const bool alpha = (word & cDraw::kShaderDeviceAlpha) && (word & cDraw::kShaderAlphaTest);
    if (alpha != s.alphaTest) {
        s.alphaTest = alpha;
        mpDevice->setRenderState(RS::AlphaTestEnable, alpha);
    }
    if (alpha) {
        // Functions 0-7 are the device's comparisons 1-8.
        const uint32_t function = ((word >> cDraw::kAlphaFuncShift) & 0x7) + 1;
        const uint32_t reference = (word >> cDraw::kAlphaRefShift) & 0xFF;
        if (function != s.alphaFunction) {
            s.alphaFunction = function;
            mpDevice->setRenderState(RS::AlphaFunc, function);
        }
        if (reference != s.alphaReference) {
            s.alphaReference = reference;
            mpDevice->setRenderState(RS::AlphaRef, reference);
        }
    }
    const bool sameVertex = program->mpVertexShader == s.vertexShader;
    const bool samePixel = sameVertex && program->mpPixelShader == s.pixelShader;
    if (!sameVertex) {
        s.vertexShader = program->mpVertexShader;
        mpDevice->setVertexShader(program->mpVertexShader);
    }
    if (program->mpPixelShader != s.pixelShader) {
        s.pixelShader = program->mpPixelShader;
        mpDevice->setPixelShader(program->mpPixelShader);
    }
    using P = nDraw::ShaderProgram;
    auto valueAt = [&](const nDraw::ShaderBlock* b, uint32_t position) -> uintptr_t {
        return b && position < b->valueNum ? b->values[position] : 0;
    };
    for (uint32_t stage = 0; stage < 2; ++stage) {
        const bool vertex = stage == 0;
        const uint32_t header = vertex ? program->mVertexHeader : program->mPixelHeader;
        const auto words = vertex ? program->getVertexBindings() : program->getPixelBindings();
        // Constants of a value the previous block had too are skipped
        // while the shaders that read them stayed.
        const bool skip = vertex ? sameVertex : samePixel;
        const uint32_t samplers = (header >> P::kSamplerShift) & P::kSamplerMask;
        const uint32_t floats = (header >> P::kFloatShift) & P::kFloatMask;
        const uint32_t integers = (header >> P::kIntShift) & P::kIntMask;
        const uint32_t booleans = (header >> P::kBoolShift) & P::kBoolMask;
        const uint32_t sizes = (header >> P::kSizeShift) & P::kSizeMask;
        uint32_t used = 0;
        for (uint32_t i = 0; i < samplers && i < words.size(); ++i) {
            const uint32_t w = words[i];
            const uint32_t number = w & P::kSamplerRegisterMask;
            if (vertex ? number >= gfx::kVertexSamplerCount : number >= gfx::kSamplerCount)
                continue;
            const uint32_t statePosition = (w >> P::kSamplerStateShift) & P::kSamplerStateMask;
            const uint32_t texturePosition = (w >> P::kSamplerTextureShift) & P::kSamplerTextureMask;
            const auto* state = statePosition == P::kNoObject
                                    ? defaultSampler()
                                    : reinterpret_cast<const nDraw::SamplerState*>(valueAt(block, statePosition));
            const auto* texture = texturePosition == P::kNoObject
                                      ? nullptr
                                      : reinterpret_cast<const nDraw::Texture*>(valueAt(block, texturePosition));
            if (vertex) {
                used |= 1u << number;
                applySampler(gfx::kSamplerCount + number, gfx::kVertexSampler0 + number, state, texture);
                continue;
            }
            applySampler(number, number, state, texture);
            if (mbSRGB) {
                const uint32_t bit = 1u << number;
                const bool srgb = texture && texture->isSRGB() && !texture->isLinear();
                if (!(s.srgbKnown & bit) || ((s.srgbMask & bit) != 0) != srgb) {
                    s.srgbKnown |= bit;
                    s.srgbMask = srgb ? s.srgbMask | bit : s.srgbMask & ~bit;
                    mpDevice->setSamplerState(number, SS::SrgbTexture, srgb ? 1 : 0);
                }
            }
        }
        if (vertex) {
            // Vertex textures of an earlier shader are not left bound.
            for (uint32_t i = 0; i < gfx::kVertexSamplerCount; ++i) {
                if (!(used & 1u << i) && s.textures[gfx::kSamplerCount + i]) {
                    s.textures[gfx::kSamplerCount + i] = nullptr;
                    mpDevice->setTexture(gfx::kVertexSampler0 + i, nullptr);
                }
            }
        }
        auto send = [&](uint32_t reg, std::span<const float> values) {
            if (vertex)
                mpDevice->setVertexShaderConstants(reg, values);
            else
                mpDevice->setPixelShaderConstants(reg, values);
        };
        for (uint32_t i = samplers; i < samplers + floats && i < words.size(); ++i) {
            const uint32_t w = words[i];
            const uint32_t position = (w >> P::kBufferShift) & P::kBufferMask;
            const uintptr_t value = valueAt(block, position);
            if (!value || (skip && value == valueAt(previous, position)))
                continue;
            // The value's low four bits limit the data to 16 registers
            // per unit when they are not 0.
            const uint32_t limit = uint32_t(value & 0xF);
            const auto* data = reinterpret_cast<const float*>(value & ~uintptr_t(0xF));
            const uint32_t offset = (w >> P::kOffsetShift) & P::kOffsetMask;
            const uint32_t reg = (w >> P::kRegisterShift) & P::kRegisterMask;
            uint32_t count = (w >> P::kCountShift) & P::kCountMask;
            if (limit)
                count = std::min(count, 16 * limit);
            if (!(w & P::kConvertBit)) {
                send(reg, std::span<const float>(data + offset, size_t(count) * 4));
                continue;
            }
            const auto* integers = reinterpret_cast<const int32_t*>(data + offset);
            for (uint32_t r = 0; r < count; ++r) {
                const float converted[4] = {float(integers[r * 4]), float(integers[r * 4 + 1]),
                                            float(integers[r * 4 + 2]), float(integers[r * 4 + 3])};
                send(reg + r, converted);
            }
        }
        // Integer and boolean constants have no device setter here; the
        // texture-size words follow them.
        const uint32_t first = samplers + floats + integers + booleans;
        for (uint32_t i = first; i < first + sizes && i < words.size(); ++i) {
            const uint32_t w = words[i];
            const uint32_t position = (w >> P::kSizeTextureShift) & P::kSizeTextureMask;
            const uint32_t kind = (w >> P::kSizeKindShift) & P::kSizeKindMask;
            const uintptr_t value = valueAt(block, position);
            if (!value || (kind != P::kSizeKindSize && kind != P::kSizeKindInverse) ||
                (skip && value == valueAt(previous, position)))
                continue;
            const auto* texture = reinterpret_cast<const nDraw::Texture*>(value);
            const float width = float(texture->getWidth()), height = float(texture->getHeight()),
                        depth = float(texture->getDepth());
            const float values[4] = {kind == P::kSizeKindSize ? width : 1.0f / width,
                                     kind == P::kSizeKindSize ? height : 1.0f / height,
                                     kind == P::kSizeKindSize ? depth : 1.0f / depth, 0.0f};
            send((w >> P::kRegisterShift) & P::kRegisterMask, values);
        }
    }
}

void sRender::issueHeldDraw()
{
    SubmitState& s = mSubmit;
    if (!s.held)
        return;
    s.held = nullptr;
    const gfx::PrimitiveType type = topologyOf(s.heldShaderWord);
    const uint32_t count = s.lastStart + s.lastCount - s.heldStart;
    mpDevice->drawIndexedPrimitive(type, int32_t(s.heldBase), 0,
                                   s.usableVertices - std::min(s.usableVertices, s.heldBase), s.heldStart,
                                   primitivesOf(type, count));
}

void sRender::submitDraw(const cDraw::DrawCommand& draw, uint32_t kind, uint32_t instances, uint32_t firstInstance)
{
    SubmitState& s = mSubmit;
    // Joining: a strip of the same state right after the held one.
    if (s.held && kind == cDraw::KIND_DRAW_INDEXED && draw.mpSnapshot == s.held->mpSnapshot &&
        draw.mpPipeline == s.held->mpPipeline && draw.mpShader == s.held->mpShader &&
        draw.mpStream == s.held->mpStream && draw.mBaseVertex == s.heldBase &&
        draw.mFirst == s.lastStart + s.lastCount + (s.lastCount & 1) + 2) {
        s.lastStart = draw.mFirst;
        s.lastCount = draw.mCount;
        return;
    }
    issueHeldDraw();
    applyTargets(draw.mpSnapshot);
    applyRenderState(draw.mpPipeline);
    applyStreams(draw.mpStream);
    applyMaterial(draw.mpShader);
    const uint32_t shaderWord = draw.mpShader ? draw.mpShader->shaderWord : 0;
    const gfx::PrimitiveType type = topologyOf(shaderWord);
    const bool indexed = kind == cDraw::KIND_DRAW_INDEXED || kind == cDraw::KIND_DRAW_INDEXED_INSTANCED;
    const bool instanced = kind == cDraw::KIND_DRAW_INSTANCED || kind == cDraw::KIND_DRAW_INDEXED_INSTANCED;
    if (kind == cDraw::KIND_DRAW_INDEXED && mbConnectDrawCall && type == gfx::PrimitiveType::TriangleStrip) {
        s.held = &draw;
        s.heldShaderWord = shaderWord;
        s.heldStart = s.lastStart = draw.mFirst;
        s.heldBase = draw.mBaseVertex;
        s.lastCount = draw.mCount;
        return;
    }
    if (instanced) {
        for (uint32_t i = 0; i < 4; ++i) {
            if (!s.streams[i])
                continue;
            const bool perInstance = draw.mpStream && draw.mpStream->instanceData[i];
            mpDevice->setStreamSourceFreq(i, perInstance ? (gfx::STREAMSOURCE_INSTANCEDATA | 1)
                                                         : (gfx::STREAMSOURCE_INDEXEDDATA | instances));
            if (perInstance)
                mpDevice->setStreamSource(i, s.streams[i], s.offsets[i] + s.strides[i] * firstInstance, s.strides[i]);
        }
    }
    if (indexed)
        mpDevice->drawIndexedPrimitive(type, int32_t(draw.mBaseVertex), 0,
                                       s.usableVertices - std::min(s.usableVertices, draw.mBaseVertex), draw.mFirst,
                                       primitivesOf(type, draw.mCount));
    else
        mpDevice->drawPrimitive(type, draw.mFirst, primitivesOf(type, draw.mCount));
    if (instanced) {
        for (uint32_t i = 0; i < 4; ++i) {
            if (!s.streams[i])
                continue;
            mpDevice->setStreamSourceFreq(i, 1);
            if (draw.mpStream && draw.mpStream->instanceData[i])
                mpDevice->setStreamSource(i, s.streams[i], s.offsets[i], s.strides[i]);
        }
    }
}

void sRender::submitTags()
{
    SubmitState& s = mSubmit;
    // A zero value ends the whole walk: no command lies at offset 0.
    while (const cDraw::Tag* tag = nextTag()) {
        const void* command = getCommand(tag->mValue);
        if (!command)
            return;
        const uint32_t kind = kindOf(command);
        switch (kind) {
            case cDraw::KIND_DRAW:
            case cDraw::KIND_DRAW_INDEXED:
                submitDraw(*static_cast<const cDraw::DrawCommand*>(command), kind, 0, 0);
                break;
            case cDraw::KIND_DRAW_INSTANCED:
            case cDraw::KIND_DRAW_INDEXED_INSTANCED: {
                const auto* draw = static_cast<const cDraw::InstancedDrawCommand*>(command);
                submitDraw(draw->mDraw, kind, draw->mInstances, draw->mFirstInstance);
                break;
            }
            case cDraw::KIND_CLEAR:
                submitClear(*static_cast<const cDraw::ClearCommand*>(command));
                break;
            case cDraw::KIND_COPY: {
                const auto* copy = static_cast<const cDraw::CopyCommand*>(command);
                submitCopy(*copy);
                // Identical copies in a row are done once, across the end
                // of a branch too.
                if (const cDraw::Tag* next = peekTag()) {
                    const void* following = getCommand(next->mValue);
                    if (following && kindOf(following) == cDraw::KIND_COPY &&
                        sameCopy(*copy, *static_cast<const cDraw::CopyCommand*>(following)))
                        nextTag();
                }
                break;
            }
            case cDraw::KIND_QUERY: {
                issueHeldDraw();
                const auto* query = static_cast<const cDraw::QueryCommand*>(command);
                if (query->mPhase == 0)
                    query->mpQuery->begin();
                else
                    query->mpQuery->end();
                break;
            }
            case cDraw::KIND_BRANCH: {
                const auto* branch = static_cast<const cDraw::BranchCommand*>(command);
                if (s.level + 1 >= kSubmitDepth) {
                    mSkippedBranches.fetch_add(1, std::memory_order_relaxed);
                    KX_ASSERT(false, "draw branches nested deeper than %u", kSubmitDepth);
                    break;
                }
                if (branch->mpTags && branch->mTagNum)
                    s.ranges[++s.level] = {branch->mpName, branch->mpTags, branch->mpTags + branch->mTagNum};
                break;
            }
            default:
                break;
        }
    }
}
