#include "engine/gui/gui_draw.h"

#include <cmath>

#include "engine/gui/gui_draw_states.h"
#include "engine/gui/gui_system.h"
#include "engine/render/draw.h"
#include "engine/render/package_object.h"
#include "engine/render/scene_system.h"
#include "engine/render/shader_system.h"
#include "engine/render/texture.h"

namespace nGUI {

namespace {

KxVector4 mul(const KxVector4& a, const KxVector4& b)
{
    return {a.x * b.x, a.y * b.y, a.z * b.z, a.w * b.w};
}

const Draw::ColorTransform kIdentityTransform;

uint32_t slotOf(uint32_t code)
{
    return code & sShader2::kIndexMask;
}

// A switch set to option, or to its own default without one.
void selectOption(cDraw* list, uint32_t switchCode, uint32_t optionCode)
{
    if (switchCode)
        list->setRuleSlot(slotOf(switchCode), slotOf(optionCode ? optionCode : switchCode));
}

} // namespace

uint32_t writeQuadStrip(uint16_t* out, uint32_t firstVertex, uint32_t quads)
{
    uint32_t n = 0;
    for (uint32_t q = 0; q < quads; ++q) {
        const uint16_t v = uint16_t(firstVertex + 4 * q);
        if (q > 0) {
            out[n++] = uint16_t(v - 1);
            out[n++] = v;
        }
        for (uint16_t i = 0; i < 4; ++i)
            out[n++] = uint16_t(v + i);
    }
    return n;
}

Draw::Draw(cDraw* drawList, bool is3D) : mpDrawList(drawList), mFlags(FLAG_DRAWING_ALLOWED | (is3D ? FLAG_3D : 0u))
{
    if (const sGUI* gui = sGUI::mpInstance)
        mScreenScale = KxVector4(gui->getOutputScaleX(), gui->getOutputScaleY(), 1.0f, 1.0f);
    using nDraw::findPackageObject;
    mCodes.technique[0] = findPackageObject(kTechnique2D);
    mCodes.technique[1] = findPackageObject(kTechnique3D);
    mCodes.layout = findPackageObject(kVertexLayout);
    mCodes.constants = findPackageObject(kConstantBlock);
    mCodes.texture = findPackageObject(kTextureParam);
    mCodes.pixelSwitch = findPackageObject(kPixelSwitch);
    for (uint32_t i = 1; i < std::size(kPixelOptions); ++i)
        mCodes.pixelOptions[i] = findPackageObject(kPixelOptions[i]);
    mCodes.textureSwitch = findPackageObject(kTextureSwitch);
    for (uint32_t i = 1; i < std::size(kTextureOptions); ++i)
        mCodes.textureOptions[i] = findPackageObject(kTextureOptions[i]);
    selectPassKind(is3D ? 3 : 2);
    setDepthState(is3D ? 4 : 1);
    // A 3D unit's own transform goes in before its first draw.
    if (is3D)
        markWorldPending();
}

uint32_t Draw::getViewIndex() const
{
    return mpDrawList ? mpDrawList->getView() : 0;
}

void Draw::selectPassKind(uint32_t kind)
{
    if (kind < 1 || kind > 3 || field(kPassShift) == kind)
        return;
    setField(kPassShift, kind);
    if (mpDrawList)
        mpDrawList->setScenePass(kScenePass[kind]);
}

void Draw::setBlendMode(uint32_t mode)
{
    const uint32_t m = mode < kBlendModeNum ? mode : 0;
    if (m == mBlendMode)
        return;
    mBlendMode = m;
    if (mpDrawList)
        mpDrawList->setBlendState(DrawStates::get().blend(m), 0);
}

void Draw::setSamplerState(uint32_t mode, bool wrap)
{
    mSamplerMode = mode < kSamplerModeNum ? mode : 0;
    mTextureVariant = !wrap ? 0 : (mSamplerMode & 1) ? 1 : 2;
}

void Draw::setRenderMode(uint32_t mode)
{
    setField(kRenderModeShift, mode);
}

void Draw::setDepthState(uint32_t state)
{
    if (state < 1 || state > kDepthStateNum)
        return;
    setField(kDepthShift, state);
    writeDepthStencil();
}

void Draw::writeDepthStencil()
{
    if (!mpDrawList)
        return;
    const uint32_t function = (mFlags & FLAG_UNIT_STENCIL) ? uint32_t(STENCIL_UNIT) : field(kStencilShift);
    mpDrawList->setDepthStencilState(DrawStates::get().depthStencil(field(kDepthShift), function), mStencilRef);
}

void Draw::setCullMode(uint32_t mode)
{
    mCullMode = mode ? 1 : 0;
    if (mpDrawList)
        mpDrawList->setRasterizerState(DrawStates::get().rasterizer(mCullMode, isScissorEnabled()));
}

void Draw::setScissorEnabled(bool on)
{
    mFlags = on ? (mFlags | FLAG_SCISSOR) : (mFlags & ~FLAG_SCISSOR);
    setCullMode(mCullMode == ~0u ? 0 : mCullMode);
}

void Draw::setWorldMatrix(const KxMatrix44& matrix)
{
    KxMatrix44 world = matrix;
    world.m[3][2] += mBaseDepth;
    writeWorld(world);
}

void Draw::setWorldMatrix3D(const KxMatrix44& matrix)
{
    writeWorld(matrix);
}

void Draw::writeWorld(const KxMatrix44& matrix)
{
    mWorld = matrix;
    setField(kWorldPendingShift, 0);
    if (!mpDrawList || mpDrawList->getParamNum() <= cDraw::SLOT_WORLD)
        return;
    float* block = mpDrawList->newConstantBlock(cDraw::SLOT_WORLD, 16);
    if (!block)
        return;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            block[r * 4 + c] = matrix.m[r][c];
    mpDrawList->setParam(cDraw::SLOT_WORLD, reinterpret_cast<uintptr_t>(block),
                         mpDrawList->getParam(cDraw::SLOT_WORLD).mId);
}

// ---- Stencil ----

void Draw::setStencilRef(uint8_t reference)
{
    mStencilRef = reference;
    mFlags |= FLAG_UNIT_STENCIL;
    writeDepthStencil();
}

void Draw::pushStencilMask(uint32_t kind)
{
    if (mStencilDepth == kStackDepth) {
        ++mStencilOverflow;
        ++mOverflowCount;
        return;
    }
    uint32_t reference;
    if ((kind == 4 || kind == 5) && mStencilDepth == 0) {
        // A fresh mask: the stencil starts cleared.
        if (mpDrawList) {
            const float black[4] = {0.0f, 0.0f, 0.0f, 0.0f};
            mpDrawList->clear(cDraw::CLEAR_STENCIL, black, 1.0f, 0);
        }
        reference = 1;
    } else {
        reference = (mStencilDepth ? mStencil[mStencilDepth - 1].reference : 0) + 1;
    }
    mStencil[mStencilDepth++] = {kind, reference};
    mStencilRef = reference;
    setField(kStencilShift, STENCIL_WRITE);
    writeDepthStencil();
}

void Draw::applyStencil()
{
    if (mStencilDepth == 0)
        return;
    const StencilEntry& top = mStencil[mStencilDepth - 1];
    const bool inside = top.kind == 1 || top.kind == 4;
    const bool outside = top.kind == 2 || top.kind == 5;
    if (!inside && !outside)
        return;
    mStencilRef = top.reference;
    setField(kStencilShift, inside ? STENCIL_INSIDE : STENCIL_OUTSIDE);
    writeDepthStencil();
}

void Draw::popStencilMask()
{
    if (mStencilOverflow) {
        --mStencilOverflow;
        return;
    }
    if (mStencilDepth == 0)
        return;
    if (--mStencilDepth > 0) {
        applyStencil();
        return;
    }
    mStencilRef = 0;
    setField(kStencilShift, STENCIL_OFF);
    writeDepthStencil();
}

// ---- Colour transforms ----

const Draw::ColorTransform& Draw::getColorTransform() const
{
    return mColorDepth ? mColor[mColorDepth - 1] : kIdentityTransform;
}

void Draw::pushColorTransform(const KxVector4& scale, const KxVector4& offset)
{
    if (mColorDepth == kStackDepth) {
        ++mColorOverflow;
        ++mOverflowCount;
        return;
    }
    const ColorTransform& previous = getColorTransform();
    ColorTransform entry;
    entry.scale = mul(previous.scale, scale);
    entry.offset = previous.offset + mul(previous.scale, offset);
    mColor[mColorDepth++] = entry;
    markConstants();
    selectPixelShader(PS_COLOR_TRANSFORM);
    mFlags = entry.scale.w > 0.0f ? (mFlags | FLAG_DRAWING_ALLOWED) : (mFlags & ~FLAG_DRAWING_ALLOWED);
}

void Draw::popColorTransform()
{
    if (mColorOverflow) {
        --mColorOverflow;
        return;
    }
    if (mColorDepth == 0)
        return;
    --mColorDepth;
    markConstants();
    bool allowed = true;
    if (mColorDepth)
        allowed = mColor[mColorDepth - 1].scale.w > 0.0f;
    else
        selectPixelShader(PS_PLAIN);
    mFlags = allowed ? (mFlags | FLAG_DRAWING_ALLOWED) : (mFlags & ~FLAG_DRAWING_ALLOWED);
}

void Draw::setAlphaChange(bool on, float value)
{
    if (on) {
        mPixelConstant = KxVector4(value, value, value, 0.0f);
        markConstants();
    }
    selectPixelShader(on ? PS_ALPHA_CHANGE : PS_PLAIN);
}

void Draw::setGrey(bool on, float value)
{
    if (on) {
        mPixelConstant = KxVector4(value, value, value, value);
        markConstants();
    }
    selectPixelShader(on ? PS_GREY : PS_PLAIN);
}

// ---- Textures and filter constants ----

void Draw::bindTexture(nDraw::Texture* texture)
{
    if (texture == mpTexture)
        return;
    mpTexture = texture;
    const uint32_t width = texture ? texture->getWidth() : 0, height = texture ? texture->getHeight() : 0;
    mTexelReciprocal = KxVector4(width ? 1.0f / float(width) : 0.0f, height ? 1.0f / float(height) : 0.0f, 0.0f, 0.0f);
    mbTextureDirty = true;
    markConstants();
}

void Draw::setFilterConstants(const float* values, uint32_t count)
{
    mFilterConstantNum = std::min<uint32_t>(count, 8);
    std::copy(values, values + mFilterConstantNum, mFilterConstants);
    markConstants();
}

// ---- Off-screen ----

void Draw::beginOffscreen(uint32_t value)
{
    if (mOffscreenDepth == kStackDepth) {
        ++mOffscreenOverflow;
        ++mOverflowCount;
        return;
    }
    if (mOffscreenDepth == 0 && mpDrawList && sGUI::mpInstance) {
        // The first begin draws into the GUI system's target, cleared.
        const nDraw::StateSnapshot& snapshot = mpDrawList->getState().snapshot;
        mpMainColour = snapshot.colour[0];
        mpMainDepth = snapshot.depth;
        mpOffscreen = sGUI::mpInstance->acquireAlphaMask();
        if (mpOffscreen) {
            mpDrawList->setRenderTarget(mpOffscreen->getRenderTargetView(0), nullptr, 0);
            const float clear[4] = {0.0f, 0.0f, 0.0f, 0.0f};
            mpDrawList->clear(cDraw::CLEAR_COLOR_MASK, clear, 1.0f, 0);
        }
    }
    mOffscreen[mOffscreenDepth++] = value;
}

void Draw::bindOffscreen()
{
    if (mOffscreenDepth == 0)
        return;
    restoreMainTarget();
    mbOffscreenBound = true;
    selectPixelShader(PS_OFFSCREEN);
}

void Draw::endOffscreen()
{
    if (mOffscreenOverflow) {
        --mOffscreenOverflow;
        return;
    }
    if (mOffscreenDepth == 0 || --mOffscreenDepth > 0)
        return;
    restoreMainTarget();
    if (mpOffscreen)
        mpOffscreen->release();
    mpOffscreen = nullptr;
    mbOffscreenBound = false;
    selectPixelShader(PS_PLAIN);
}

void Draw::restoreMainTarget()
{
    if (mpOffscreen && mpDrawList && mpDrawList->getState().snapshot.colour[0] != mpMainColour)
        mpDrawList->setRenderTarget(mpMainColour, mpMainDepth, 0);
}

// ---- Masks ----

// Modes 1, 2, 4 and 5 mask through the stencil, 3 and 6 through an
// off-screen target.
Draw::MaskKind Draw::maskKind(uint32_t mode)
{
    switch (mode) {
        case 1:
        case 2:
        case 4:
        case 5:
            return MaskKind::Stencil;
        case 3:
        case 6:
            return MaskKind::Offscreen;
        default:
            return MaskKind::None;
    }
}

void Draw::beginMask(uint32_t mode)
{
    const MaskKind kind = maskKind(mode);
    if (kind == MaskKind::Stencil && !(mFlags & FLAG_UNIT_STENCIL))
        pushStencilMask(mode);
    else if (kind == MaskKind::Offscreen)
        beginOffscreen(mode);
}

void Draw::applyMask(uint32_t mode)
{
    const MaskKind kind = maskKind(mode);
    if (kind == MaskKind::Stencil && !(mFlags & FLAG_UNIT_STENCIL))
        applyStencil();
    else if (kind == MaskKind::Offscreen)
        bindOffscreen();
}

void Draw::endMask(uint32_t mode)
{
    const MaskKind kind = maskKind(mode);
    if (kind == MaskKind::Stencil && !(mFlags & FLAG_UNIT_STENCIL))
        popStencilMask();
    else if (kind == MaskKind::Offscreen)
        endOffscreen();
}

// ---- Scissor ----

void Draw::setScissorRect(const KxRect& rect)
{
    mScissor = rect;
    if (!mpDrawList)
        return;
    const cDraw::Rect& viewport = mpDrawList->getViewport();
    auto mapX = [&](int32_t x) { return int32_t(float(x) * mScreenScale.x + mScreenOffset.x) + viewport.left; };
    auto mapY = [&](int32_t y) { return int32_t(float(y) * mScreenScale.y + mScreenOffset.y) + viewport.top; };
    cDraw::Rect mapped{std::max(mapX(rect.left), viewport.left), std::max(mapY(rect.top), viewport.top),
                       std::min(mapX(rect.right), viewport.right), std::min(mapY(rect.bottom), viewport.bottom)};
    if (mapped.left > mapped.right)
        mapped.left = mapped.right = 0;
    if (mapped.top > mapped.bottom)
        mapped.top = mapped.bottom = 0;
    mpDrawList->setScissor(mapped);
}

Draw::ScissorSave Draw::beginScissorMask(const KxRect& rect)
{
    ScissorSave saved{isScissorEnabled(), mScissor};
    setScissorEnabled(true);
    KxRect clipped = rect;
    if (saved.rect.right != saved.rect.left && saved.rect.bottom != saved.rect.top) {
        clipped.left = std::max(clipped.left, saved.rect.left);
        clipped.top = std::max(clipped.top, saved.rect.top);
        clipped.right = std::min(clipped.right, saved.rect.right);
        clipped.bottom = std::min(clipped.bottom, saved.rect.bottom);
    }
    setScissorRect(clipped);
    return saved;
}

void Draw::endScissorMask(const ScissorSave& saved)
{
    setScissorEnabled(saved.enabled);
    setScissorRect(saved.rect);
}

// ---- Shaders ----

void Draw::applyShaders()
{
    cDraw* list = mpDrawList;
    if (mCodes.layout)
        list->setSamplerWord(0, mCodes.layout);
    selectOption(list, mCodes.pixelSwitch, mCodes.pixelOptions[std::min<uint32_t>(mPixelShader, PS_OFFSCREEN)]);
    selectOption(list, mCodes.textureSwitch, mCodes.textureOptions[std::min<uint32_t>(mTextureVariant, 2)]);
    if (mbConstantsDirty && mCodes.constants) {
        if (float* block = list->newConstantBlock(slotOf(mCodes.constants), kConstantFloats)) {
            const ColorTransform& color = getColorTransform();
            const KxVector4 rows[6] = {mTransform2D, mTexelReciprocal, color.scale,
                                       color.offset, mPixelConstant,   mColorConstant};
            for (uint32_t r = 0; r < 6; ++r) {
                block[4 * r] = rows[r].x;
                block[4 * r + 1] = rows[r].y;
                block[4 * r + 2] = rows[r].z;
                block[4 * r + 3] = rows[r].w;
            }
            std::fill(block + 24, block + 32, 0.0f);
            std::copy(mFilterConstants, mFilterConstants + mFilterConstantNum, block + 24);
            list->setParam(slotOf(mCodes.constants), reinterpret_cast<uintptr_t>(block),
                           list->getParam(slotOf(mCodes.constants)).mId);
            mbConstantsDirty = false;
        }
    }
    if (mbTextureDirty && mCodes.texture) {
        sScene::bindTexture(list, slotOf(mCodes.texture), mpTexture, mCodes.texture & ~sShader2::kIndexMask);
        mbTextureDirty = false;
    }
    // Every GUI draw is a strip: quads, and runs of quads stitched by
    // degenerate triangles.
    list->setStripTopology();
    if (const uint32_t technique = mCodes.technique[is3D() ? 1 : 0]) {
        list->setTechniqueId(technique);
        list->setTechnique();
    }
}

bool Draw::drawBuffers(uint32_t kind, nDraw::VertexBuffer* vertices, uint32_t offset, nDraw::IndexBuffer* indices,
                       uint32_t count, uint32_t first)
{
    if (!mpDrawList)
        return false;
    applyShaders();
    return mpDrawList->drawBuffers(cDraw::Kind(kind), vertices, offset, sizeof(Vertex), indices, count, first);
}

} // namespace nGUI
