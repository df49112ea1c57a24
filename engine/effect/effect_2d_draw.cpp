// Drawing of the 2D effect unit: whether and how strongly it draws, the
// conventions every kind drawer shares (screen transform, sort value,
// wrap-around copies, the 2D vertex) and the sprite, strip and ribbon
// drawers.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <string>

#include "engine/effect/effect_2d.h"
#include "engine/effect/effect_2d_emitter.h"
#include "engine/effect/effect_2d_resource.h"
#include "engine/effect/effect_anim.h"
#include "engine/effect/effect_system.h"
#include "engine/framework/little_endian.h"
#include "engine/math/sin_table.h"
#include "engine/render/draw.h"
#include "engine/render/model_2d.h"
#include "engine/render/prim.h"
#include "engine/render/prim_tag.h"
#include "engine/render/primitive_system.h"
#include "engine/render/render_system.h"
#include "engine/render/render_target_texture.h"
#include "engine/render/scene_system.h"
#include "engine/render/shader_system.h"
#include "engine/render/texture.h"
#include "engine/render/texture_resource.h"
#include "engine/render/texture_view.h"

namespace {

namespace le = nLittleEndian;
using Emitter = uEffect2D::Emitter;

constexpr uint32_t kVertexSize = cPrimBuffer::kVertexSize;
constexpr uint32_t kBlendBias = 32768;
constexpr uint32_t kClipParamSlot = 6;
constexpr uint32_t kClipBlockSize = 32;
constexpr uint32_t kClipAskBits = 0x60000000;
// Sprite records.
constexpr uint32_t kSpriteClear = 0x12;
constexpr uint32_t kSpriteSet = 0xD;
constexpr uint32_t kBillboardLayout = 1u << 22;
constexpr uint32_t kMirrorU = 1u << 26;
constexpr uint32_t kMirrorV = 1u << 27;
constexpr uint32_t kQuarterTurn = 1u << 28;
constexpr uint32_t kSpriteWord24 = 0x80008100;
constexpr uint8_t kSpriteBytes28[3] = {0x80, 0x80, 0x90};
// Lines: strips (type 9) clear bits 1, 2, 4 and set 0, 3; ribbons (type
// 10) clear 0, 2, 4 and set 1, 3.
constexpr uint32_t kStripClear = 0x16;
constexpr uint32_t kStripSet = 0x9;
constexpr uint32_t kRibbonClear = 0x15;
constexpr uint32_t kRibbonSet = 0xA;
constexpr uint32_t kPointRecordSize = 64;
constexpr float kCoordScale = 4096.0f;
constexpr float kWidthScale = 16.0f;
constexpr float kMinDirection = 1.1920929e-7f;
constexpr uint32_t kTextureBits = PrimTag::kTextureMask << PrimTag::kTextureShift;
// The pass whose textures and colours are the effect's own.
constexpr uint32_t kBasePass = 0;
constexpr uint32_t kWhiteMask = 0x00FFFFFF;
constexpr float kAngleSteps = 651.8986f;
// Animation data of an "ean".
constexpr uint32_t kAnimRecordSize = 32;
constexpr uint32_t kAnimDisplayWidth = 28;
constexpr uint32_t kAnimDisplayHeight = 30;
constexpr uint32_t kPatternRecordSize = 24;
// Kind 4: the kind-record flag handed to every model request.
constexpr uint32_t kModelRequestFlag = 0x10;

// Render-target mode: scratch textures (shared-texture names and codes),
// scene passes and the techniques and constant blocks of the package.
constexpr const char* kDepthScratchName = "E2DDephtScratch";
constexpr const char* kNormalScratchName = "uEffect2D";
constexpr uint32_t kDepthFormat = 15;
constexpr uint32_t kColourFormat = 39;
constexpr uint32_t kSharedFlags = 16;
constexpr uint32_t kTargetLayer = 17;
constexpr uint32_t kTargetClearFlags = 63;
constexpr float kTargetFar = 100.0f;
constexpr uint32_t kComposePass = 24;
constexpr uint32_t kNormalTarget = 1;
constexpr uint32_t kMaskTarget = 2;
constexpr uint8_t kNormalModeNone = 0;
constexpr uint8_t kNormalModeKeep = 5;
constexpr const char* kComposeTechniques[5] = {"TE2DNormalCompose", "TE2DNormalCompose1", "TE2DNormalCompose2",
                                               "TE2DNormalCompose3", "TE2DNormalCompose4"};
constexpr const char* kComposeBlock = "CBE2DNormalCompose";
constexpr const char* kCopyTechnique = "TCopy";
constexpr const char* kCopySource = "TexCopySource";
constexpr const char* kMipBlock = "CBE2DMipParam";
constexpr uint32_t kMipParamNum = 5;

// The shared-texture table keeps the names it is given for as long as any
// texture sharing that device memory lives, which may be longer than the
// unit or the resource: names are kept here for the program's life.
const char* keptName(const std::string& name)
{
    static std::mutex lock;
    static std::set<std::string> names;
    std::lock_guard guard(lock);
    return names.insert(name).first->c_str();
}

uint32_t findShaderObject(const char* name)
{
    const sShader2* shaders = sShader2::mpInstance;
    return shaders ? shaders->findObjectByName(name) : 0;
}

// Draws the whole of source stretched over the bound target's rectangle
// with technique, source bound as the copy's input; nothing without the
// technique or the input in the package.
void drawStretched(cDraw* list, nDraw::Texture* source, const nDraw::DrawRect& whole, uint32_t technique)
{
    sRender* render = sRender::mpInstance;
    const uint32_t input = findShaderObject(kCopySource);
    if (!render || !technique || !input || !source)
        return;
    sScene::bindTexture(list, input & sShader2::kIndexMask, source, input & ~sShader2::kIndexMask);
    render->setupScreenPass(list, technique, 0);
    const sRender::Size size{source->getWidth(), source->getHeight()};
    render->drawScreenQuad(list, whole, {0, 0, int32_t(size.width), int32_t(size.height)}, size, 0, false);
}

const rEffect2D::ElementResources* resourcesOf(const Emitter* e)
{
    return static_cast<const rEffect2D::ElementResources*>(e->mpResources);
}

int32_t lerpInt(int32_t from, int32_t to, uint32_t weight)
{
    return from + (((to - from) * int32_t(weight)) >> 8);
}

float lerpSlot(const float (&v)[2], const Particle2D* p, float fraction)
{
    return v[p->previous()] + (v[p->current()] - v[p->previous()]) * fraction;
}

// Colour with the strength in its alpha, and blend value, of a pass; alpha
// 0 means the particle is not drawn.
struct Tint {
    uint32_t colour;
    int32_t blend;
};

Tint tintOf(const Particle2D* p, uint32_t weight, uint32_t strength, uint32_t pass)
{
    uint32_t colour = lerpColour2D(p, weight);
    const uint32_t alpha = ((colour >> 24) * strength) >> 8;
    colour = (colour & kWhiteMask) | (alpha << 24);
    if (pass != kBasePass)
        return {colour | kWhiteMask, 256};
    return {colour, lerpInt(p->mBlend[p->previous()], p->mBlend[p->current()], weight)};
}

// Wraps a coordinate into [0, W]: a negative integer part counts back from
// W, one above W is taken modulo W.
float wrapCoordinate(float c, int32_t w)
{
    const float whole = std::trunc(c);
    const int64_t i = int64_t(whole);
    if (i < 0)
        return float(w - ((-i) % w)) + (c - whole);
    if (i > w)
        return (c - whole) + float(i % w);
    return c;
}

// The anchors of one particle: its own and its wrap-around copies.
struct Anchors {
    float at[9][2];
    uint32_t num = 0;
};

Anchors wrapAnchors(float x, float y, const float (&box)[4], uint32_t drawFlags, int32_t w, int32_t h)
{
    float dx[3] = {0.0f};
    float dy[3] = {0.0f};
    uint32_t nx = 1, ny = 1;
    if (drawFlags & 1) {
        if (x + box[0] < 0.0f)
            dx[nx++] = float(w);
        if (x + box[2] > float(w))
            dx[nx++] = -float(w);
    }
    if (drawFlags & 2) {
        if (y + box[1] < 0.0f)
            dy[ny++] = float(h);
        if (y + box[3] > float(h))
            dy[ny++] = -float(h);
    }
    Anchors a;
    for (uint32_t j = 0; j < ny; ++j) {
        for (uint32_t i = 0; i < nx; ++i) {
            a.at[a.num][0] = x + dx[i];
            a.at[a.num][1] = y + dy[j];
            ++a.num;
        }
    }
    return a;
}

// A particle's texture pattern in its animation: origin and size in
// texels. False when the animation or pattern number lies outside the data
// or the pattern is empty.
struct Pattern {
    float u, v, w, h;
};

bool patternOf(const rEffectAnim* anim, const Particle2D* p, float fraction, Pattern& out)
{
    const uint8_t* data = anim->getData();
    const uint64_t size = anim->getDataSize();
    const uint64_t animAt = uint64_t(p->mAnimNo) * kAnimRecordSize;
    if (animAt + kAnimRecordSize > size)
        return false;
    const uint32_t index = choosePattern2D(spritePart(p), p->previous(), p->current(), fraction);
    const uint64_t at = uint64_t(le::read32(data + animAt)) + uint64_t(index) * kPatternRecordSize;
    if (at + 8 > size)
        return false;
    const uint32_t origin = le::read32(data + at);
    const uint32_t extent = le::read32(data + at + 4);
    out = {float(origin & 0xFFFF), float(origin >> 16), float(extent & 0xFFFF), float(extent >> 16)};
    return out.w != 0.0f && out.h != 0.0f;
}

void writeCommon(uint8_t* v, float x, float y, float depth, uint32_t colour, int32_t blend)
{
    std::memset(v, 0, kVertexSize);
    le::writeF32(v, x);
    le::writeF32(v + 4, y);
    le::writeF32(v + 8, depth);
    le::write32(v + 12, colour);
    const uint16_t biased = uint16_t(uint32_t(blend) + kBlendBias);
    v[22] = uint8_t(biased);
    v[23] = uint8_t(biased >> 8);
}

// The two vertices of ribbon point i: texture coordinates of the pattern
// along the ribbon, the extrusion width and the line's direction.
void writeRibbonPoint(uint8_t* v, const float (*local)[2], uint32_t count, uint32_t i, float x, float y, float depth,
                      uint32_t colour, int32_t blend, float width, const Pattern& pattern, uint32_t w0)
{
    float uStart = pattern.u, uEnd = pattern.u + pattern.w;
    float vStart = pattern.v, vEnd = pattern.v + pattern.h;
    if (w0 & kMirrorU) {
        uStart = pattern.u + pattern.w - 1.0f;
        uEnd = pattern.u - 1.0f;
    }
    if (w0 & kMirrorV) {
        vStart = pattern.v + pattern.h - 1.0f;
        vEnd = pattern.v - 1.0f;
    }
    const float along = count > 1 ? float(i) / float(count - 1) : 0.0f;
    int32_t uv[2][2];
    if (w0 & kQuarterTurn) {
        uv[0][0] = int32_t((uEnd - 1.0f) + (uStart - (uEnd - 1.0f)) * along);
        uv[1][0] = int32_t(uEnd + ((uStart + 1.0f) - uEnd) * along);
        uv[0][1] = int32_t(vStart);
        uv[1][1] = int32_t(vEnd);
    } else {
        uv[0][0] = int32_t(uStart);
        uv[1][0] = int32_t(uEnd);
        uv[0][1] = uv[1][1] = int32_t(vStart + (vEnd - vStart) * along);
    }
    const uint32_t from = i == 0 ? 0 : i - 1;
    const uint32_t to = i + 1 < count ? i + 1 : i;
    float dx = count > 1 ? local[to][0] - local[from][0] : 0.0f;
    float dy = count > 1 ? local[to][1] - local[from][1] : 0.0f;
    const float length = std::sqrt(dx * dx + dy * dy);
    if (length >= kMinDirection) {
        dx /= length;
        dy /= length;
    }
    for (uint32_t side = 0; side < 2; ++side) {
        uint8_t* q = v + side * kVertexSize;
        writeCommon(q, x, y, depth, colour, blend);
        le::write16(q + 16, uint16_t(int16_t(uv[side][0])));
        le::write16(q + 18, uint16_t(int16_t(uv[side][1])));
        le::write16(q + 24, uint16_t(int16_t((side ? kWidthScale : -kWidthScale) * width)));
        q[28] = uint8_t((dx + 1.0f) * 127.5f);
        q[29] = uint8_t((dy + 1.0f) * 127.5f);
    }
}

} // namespace

bool uEffect2D::setupDraw()
{
    const uint8_t* common = mpEffect2D->getData();
    releaseScratch();
    if (mControl & CONTROL_RENDER_TARGET) {
        setField(kPassShift, kPassMax);
        setDrawMode(1);
        mLayer = 0;
        for (uint32_t i = 0; i < rEffect2D::kTargetNum; ++i) {
            const rRenderTargetTexture* target = mpEffect2D->getRenderTarget(i);
            if (!target)
                continue;
            const nDraw::Texture* t = target->getTexture();
            if (!t || !t->getRenderTargetView(0)) {
                releaseScratch();
                return false;
            }
            char size[32];
            std::snprintf(size, sizeof(size), "%dx%d", int(t->getWidth()), int(t->getHeight()));
            mpDepthScratch[i] =
                nDraw::Texture::createShared(kDepthScratchName, keptName(size), t->getWidth(), t->getHeight(), 1, 1,
                                             kDepthFormat, nDraw::USAGE_DEPTH_STENCIL, 0, kSharedFlags);
            if (!mpDepthScratch[i] || !mpDepthScratch[i]->getDepthStencilView(0)) {
                releaseScratch();
                return false;
            }
        }
        if (const rRenderTargetTexture* normal = mpEffect2D->getRenderTarget(kNormalTarget)) {
            const nDraw::Texture* t = normal->getTexture();
            mpNormalScratch =
                nDraw::Texture::createShared(kNormalScratchName, keptName(getName()), t->getWidth(), t->getHeight(), 1,
                                             1, kColourFormat, nDraw::USAGE_RENDER_TARGET, 0, kSharedFlags);
            if (!mpNormalScratch || !mpNormalScratch->getRenderTargetView(0)) {
                releaseScratch();
                return false;
            }
        }
    } else {
        setDrawMode(common[nE2d::kDrawMode]);
        static constexpr uint8_t kLayerPass[4] = {17, 23, 19, 15};
        const uint8_t code = common[nE2d::kLayerCode];
        mLayer = code < 4 ? kLayerPass[code] : 17;
        setField(kPassShift, 1);
    }
    mRTBaseMapColor = le::read32(common + nE2d::kBaseMapColor);
    mRTNormalMapColor = le::read32(common + nE2d::kNormalMapColor);
    mRTMaskMapAlpha = common[nE2d::kMaskAlpha];
    return true;
}

uint32_t uEffect2D::getFadeStrength(cDraw* list) const
{
    const uint8_t* common = mpEffect2D->getData();
    const uint16_t flags = le::read16(common + nE2d::kFlags);
    const float a = mAlphaRate;
    if (!(flags & nE2d::kFlagFade))
        return uint32_t(int32_t(a * 256.0f));
    const KxVector3* eye = list ? list->getEyePosition() : nullptr;
    const KxVector3 at = eye ? *eye : KxVector3();
    const float dx = at.x - mPos.x, dy = at.y - mPos.y, dz = at.z - mPos.z;
    const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
    const float nearStart = le::readF32(common + nE2d::kFadeNearStart);
    const float nearEnd = le::readF32(common + nE2d::kFadeNearEnd);
    const float farStart = le::readF32(common + nE2d::kFadeFarStart);
    const float farEnd = le::readF32(common + nE2d::kFadeFarEnd);
    float s = a;
    if (d <= nearStart || d >= farEnd)
        s = 0.0f;
    else if (d < nearEnd)
        s = (flags & nE2d::kFlagHideNear) ? 0.0f : (d - nearStart) / (nearEnd - nearStart) * a;
    else if (d > farStart)
        s = (flags & nE2d::kFlagHideFar) ? 0.0f : (1.0f - (d - farStart) / (farEnd - farStart)) * a;
    return uint32_t(std::max(0, int32_t(s * 256.0f)));
}

void uEffect2D::releaseScratch()
{
    for (nDraw::Texture*& t : mpDepthScratch) {
        if (t)
            t->release();
        t = nullptr;
    }
    if (mpNormalScratch)
        mpNormalScratch->release();
    mpNormalScratch = nullptr;
}

bool uEffect2D::isMainView(cDraw* list)
{
    return list && (list->getLayerMask() & 1);
}

void uEffect2D::getTargetFill(uint32_t i, float (&out)[4]) const
{
    const uint8_t* common = mpEffect2D->getData();
    uint32_t argb = mRTBaseMapColor;
    if (i == kNormalTarget) {
        const uint8_t mode = common[nE2d::kModeWord];
        if (mode == kNormalModeNone || mode == kNormalModeKeep) {
            out[0] = out[1] = 0.5f;
            out[2] = out[3] = 1.0f;
            return;
        }
        argb = mRTNormalMapColor;
    } else if (i == kMaskTarget) {
        argb = (mRTMaskMapAlpha & 0xFF) << 24;
    }
    out[0] = float((argb >> 16) & 0xFF) / 255.0f;
    out[1] = float((argb >> 8) & 0xFF) / 255.0f;
    out[2] = float(argb & 0xFF) / 255.0f;
    out[3] = float(argb >> 24) / 255.0f;
}

void uEffect2D::drawRenderTargets(cDraw* list)
{
    const uint32_t strength = uint32_t(std::max(0, int32_t(mAlphaRate * 256.0f)));
    if (strength == 0)
        return;
    const uint8_t* common = mpEffect2D->getData();
    const uint8_t normalMode = common[nE2d::kModeWord];
    sPrimitive* primitives = sPrimitive::mpInstance;
    sRender* render = sRender::mpInstance;
    uint8_t* work = nullptr;
    if (mDrawWorkSize && sEffect::mpInstance)
        work = static_cast<uint8_t*>(sEffect::mpInstance->getTempBufferFor(list->getWorkerNo(), mDrawWorkSize));
    for (uint32_t i = 0; i < rEffect2D::kTargetNum; ++i) {
        const rRenderTargetTexture* resource = mpEffect2D->getRenderTarget(i);
        nDraw::Texture* target = resource ? resource->getTexture() : nullptr;
        if (!target)
            continue;
        const nDraw::DrawRect whole{0, 0, int32_t(target->getWidth()), int32_t(target->getHeight())};
        list->setScenePass(0);
        list->setPriority(0);
        if (!list->beginBranch(1, mpEffect2D->getPath()))
            continue;
        list->setCamera(KxMatrix44::IDENTITY, KxMatrix44::IDENTITY, whole, kTargetFar);
        list->setScenePass(1);
        list->setPriority(1);
        nDraw::Texture* colour = i == kNormalTarget && mpNormalScratch ? mpNormalScratch : target;
        list->setRenderTarget(colour->getRenderTargetView(0),
                              mpDepthScratch[i] ? mpDepthScratch[i]->getDepthStencilView(0) : nullptr, 0);
        float fill[4];
        getTargetFill(i, fill);
        list->clear(kTargetClearFlags, fill, 1.0f, 0);
        if (const rTexture* plain = mpEffect2D->getTexture(i))
            drawStretched(list, plain->getTexture(), whole, findShaderObject(kCopyTechnique));
        sPrimitive::begin(list, nullptr, 0, 0);
        if (cPrim* prim = primitives ? primitives->setupPrim(list, kTargetLayer, this) : nullptr) {
            for (uint32_t k = 0; k < mGeneratorNum; ++k)
                drawEmitter(getEmitter(k), list, prim, strength, i, work);
        }
        sPrimitive::draw(list, nullptr, 0);
        list->setScenePass(kComposePass);
        if (i == kNormalTarget && mpNormalScratch) {
            list->setRenderTarget(target->getRenderTargetView(0), nullptr, 0);
            const float parameter = le::readF32(common + nE2d::kNormalParam);
            sPrimitive::writeNamedBlock(list, kComposeBlock, &parameter, 1);
            drawStretched(list, mpNormalScratch, whole,
                          findShaderObject(kComposeTechniques[normalMode <= 4 ? normalMode : 0]));
        }
        float mip[kMipParamNum] = {1.0f, 1.0f, 1.0f, 1.0f, 0.0f};
        if (i == kNormalTarget && normalMode != kNormalModeNone) {
            const float f = le::readF32(common + nE2d::kNormalMipF);
            mip[0] = mip[1] = 0.0f;
            mip[4] = 1.0f - f;
        }
        sPrimitive::writeNamedBlock(list, kMipBlock, mip, kMipParamNum);
        if (render)
            render->generateMipmaps(list, target, nullptr, 0, false);
        list->endBranch();
    }
}

void uEffect2D::draw(cDraw* list)
{
    if (!mpEffect2D || !mpEffect2D->getData() || (mState & STATE_SLEEP) || !isSetUp())
        return;
    if (mControl & CONTROL_RENDER_TARGET) {
        if (isMainView(list))
            drawRenderTargets(list);
        return;
    }
    const uint32_t strength = getFadeStrength(list);
    sPrimitive* primitives = sPrimitive::mpInstance;
    cPrim* prim = strength && primitives ? primitives->setupPrim(list, mLayer, this) : nullptr;
    if (!prim)
        return;
    uint8_t* work = nullptr;
    if (mDrawWorkSize && sEffect::mpInstance)
        work = static_cast<uint8_t*>(sEffect::mpInstance->getTempBufferFor(list->getWorkerNo(), mDrawWorkSize));
    for (uint32_t k = 0; k < mGeneratorNum; ++k)
        drawEmitter(getEmitter(k), list, prim, strength, kBasePass, work);
}

uEffect2D::ScreenTransform uEffect2D::getScreenTransform(const Emitter* e, cDraw* list) const
{
    ScreenTransform t;
    const bool renderTarget = mControl & CONTROL_RENDER_TARGET;
    if ((mState & STATE_WORLD_POS) && !renderTarget && list) {
        const KxVector4 p = list->projectToScreen(KxVector3(e->mWorldAnchor.x, e->mWorldAnchor.y, e->mWorldAnchor.z));
        t.offset[0] = p.x + le::readF32(e->mpHeader + nE2d::kScreenOffsetX);
        t.offset[1] = p.y + le::readF32(e->mpHeader + nE2d::kScreenOffsetY);
    }
    const float s = mEffectScale;
    t.pos[0] = t.pos[1] = t.size = s;
    const sEffect* system = sEffect::mpInstance;
    const uint32_t type = getSizeAdjustType();
    if (type == 0 || renderTarget || !system || !list)
        return t;
    const cDraw::Rect& v = list->getViewport();
    const int32_t w = v.right - v.left, h = v.bottom - v.top;
    if (w == system->mDefaultScreenSize[0] && h == system->mDefaultScreenSize[1])
        return t;
    const float rx = float(w) / float(system->mDefaultScreenSize[0]);
    const float ry = float(h) / float(system->mDefaultScreenSize[1]);
    t.pos[0] = rx * s;
    t.pos[1] = ry * s;
    t.size = type == 1 ? rx * s : type == 2 ? ry * s : type == 3 ? std::min(rx, ry) * s : s;
    return t;
}

int32_t uEffect2D::getSortValue(const Emitter* e) const
{
    int32_t v = int32_t(uint32_t(e->mNo) + mDrawPriority);
    if (v == 32767)
        return 0;
    return v < 0 ? -1 : std::min(v, 32766);
}

void uEffect2D::getDesignSize(cDraw* list, int32_t& w, int32_t& h) const
{
    const uint8_t* common = mpEffect2D->getData();
    const cDraw::Rect v = list ? list->getViewport() : cDraw::Rect{};
    w = le::read16(common + nE2d::kDesignWidth);
    h = le::read16(common + nE2d::kDesignHeight);
    if (w == 0)
        w = v.right - v.left;
    if (h == 0)
        h = v.bottom - v.top;
}

void uEffect2D::drawEmitter(Emitter* e, cDraw* list, cPrim* prim, uint32_t strength, uint32_t pass, uint8_t* work)
{
    if (!(e->mFlags & Emitter::FLAG_DRAWN) || !e->hasLive())
        return;
    const uint16_t clip = le::read16(e->mpKindRecord + nE2d::kClipOffset);
    if (clip != 0 && (e->mPassWord[pass] & kClipAskBits)) {
        auto* block = static_cast<uint8_t*>(list->allocBlock(kClipBlockSize));
        if (block) {
            const uint8_t* c = e->mpKindRecord + clip;
            std::memset(block, 0, kClipBlockSize);
            std::memcpy(block, c + 8, 8);
            std::memcpy(block + 8, c + 4, 4);
            std::memcpy(block + 12, c + 16, 12);
            prim->setParam(kClipParamSlot, block);
        }
    }
    switch (e->mKind) {
        case 0:
            drawSprites(e, list, prim, strength, pass);
            break;
        case 1:
        case 2:
        case 3:
            drawLines(e, list, prim, strength, pass, work);
            break;
        case 4:
            drawModels(e, list, prim, strength, pass);
            break;
        default:
            break;
    }
}

void uEffect2D::drawSprites(Emitter* e, cDraw* list, cPrim* prim, uint32_t strength, uint32_t pass)
{
    const rEffect2D::ElementResources* resources = resourcesOf(e);
    const rTexture* texture = resources->mpTexture[pass];
    const rEffectAnim* anim = resources->getAnim();
    if (!texture || !anim)
        return;
    const ScreenTransform t = getScreenTransform(e, list);
    prim->setTexture(texture);
    const uint32_t slot = prim->mTexHandle & PrimTag::kTextureMask;
    const int32_t pivotX = int32_t(le::read32(e->mpKindRecord + nE2d::kPivotX));
    const int32_t pivotY = int32_t(le::read32(e->mpKindRecord + nE2d::kPivotY));
    const float depth = le::readF32(e->mpHeader + nE2d::kDepthWord);
    int32_t designW = 0, designH = 0;
    getDesignSize(list, designW, designH);
    const int32_t sort = getSortValue(e);
    for (Particle2D* p = e->mpLiveHead; p; p = p->mpNext) {
        const Tint tint = tintOf(p, mInterpolationWeight, strength, pass);
        if ((tint.colour >> 24) == 0)
            continue;
        const Sprite2DPart* part = spritePart(p);
        const float fraction = mTimeInterpolationRate;
        Pattern pattern;
        if (!patternOf(anim, p, fraction, pattern))
            continue;
        const float U = pattern.u, V = pattern.v, pw = pattern.w, ph = pattern.h;
        const uint8_t* animRecord = anim->getData() + uint64_t(p->mAnimNo) * kAnimRecordSize;

        float at[2];
        lerpPosition2D(p, fraction, at);
        const float x = at[0] * t.pos[0] + t.offset[0];
        const float y = at[1] * t.pos[1] + t.offset[1];
        const float kx = lerpSlot(part->mScaleX, p, fraction) * t.size;
        const float ky = lerpSlot(part->mScaleY, p, fraction) * t.size;
        const int16_t angle = int16_t(int32_t(lerpSlot(part->mAngle, p, fraction) * kAngleSteps));
        const float dw = float(le::read16(animRecord + kAnimDisplayWidth)) * kx;
        const float dh = float(le::read16(animRecord + kAnimDisplayHeight)) * ky;
        const float fx = dw / pw, fy = dh / ph;
        const float ox = float(pivotX), oy = float(pivotY);
        const float c = sinTable[(uint32_t(int32_t(angle)) + 1024) & 4095];
        const float s = sinTable[uint32_t(int32_t(angle)) & 4095];
        // Corner offsets from the centre, turned; the centre from the anchor.
        const float cx = -ox * kx + ox * fx, cy = -oy * ky + oy * fy;
        const float corner[4][2] = {{-ox * fx, -oy * fy},
                                    {(pw - ox) * fx, -oy * fy},
                                    {-ox * fx, (ph - oy) * fy},
                                    {(pw - ox) * fx, (ph - oy) * fy}};
        float turned[4][2];
        float box[4] = {1e30f, 1e30f, -1e30f, -1e30f};
        for (uint32_t i = 0; i < 4; ++i) {
            turned[i][0] = cx + corner[i][0] * c - corner[i][1] * s;
            turned[i][1] = cy + corner[i][0] * s + corner[i][1] * c;
            box[0] = std::min(box[0], turned[i][0]);
            box[1] = std::min(box[1], turned[i][1]);
            box[2] = std::max(box[2], turned[i][0]);
            box[3] = std::max(box[3], turned[i][1]);
        }
        float wx = x, wy = y;
        if (e->mDrawFlags & 1)
            wx = wrapCoordinate(x, designW);
        if (e->mDrawFlags & 2)
            wy = wrapCoordinate(y, designH);
        const Anchors anchors = wrapAnchors(wx, wy, box, e->mDrawFlags, designW, designH);

        const uint32_t w0 = p->mMaterial[pass][0];
        const uint32_t w1 = p->mMaterial[pass][1];
        uint32_t ul = uint32_t(U), ur = uint32_t(U + pw), vt = uint32_t(V), vb = uint32_t(V + ph);
        if (w0 & kMirrorU) {
            ul = uint32_t(U + pw) - 1;
            ur = uint32_t(U) - 1;
        }
        if (w0 & kMirrorV) {
            vt = uint32_t(V + ph) - 1;
            vb = uint32_t(V) - 1;
        }
        uint32_t uv[4][2] = {{ul, vt}, {ur, vt}, {ul, vb}, {ur, vb}};
        if (w0 & kQuarterTurn) {
            const uint32_t turnedUv[4][2] = {{ur - 1, vt}, {ur, vb}, {ul, vt}, {ul + 1, vb}};
            std::memcpy(uv, turnedUv, sizeof(uv));
        }
        const uint32_t header =
            (((w0 & ~kTextureBits) | (slot << PrimTag::kTextureShift)) & ~kSpriteClear) | kSpriteSet;
        for (uint32_t a = 0; a < anchors.num; ++a) {
            if (sort < 0)
                break;
            auto* v = static_cast<uint8_t*>(prim->getBuffer().reserve(4 * kVertexSize));
            if (!v)
                continue;
            for (uint32_t i = 0; i < 4; ++i) {
                uint8_t* q = v + i * kVertexSize;
                writeCommon(q, anchors.at[a][0] + turned[i][0], anchors.at[a][1] + turned[i][1], depth, tint.colour,
                            tint.blend);
                le::write16(q + 16, uint16_t(uv[i][0]));
                le::write16(q + 18, uint16_t(uv[i][1]));
                le::write32(q + 24, kSpriteWord24);
                std::memcpy(q + 28, kSpriteBytes28, sizeof(kSpriteBytes28));
            }
            prim->getBuffer().commit();
            prim->recordTag(header, w1 | kBillboardLayout, sort, v, 4);
        }
    }
}

void uEffect2D::drawLines(Emitter* e, cDraw* list, cPrim* prim, uint32_t strength, uint32_t pass, uint8_t* work)
{
    if (!work)
        return;
    const uint32_t kind = e->mKind;
    const bool ribbon = kind == 1;
    const uint32_t pointWord = le::read32(e->mpKindRecord + (kind == 3 ? nE2d::kPointWordLine : nE2d::kPointWord));
    const rEffect2D::ElementResources* resources = resourcesOf(e);
    const rEffectAnim* anim = resources->getAnim();
    uint32_t slot = 0;
    if (kind != 3) {
        const rTexture* texture = resources->mpTexture[pass];
        if (!texture || (ribbon && !anim))
            return;
        prim->setTexture(texture);
        slot = prim->mTexHandle & PrimTag::kTextureMask;
    }
    const ScreenTransform t = getScreenTransform(e, list);
    const float depth = le::readF32(e->mpHeader + nE2d::kDepthWord);
    int32_t designW = 0, designH = 0;
    getDesignSize(list, designW, designH);
    const int32_t sort = getSortValue(e);
    const bool closed = le::read32(e->mpKindRecord + nE2d::kLineFlags) & nE2d::kClosedLine;
    const uint32_t capacity = linePointCount2D(pointWord, closed);
    uint8_t* records = work;
    auto* local = reinterpret_cast<float(*)[2]>(work + capacity * kPointRecordSize);
    const float fraction = mTimeInterpolationRate;
    for (Particle2D* p = e->mpLiveHead; p; p = p->mpNext) {
        const uint32_t count = buildPoints2D(e, p, pointWord, closed, local);
        if (count == 0)
            continue;
        // The fill applies the strength.
        const Tint tint = tintOf(p, mInterpolationWeight, 256, pass);
        Pattern pattern{};
        if (ribbon && !patternOf(anim, p, fraction, pattern))
            continue;
        float at[2];
        lerpPosition2D(p, fraction, at);
        float x = at[0] * t.pos[0] + t.offset[0];
        float y = at[1] * t.pos[1] + t.offset[1];
        float sx = 1.0f, sy = 1.0f;
        if (ribbon) {
            sx = lerpSlot(spritePart(p)->mScaleX, p, fraction) * t.size;
            sy = lerpSlot(spritePart(p)->mScaleY, p, fraction) * t.size;
        }
        float box[4] = {1e30f, 1e30f, -1e30f, -1e30f};
        for (uint32_t i = 0; i < count; ++i) {
            local[i][0] *= sx;
            local[i][1] *= sy;
            box[0] = std::min(box[0], local[i][0]);
            box[1] = std::min(box[1], local[i][1]);
            box[2] = std::max(box[2], local[i][0]);
            box[3] = std::max(box[3], local[i][1]);
        }
        if (e->mDrawFlags & 1)
            x = wrapCoordinate(x, designW);
        if (e->mDrawFlags & 2)
            y = wrapCoordinate(y, designH);
        const Anchors anchors = wrapAnchors(x, y, box, e->mDrawFlags, designW, designH);
        const bool visible = kind == 1   ? fillRibbon2D(records, count, depth, tint.colour, strength, tint.blend, sy)
                             : kind == 2 ? fillStrip2D(records, count, depth, tint.colour, strength, tint.blend)
                                         : fillGradient2D(records, count, depth, tint.colour, strength, tint.blend);
        if (!visible)
            continue;
        const uint32_t w0 = p->mMaterial[pass][0];
        const uint32_t w1 = p->mMaterial[pass][1];
        const uint32_t header =
            ribbon ? ((w0 & ~(kRibbonClear | kTextureBits)) | kRibbonSet | (slot << PrimTag::kTextureShift))
                   : ((w0 & ~(kStripClear | kTextureBits)) | kStripSet |
                      (kind == 2 ? slot << PrimTag::kTextureShift : 0u));
        const uint32_t perPoint = ribbon ? 2 : 1;
        for (uint32_t a = 0; a < anchors.num && sort >= 0; ++a) {
            auto* v = static_cast<uint8_t*>(prim->getBuffer().reserve(count * perPoint * kVertexSize));
            if (!v)
                continue;
            for (uint32_t i = 0; i < count; ++i) {
                const uint8_t* r = records + i * kPointRecordSize;
                const float px = local[i][0] + anchors.at[a][0];
                const float py = local[i][1] + anchors.at[a][1];
                le::writeF32(records + i * kPointRecordSize, px);
                le::writeF32(records + i * kPointRecordSize + 4, py);
                const uint32_t colour = le::read32(r + 12);
                const int32_t blend = int32_t(int16_t(le::read16(r + 20)));
                if (!ribbon) {
                    uint8_t* q = v + i * kVertexSize;
                    std::memset(q, 0, kVertexSize);
                    le::writeF32(q, px);
                    le::writeF32(q + 4, py);
                    le::writeF32(q + 8, le::readF32(r + 8));
                    le::write32(q + 12, colour);
                    if (kind == 2) {
                        le::write16(q + 16, uint16_t(int16_t(le::readF32(r + 24) * kCoordScale)));
                        le::write16(q + 18, uint16_t(int16_t(le::readF32(r + 28) * kCoordScale)));
                    }
                    le::write16(q + 22, uint16_t(uint32_t(blend) + kBlendBias));
                    continue;
                }
                writeRibbonPoint(v + 2 * i * kVertexSize, local, count, i, px, py, le::readF32(r + 8), colour, blend,
                                 le::readF32(r + 16), pattern, w0);
            }
            prim->getBuffer().commit();
            prim->recordTag(header, ribbon ? (w1 | kBillboardLayout) : w1, sort, v, count * perPoint);
        }
    }
}

void uEffect2D::drawModels(Emitter* e, cDraw* list, cPrim* prim, uint32_t strength, uint32_t pass)
{
    const rModel* model = resourcesOf(e)->getModel();
    const int32_t sort = getSortValue(e);
    if (!model || sort < 0)
        return;
    const uint8_t* kind = e->mpKindRecord;
    const ScreenTransform t = getScreenTransform(e, list);
    const int32_t side = int32_t(float(le::read32(kind + nE2d::kModelSide)) * t.size);
    const int32_t half = side / 2;
    const bool offsetBlock = le::read32(kind + nE2d::kModelOffsetBlock) != 0 && e->mKindExtraOffset != 0;
    const bool flag = le::read32(kind + nE2d::kModelFlags) & kModelRequestFlag;
    const float fraction = mTimeInterpolationRate;
    Model2DView view;
    initModelView2D(view);
    beginModel2D(list, prim, model, le::read32(kind + nE2d::kModelOpenParam), view, sort);
    for (Particle2D* p = e->mpLiveHead; p; p = p->mpNext) {
        const Tint tint = tintOf(p, mInterpolationWeight, strength, pass);
        if ((tint.colour >> 24) == 0)
            continue;
        const Model2DPart* part = modelPart(p);
        float at[2];
        lerpPosition2D(p, fraction, at);
        const float x = at[0] * t.pos[0] + t.offset[0];
        const float y = at[1] * t.pos[1] + t.offset[1];
        Model2DRequest request;
        if (offsetBlock) {
            const auto* block =
                reinterpret_cast<const float(*)[2]>(reinterpret_cast<const uint8_t*>(p) + e->mKindExtraOffset);
            lerpOffset2D(block, p->current(), fraction, request.mOffset);
        }
        float rotation[4], scale[4];
        for (uint32_t k = 0; k < 4; ++k) {
            const float r0 = part->mRotation[p->previous()][k], r1 = part->mRotation[p->current()][k];
            const float s0 = part->mScale[p->previous()][k], s1 = part->mScale[p->current()][k];
            rotation[k] = r0 + (r1 - r0) * fraction;
            scale[k] = s0 + (s1 - s0) * fraction;
        }
        buildModelTransform2D(view, KxVector4(scale[0] * scale[3], scale[1] * scale[3], scale[2] * scale[3], 1.0f),
                              KxVector4(rotation[0], rotation[1], rotation[2], rotation[3]),
                              (part->mModelWord >> 8) & 0xF);
        const int32_t left = int32_t(x) - half, top = int32_t(y) - half;
        request.mGroup = uint8_t(part->mModelWord);
        request.mColour = tint.colour;
        request.mBlend = uint32_t(tint.blend);
        request.mMaterial[0] = p->mMaterial[pass][0];
        request.mMaterial[1] = p->mMaterial[pass][1];
        request.mParam = part->mModelParam;
        request.mFlag = flag;
        drawModel2D(list, prim, {left, top, left + side, top + side}, view, request);
    }
    endModel2D(list, prim);
}
