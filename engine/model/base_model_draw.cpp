#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <thread>

#include "engine/framework/main_system.h"
#include "engine/framework/unit_system.h"
#include "engine/math/geometry/geom_aabb.h"
#include "engine/math/geometry/geom_obb.h"
#include "engine/math/geometry/geom_sphere.h"
#include "engine/model/base_model.h"
#include "engine/model/draw_slots.h"
#include "engine/render/command_cache.h"
#include "engine/render/draw.h"
#include "engine/render/material.h"
#include "engine/render/render_system.h"
#include "engine/render/scene.h"
#include "engine/render/scene_system.h"
#include "engine/render/shader_system.h"
#include "engine/render/texture.h"
#include "engine/render/vertex_buffer.h"

namespace {

using namespace nModelDraw;

// The list's frustum tests answer the planes a shape lies wholly inside;
// the model's answers name the planes it crosses.
int32_t crossed(int32_t inside)
{
    return inside < 0 ? uBaseModel::kCulled : ~inside & cDraw::kInsideAll;
}

// Planes already known inside, from a crossed-plane mask.
uint32_t knownInside(int32_t crossedPlanes)
{
    return uint32_t(~crossedPlanes) & uint32_t(cDraw::kInsideAll);
}

KxVector3 xyz(const KxVector4& v)
{
    return {v.x, v.y, v.z};
}

// A bound record's oriented box, placed by world.
KxGeomOBB orientedBox(const rModel::Bound& bound, const KxMatrix44* world)
{
    KxMatrix44 coord;
    for (int r = 0; r < 4; ++r)
        coord.setRow(r, {bound.mOBB[r].x, bound.mOBB[r].y, bound.mOBB[r].z, r == 3 ? 1.0f : 0.0f});
    return KxGeomOBB(world ? coord * *world : coord, xyz(bound.mOBB[4]));
}

float fract(float a)
{
    return a - std::floor(a);
}

} // namespace

int32_t uBaseModel::testVisibility(cDraw* draw) const
{
    const int32_t level = getVFCullLevel();
    if (level == 0)
        return kNotTested;
    const KxGeomSphere sphere(xyz(mBoundingSphere), mBoundingSphere.w);
    int32_t r = crossed(draw->testSphere(sphere));
    if (r >= 0 && draw->isOccludedSphere(sphere))
        return kCulled;
    KxMatrix44 coord;
    for (int row = 0; row < 4; ++row)
        coord.setRow(row, mBoundingOBB[row]);
    const KxGeomOBB box(coord, xyz(mBoundingOBB[4]));
    if (r > 0 && r != kNotTested)
        r = crossed(draw->testOBBMasked(box, knownInside(r)));
    if (r >= 0 && draw->isOccludedOBB(box))
        return kCulled;
    if (r > 0 && level == 1)
        return kNotTested;
    return r;
}

int32_t uBaseModel::testPrimitiveVisibility(cDraw* draw, const rModel::Primitive& primitive, int32_t visibility) const
{
    if (visibility == kNotTested)
        return kNotTested;
    const rModel::Bound& bound = mpModel->getFirstBound(primitive);
    const KxMatrix44& w = getWorldMatrixRef();
    const uint32_t inside = knownInside(visibility);
    const bool rotated = (mDrawFlag & DRAW_ROTATED) != 0;
    const bool translated = (mDrawFlag & DRAW_TRANSLATED) != 0;
    int32_t r;
    if (rotated) {
        float scale = 0.0f;
        for (int row = 0; row < 3; ++row)
            scale = std::max(scale, w.m[row][0] * w.m[row][0] + w.m[row][1] * w.m[row][1] + w.m[row][2] * w.m[row][2]);
        const KxGeomSphere sphere(w.transformPoint(xyz(bound.mSphere)), bound.mSphere.w * std::sqrt(scale));
        r = crossed(draw->testSphereMasked(sphere, inside));
        if (r >= 0 && draw->isOccludedSphere(sphere))
            return kCulled;
    } else {
        const KxVector3 shift = translated ? KxVector3{w.m[3][0], w.m[3][1], w.m[3][2]} : KxVector3{0, 0, 0};
        const KxGeomAABB box(xyz(bound.mMin) + shift, xyz(bound.mMax) + shift);
        r = crossed(draw->testAABBMasked(box, inside));
        if (r >= 0 && draw->isOccludedAABB(box))
            return kCulled;
    }
    if (getVFCullLevel() != 3 || r <= 0 || r == kNotTested)
        return r;
    const KxGeomOBB box = orientedBox(bound, rotated || translated ? &w : nullptr);
    r = crossed(draw->testOBBMasked(box, knownInside(r)));
    if (r >= 0 && draw->isOccludedOBB(box))
        return kCulled;
    return r;
}

uint32_t uBaseModel::getCacheKind(cDraw* draw) const
{
    if (!mCacheMode)
        return kNoCacheKind;
    const uint16_t pass = draw->getLayerMask();
    const struct {
        uint16_t bit;
        uint32_t kind;
    } order[] = {{0x0001, 0}, {0x0008, 2}, {0x0200, 4}, {0x0004, 1}, {0x0100, 3}};
    for (const auto& entry : order) {
        if (pass & entry.bit)
            return entry.kind;
    }
    return kNoCacheKind;
}

float uBaseModel::noise(const KxVector3& position, uint32_t octaves, float lacunarity, float gain)
{
    // 0x38D24870 and 0x3E8BA2E9 as floats.
    constexpr float K1 = 0.00010027073f;
    constexpr float K2 = 0.27272728f;
    float sum = 0.0f, frequency = 1.0f, amplitude = 1.0f;
    for (uint32_t i = 0; i < octaves; ++i) {
        const float x = position.x * frequency * 0.01f;
        const float y = position.y * frequency * 0.01f;
        const float z = position.z * frequency * 0.01f;
        const float s1 = (fract(x) + z * K1 + K2) * (fract(x) + z * K1 + K2);
        const float y1 = fract(y + s1);
        const float z1 = fract(z + y1);
        const float s2 = (fract(s1) + z1 * K1 + K2) * (fract(s1) + z1 * K1 + K2);
        const float t = fract(s2 + y1);
        const float u = fract(t + z1);
        sum += std::fabs((u + z1) * 0.5f) * amplitude;
        amplitude *= gain;
        frequency *= lacunarity;
    }
    return sum;
}

namespace {

constexpr uint32_t kSlotWorldSwitch = 0x4FF;
constexpr uint32_t kWorldOption = 0xD3D37500;
constexpr uint32_t kWorldBlock = 0x163;
constexpr uint32_t kSlotSkinning = 0x507;
constexpr uint32_t kSlotPrepare612 = 0x612;
constexpr uint32_t kSlotPrepare61A = 0x61A;
constexpr uint32_t kSlotEnd55A = 0x55A;
constexpr uint32_t kSlotEnd38B = 0x38B;
constexpr uint32_t kSlotDissolve = 0x5D1;
constexpr uint32_t kDissolveOption = 0x950A65D3;
constexpr uint32_t kDissolveBlock = 0x22A;
// Texture parameters found in the package by name hash: the scene set-up's
// light mask and readable depth, and the dissolve pattern.
constexpr uint32_t kLightMaskTextureBase = 0xC496E000;
constexpr uint32_t kSceneDepthTextureBase = 0x377B6000;
constexpr uint32_t kDissolveTextureBase = 0x45FBB000;
constexpr uint32_t kObjectSpaceBlock = 0x23C;
constexpr uint32_t kSlotTechnique = 0x581;
constexpr uint32_t kShadowVariantBlock = 0x217;
constexpr uint32_t kSlotLayout = 0x610;
constexpr uint32_t kLayoutOption = 0x5CC2D611;
constexpr uint32_t kDeclarationA = 0x2F55C03D;
constexpr uint32_t kDeclarationB = 0x4325A03E;
constexpr uint32_t kSlotShadow = 0x6A1;
constexpr uint32_t kShadowCameraBlock = 0x250;
constexpr uint32_t kAmbientMaskBlock = 0x26D;
constexpr uint32_t kMultiShadowSlots[4] = {0x767, 0x768, 0x769, 0x76A};
// The noise parameters of noise-animated materials: the phases and
// period, and the 16 values written each frame.
constexpr uint32_t kNoisePhases = 0xCEB0F239;
constexpr uint32_t kNoiseValues = 0x65BA723B;
// Scene passes whose transparent primitives sort back to front.
constexpr uint32_t kBackToFrontPasses[2] = {15, 17};
constexpr uint16_t kPassNoDissolve = 0x0208;
// The state a cached draw is recorded and replayed under.
constexpr uint32_t kSlotCachedLighting = 0x551;
constexpr uint32_t kCachedLightingDefault = 0xDC240577;
constexpr uint32_t kSlotCachedShading = 0x6ED;
constexpr uint32_t kSlotCached553 = 0x553;
constexpr uint32_t kCached553Option = 0x1E320554;
constexpr uint32_t kSlotCached717 = 0x717;
constexpr uint32_t kSlotCached4E8 = 0x4E8;
constexpr uint32_t kSlotCached4D4 = 0x4D4;
constexpr uint32_t kCachedBlock = 0x203;
constexpr uint16_t kPassSpecial = 0x8000;

// Binds texture (none unbinds) into the package's texture parameter whose
// name hash is the base's; nothing when the package has no such object.
void bindByHash(cDraw* draw, uint32_t base, nDraw::Texture* texture)
{
    const sShader2* shaders = sShader2::mpInstance;
    if (const uint32_t code = shaders ? shaders->findObject(base) : 0)
        sScene::bindTexture(draw, code & kIndexMask, texture, base);
}

int32_t clampTrunc(float v, int32_t high)
{
    if (!(v > 0.0f))
        return 0;
    return v >= float(high) ? high : int32_t(v);
}

// The largest row length of the 3x3 part.
float rowScale(const KxMatrix44& w)
{
    float scale = 0.0f;
    for (int row = 0; row < 3; ++row)
        scale = std::max(scale, w.m[row][0] * w.m[row][0] + w.m[row][1] * w.m[row][1] + w.m[row][2] * w.m[row][2]);
    return std::sqrt(scale);
}

bool isBackToFront(uint32_t pass)
{
    return pass == kBackToFrontPasses[0] || pass == kBackToFrontPasses[1];
}

uint32_t renderFrame()
{
    return sRender::mpInstance ? sRender::mpInstance->getFrame() : 0;
}

bool commandCachingOn()
{
    return sUnit::mpInstance && sUnit::mpInstance->isDrawCommandCacheOn();
}

} // namespace

void uBaseModel::draw(cDraw* list)
{
    const bool normal = (list->getLayerMask() & PASS_NORMAL) != 0;
    const uint16_t viewBit = uint16_t(1u << (list->getView() & 15));
    std::atomic_ref<uint16_t> work(mViewDrawWork);
    std::atomic_ref<uint32_t> state(mDrawState);
    if (normal) {
        work.fetch_and(uint16_t(~viewBit));
        state.fetch_or(1);
    }
    if (mpModel && mTransparency != 0.0f) {
        const int32_t visibility = testVisibility(list);
        if (visibility >= 0) {
            KxVector4 sortPos;
            getSortPosition(&sortPos);
            prepareDraw(list);
            const int32_t extra = setupShadowReceive(list);
            const uint32_t kind = getCacheKind(list);
            if (!(commandCachingOn() && kind != kNoCacheKind && mTransparency >= 1.0f &&
                  drawCached(kind, list, mpModel, mpMaterials, sortPos, visibility, extra)))
                drawPass(list, mpModel, mpMaterials, sortPos, visibility, extra);
            toDefault(list, kSlotEnd55A);
            list->setParam(kSlotEnd38B, 0, 0);
            if (getDissolveEnable())
                toDefault(list, kSlotDissolve);
        }
    }
    if (normal) {
        work.fetch_or(viewBit);
        state.fetch_or(1);
    }
}

void uBaseModel::prepareDraw(cDraw* draw)
{
    const uint32_t frame = renderFrame();
    std::atomic_ref<uint32_t> prepare(mPrepareFrame);
    std::atomic_ref<uint32_t> prepared(mPreparedFrame);
    uint32_t seen = prepare.load();
    if (seen != frame && prepare.compare_exchange_strong(seen, frame)) {
        for (uint32_t i = 0; i < mMaterialNum; ++i) {
            if (mpMaterials[i])
                mpMaterials[i]->applyAnimationToBuffers();
        }
        prepared.store(frame, std::memory_order_release);
    } else {
        // No list may record a half-prepared material.
        while (prepared.load(std::memory_order_acquire) != prepare.load())
            std::this_thread::yield();
    }

    const KxMatrix44& w = getWorldMatrixRef();
    if (getFixPosition()) {
        toDefault(draw, kSlotWorldSwitch);
    } else {
        toObject(draw, kSlotWorldSwitch, kWorldOption);
        if (float* block = bindNewBlock(draw, kWorldBlock, 12))
            writeColumns(w, block);
    }
    toDefault(draw, kSlotPrepare612);
    nDraw::Scene* scene = draw->getScene();
    bindByHash(draw, kLightMaskTextureBase, scene ? scene->mpLightMask : nullptr);
    if (draw->getLayerMask() & PASS_LIGHT) {
        KxVector4 sphere{mLightReceivePos.x, mLightReceivePos.y, mLightReceivePos.z, LightReciver};
        if ((getLightAttr() & 2) && getParent() && getParent()->isKindOf(&uBaseModel::DTI())) {
            const auto* parent = static_cast<const uBaseModel*>(getParent());
            sphere = {parent->mLightReceivePos.x, parent->mLightReceivePos.y, parent->mLightReceivePos.z,
                      parent->LightReciver};
        }
        if (sScene* scene = sScene::mpInstance) {
            scene->setupAmbientLighting(draw, mLightGroup, (getLightAttr() & 4) ? 7 : 5, sphere);
            scene->setupMaterialDraw(draw, mLightGroup, getMaxLightNum(), mBoundingSphere);
        }
    }
    draw->setROPTestValue(mTransparency);
    bindByHash(draw, kSceneDepthTextureBase, scene ? scene->mpReadableDepth : nullptr);
    if (getDissolveEnable() && !(draw->getLayerMask() & kPassNoDissolve)) {
        const sShader2* shaders = sShader2::mpInstance;
        const rShader2::Object* o = shaders ? shaders->getObject(kDissolveBlock) : nullptr;
        if (o && o->getKind() == rShader2::KIND_CBUFFER) {
            const uint32_t floats = uint32_t(o->mData.size());
            if (float* block = bindNewBlock(draw, kDissolveBlock, floats))
                std::memcpy(block, o->mData.data(), floats * sizeof(float));
        }
        toObject(draw, kSlotDissolve, kDissolveOption);
        const sScene* scenes = sScene::mpInstance;
        bindByHash(draw, kDissolveTextureBase, scenes ? scenes->getSystemTexture(sScene::TEX_NOISE) : nullptr);
    }
    toDefault(draw, kSlotPrepare61A);
    if (mLightFlag & LIGHT_NOISE)
        applyNoiseAnimation();
    if (mLightFlag & LIGHT_OBJECT_SPACE) {
        if (float* block = bindNewBlock(draw, kObjectSpaceBlock, 28)) {
            const KxVector4& origin = mpModel->getOrigin();
            block[0] = origin.x;
            block[1] = origin.y;
            block[2] = origin.z;
            block[3] = mpModel->getExtent();
            writeColumns(w, block + 4);
            writeColumns(w.getInverse(), block + 16);
        }
    }
}

void uBaseModel::applyNoiseAnimation()
{
    const float t = sMain::mpInstance ? float(sMain::mpInstance->getFrameTimer()) : 0.0f;
    for (uint32_t i = 0; i < mMaterialNum; ++i) {
        nDraw::Material* material = mpMaterials[i];
        if (!material)
            continue;
        float phases[8] = {};
        float period = 120.0f;
        if (const float* p = material->findParameter(kNoisePhases)) {
            std::copy(p, p + 8, phases);
            period = p[41];
        }
        float out[16];
        for (uint32_t j = 0; j < 8; ++j) {
            const float f = std::floor((phases[j] + t) / period);
            const float k = float(j + 1);
            out[2 * j] = noise({k * f, 7 * k * f, k * f}, 4, 2.0f, 0.5f);
            out[2 * j + 1] = noise({7 * k * f, k * f, 7 * k * f}, 4, 2.0f, 0.5f);
        }
        if (float* values = material->findParameter(kNoiseValues))
            std::copy(std::begin(out), std::end(out), values);
    }
}

bool uBaseModel::isCandidate(const rModel::Primitive& p, uint16_t passMask, uint32_t lodMask) const
{
    return isPartsDisp(p.getPartNo()) && p.isDrawable() && (p.getLODBits() & lodMask) && (p.mDrawMode & passMask);
}

void uBaseModel::getSortKeys(cDraw* draw, const KxVector4& sortPos, uint32_t* front, uint32_t* back) const
{
    const float depth = viewDepth(draw->getViewMatrix(), {sortPos.x, sortPos.y, sortPos.z});
    const float radius = mBoundingSphere.w;
    *back = uint32_t(0x7FFF - clampTrunc(depth + float(mPriorityBias) + radius, 0x7FFF)) << 12;
    *front = mDrawPriority << 24 | uint32_t(clampTrunc(depth + radius, 0xFFFFFF));
}

uint32_t uBaseModel::getLODMask(cDraw* draw, const KxVector4& sortPos) const
{
    const int32_t type = getLODType();
    if (type >= 0)
        return uint32_t(type);
    const KxVector3* eye = draw->getEyePosition();
    const float dx = sortPos.x - eye->x, dy = sortPos.y - eye->y, dz = sortPos.z - eye->z;
    const float dist = std::trunc(std::sqrt(dx * dx + dy * dy + dz * dz));
    if (dist > mLODLowDist)
        return 4;
    if (dist > mLODMidDist)
        return 2;
    return 1;
}

void uBaseModel::drawPass(cDraw* draw, rModel* model, nDraw::Material* const* materials, const KxVector4& sortPos,
                          int32_t visibility, int32_t)
{
    const nDraw::StateSnapshot& targets = draw->getState().snapshot;
    nDraw::RenderTargetView* colour = targets.colour[0];
    nDraw::DepthStencilView* depthTarget = targets.depth;
    recordPrimitives(draw, model, materials, sortPos, visibility);
    // Materials may bind targets of their own.
    if (draw->getState().snapshot.colour[0] != colour)
        draw->setRenderTarget(colour, depthTarget, 0);
}

void uBaseModel::recordPrimitives(cDraw* draw, rModel* model, nDraw::Material* const* materials,
                                  const KxVector4& sortPos, int32_t visibility)
{
    const uint16_t passMask = draw->getLayerMask();
    if (skipsPass(draw, sortPos) || !model || model->getPrimitiveNum() == 0)
        return;
    if (nDraw::IndexBuffer* indices = model->getIndexBuffer()) {
        draw->setIndexBuffer(indices);
        indices->stampInUse();
    }
    const KxMatrix44* view = draw->getViewMatrix();
    const uint32_t lodMask = getLODMask(draw, sortPos);
    uint32_t frontKey, backKey;
    getSortKeys(draw, sortPos, &frontKey, &backKey);
    const bool perPartLights = (getLightAttr() & 1) && (passMask & PASS_LIGHT) && !(mCacheMode && commandCachingOn());
    const KxMatrix44& w = getWorldMatrixRef();
    const float scale = rowScale(w);
    nDraw::VertexBuffer* vertices = model->getVertexBuffer();
    uint32_t open = ~0u;
    for (uint32_t i = 0; i < model->getPrimitiveNum(); ++i) {
        const rModel::Primitive& p = model->getPrimitive()[i];
        if (!isCandidate(p, passMask, lodMask) ||
            (visibility != kNotTested && testPrimitiveVisibility(draw, p, visibility) < 0))
            continue;
        if (p.getMaterialNo() != open) {
            if (open != ~0u)
                draw->endMaterial();
            open = p.getMaterialNo();
            draw->beginMaterial(materials[open]);
            if (passMask == kPassSpecial)
                draw->bindStockStream(cDraw::STREAM_FIXED, 0);
        }
        drawParts(draw, p);
        draw->setVertexStream(vertices, p.mStride, p.mVertexOffset);
        if (vertices)
            vertices->stampInUse();
        setupPrimitive(draw, *model, i);
        const uint32_t pass = draw->getStateWord() & 0x1F;
        uint32_t key;
        const rModel::Bound& bound = model->getFirstBound(p);
        if (!isBackToFront(pass)) {
            key = (frontKey + p.mKeyBias) << 5;
        } else if (p.sortsByOwnDepth()) {
            const KxVector3 c = getAnchorMatrix(bound).transformPoint(xyz(bound.mSphere));
            const int32_t d = int32_t(std::trunc(viewDepth(view, c) + float(mPriorityBias)));
            key = (((0x7FFFu - uint32_t(std::clamp(d, 0, 0x7FFF))) << 12) + p.mKeyBias) << 5;
        } else {
            key = (backKey + p.mKeyBias) << 5;
        }
        draw->setStateWord(key | pass);
        if (perPartLights && sScene::mpInstance) {
            const KxVector3 c = w.transformPoint(xyz(bound.mSphere));
            sScene::mpInstance->setupMaterialDraw(draw, mLightGroup, getMaxLightNum(),
                                                  {c.x, c.y, c.z, bound.mSphere.w * scale});
        }
        draw->setTechnique();
        draw->drawIndexed(p.mIndexCount, p.mFirstIndex, p.mBaseVertex);
        draw->flushState();
    }
    if (open != ~0u)
        draw->endMaterial();
}

bool uBaseModel::skipsPass(cDraw* draw, const KxVector4&) const
{
    return (draw->getLayerMask() & PASS_NONE) != 0;
}

const KxMatrix44& uBaseModel::getAnchorMatrix(const rModel::Bound&) const
{
    return getWorldMatrixRef();
}

void uBaseModel::drawParts(cDraw* draw, const rModel::Primitive& primitive)
{
    const nDraw::Scene* scene = draw->getScene();
    const uint32_t mode = getDrawMode() & primitive.mDrawMode;
    const bool bit2 = (mode & 0x4) != 0, bit8 = (mode & 0x100) != 0;
    const uint32_t pass = draw->getStateWord() & 0x1F;
    if (scene && (mode & 0x104)) {
        if (!(scene->getAttributes() & nDraw::Scene::ATTR_LIGHT_MASK)) {
            static constexpr uint32_t kCodes[2][2] = {{0xF75A06E5, 0x845366E4}, {0x20ED86E7, 0x53E4E6E6}};
            toObject(draw, kSlotTechnique, kCodes[pass == 17][bit2]);
        } else {
            static constexpr uint32_t kVariants[4] = {0x93455588, 0x80F91785, 0xF3F07786, 0x3EB29787};
            uint32_t index = 0;
            float z = 0.0f;
            if (pass == 17 && getMultiShadowReceive())
                index = bit2 ? (bit8 ? 3 : 1) : 2;
            else if (pass == 17)
                z = 1.0f;
            toObject(draw, kSlotTechnique, kVariants[index]);
            if (float* block = bindNewBlock(draw, kShadowVariantBlock, 3)) {
                block[0] = bit2 ? 1.0f : 0.0f;
                block[1] = bit8 ? 1.0f : 0.0f;
                block[2] = z;
            }
        }
    } else {
        toDefault(draw, kSlotTechnique);
    }
    const uint32_t declaration = primitive.mVertexDecl;
    if (draw->getState().samplerWords[0] != declaration)
        draw->setSamplerWord(0, declaration);
    // The selector names the primitive type the draw list submits with.
    const uint32_t word = draw->getShaderWord();
    const uint32_t selector = primitive.getStateSelector();
    if ((word >> 21 & 0xFF) != selector)
        draw->setShaderWord((word & ~(0xFFu << 21)) | selector << 21);
    if (declaration == kDeclarationA || declaration == kDeclarationB)
        toObject(draw, kSlotLayout, kLayoutOption);
    else
        toDefault(draw, kSlotLayout);
    static constexpr uint32_t kShaderVariants[6][2] = {{0, 0},
                                                       {0xF68AC501, 0xC2EFC509},
                                                       {0x77231502, 0x4346150A},
                                                       {0x21D7B504, 0x2177050C},
                                                       {0x21D7B504, 0x2177050C},
                                                       {0x8A480506, 0x8AE8B50E}};
    const uint32_t variant = std::min(primitive.getVertexShaderVariant(), 5u);
    if (variant == 0)
        return;
    const uint32_t row = variant == 5 && declaration == kDeclarationA ? 3 : variant;
    toObject(draw, kSlotWorldSwitch, kShaderVariants[row][0]);
    toObject(draw, kSlotSkinning, kShaderVariants[row][1]);
}

int32_t uBaseModel::setupShadowReceive(cDraw* draw)
{
    const uint32_t mode = getDrawMode();
    const bool group0 = (mode & 0xC) == 0xC, group1 = (mode & 0x300) == 0x300;
    toObject(draw, kSlotShadow, group0 || group1 ? 0xC922F6A2 : 0x7AACD6A4);
    int32_t result = kCulled;
    const nDraw::Scene* scene = draw->getScene();
    const bool lightMask = scene && (scene->getAttributes() & nDraw::Scene::ATTR_LIGHT_MASK);
    const bool normal = (draw->getLayerMask() & PASS_NORMAL) != 0;
    sScene* scenes = sScene::mpInstance;
    if (scene && !lightMask) {
        if (normal && (mode & 0x104) && scenes && draw->saveState(true)) {
            if (scenes->applyShadowGroup(draw, (mode & 0x4) ? 0 : 1)) {
                result = testVisibility(draw);
                if (result >= 0) {
                    if (float* block = bindNewBlock(draw, kShadowCameraBlock, 16))
                        std::memcpy(block, draw->getViewProjectionMatrix()->m, 16 * sizeof(float));
                }
            }
            draw->restoreState(true);
        }
        if (result < 0)
            toDefault(draw, kSlotShadow);
    }
    if (getMultiShadowReceive()) {
        static constexpr uint32_t kCodes[2][2][2] = {{{0x96B0E6A4, 0xE5B986A4}, {0x253EC6A2, 0x5637A6A2}},
                                                     {{0x70A226A4, 0x03AB46A4}, {0xC32C06A2, 0xB02566A2}}};
        toObject(draw, kMultiShadowSlots[0], kCodes[0][group0][0]);
        toObject(draw, kMultiShadowSlots[1], kCodes[0][group0][1]);
        toObject(draw, kMultiShadowSlots[2], kCodes[1][group1][0]);
        toObject(draw, kMultiShadowSlots[3], kCodes[1][group1][1]);
        if (lightMask && normal && scenes) {
            if (mode & 0x104) {
                const uint32_t groups = ((mode & 0x100) ? 2 : 0) | ((mode & 0x4) ? 1 : 0);
                scenes->setupShadows(draw, groups, getMaxNumGroup0MultiShadowReceive(),
                                     getMaxNumGroup1MultiShadowReceive(),
                                     {mBoundingSphere.x, mBoundingSphere.y, mBoundingSphere.z, mBoundingSphere.w});
            } else {
                scenes->clearShadows(draw);
            }
        }
    } else {
        for (uint32_t slot : kMultiShadowSlots)
            toDefault(draw, slot);
    }
    if (float* block = bindNewBlock(draw, kAmbientMaskBlock, 4)) {
        const bool masked =
            (mAmbientMask.x != 0 || mAmbientMask.y != 0 || mAmbientMask.z != 0 || mAmbientMask.w != 0) && scene &&
            scene->mpAmbientMask;
        const KxVector4 v = masked ? mAmbientMask : KxVector4{0, 0, 0, 0};
        block[0] = v.x;
        block[1] = v.y;
        block[2] = v.z;
        block[3] = v.w;
    }
    return result;
}

void uBaseModel::testPartVisibility(cDraw* draw, std::span<uint32_t> bits, rModel* model, int32_t visibility,
                                    uint32_t lodMask)
{
    const uint16_t passMask = draw->getLayerMask();
    uint32_t n = 0;
    for (uint32_t i = 0; i < model->getPrimitiveNum(); ++i) {
        const rModel::Primitive& p = model->getPrimitive()[i];
        if (!isCandidate(p, passMask, lodMask))
            continue;
        if (n / 32 >= bits.size())
            return;
        const bool seen = visibility == kNotTested || testPrimitiveVisibility(draw, p, visibility) >= 0;
        bits[n / 32] = (bits[n / 32] & ~(1u << n % 32)) | uint32_t(seen) << n % 32;
        ++n;
    }
}

bool uBaseModel::drawCached(uint32_t kind, cDraw* draw, rModel* model, nDraw::Material* const* materials,
                            const KxVector4& sortPos, int32_t visibility, int32_t extra)
{
    const uint32_t frame = renderFrame();
    const uint32_t lodMask = getLODMask(draw, sortPos);
    const uint32_t animating = (mMaterialAnimating * ((frame & 1) ? 2 : 1)) & 3;
    const uint32_t key[2] = {draw->getCacheKeyWord(),
                             kind << 2 | animating | ((draw->getView() + 1) & 0xF) << 5 | (lodMask & 7) << 9};
    const auto tryLock = [](DrawCacheEntry& e) {
        uint32_t free = kCacheFree;
        return std::atomic_ref<uint32_t>(e.mLock).compare_exchange_strong(free, kCacheHeld);
    };
    const auto unlock = [](DrawCacheEntry& e) { std::atomic_ref<uint32_t>(e.mLock).store(kCacheFree); };
    const auto keyOf = [](DrawCacheEntry& e, int i) { return std::atomic_ref<uint32_t>(e.mKey[i]).load(); };
    DrawCacheEntry* entry = nullptr;
    for (DrawCacheEntry& e : mDrawCache) {
        if (keyOf(e, 0) != key[0] || keyOf(e, 1) != key[1] || !tryLock(e))
            continue;
        // Claimed for another key since it was read.
        if (keyOf(e, 0) == key[0] && keyOf(e, 1) == key[1]) {
            entry = &e;
            break;
        }
        unlock(e);
    }
    std::atomic_ref<int32_t> free(mDrawCacheFree);
    while (!entry) {
        const int32_t n = free.fetch_sub(1) - 1;
        if (n < 0)
            return false;
        DrawCacheEntry& e = mDrawCache[n];
        if (!tryLock(e))
            continue;
        std::atomic_ref<uint32_t> used(e.mFrame);
        uint32_t last = used.load();
        if (last == frame || !used.compare_exchange_strong(last, frame)) {
            unlock(e);
            continue;
        }
        std::atomic_ref<uint32_t>(e.mKey[0]).store(key[0]);
        std::atomic_ref<uint32_t>(e.mKey[1]).store(key[1]);
        delete e.mpCache;
        e.mpCache = nullptr;
        entry = &e;
    }

    if (kind == 0) {
        const nDraw::Scene* scene = draw->getScene();
        const sRender* render = sRender::mpInstance;
        const int32_t mode = scene ? scene->getLightAccumulationLayout() : -1;
        const bool byMode = scene && !(render && render->isMaterialSetupPartOff()) &&
                            (scene->getAttributes() & nDraw::Scene::ATTR_LIGHT_PREPASS) && mode >= 0 && mode <= 2;
        static constexpr uint32_t kModeCodes[3] = {0x3DCF8557, 0xFA80B558, 0x6820D559};
        toObject(draw, kSlotCachedLighting, byMode ? kModeCodes[mode] : kCachedLightingDefault);
        toDefault(draw, kSlotCachedShading);
        toObject(draw, kSlotCached553, kCached553Option);
    } else {
        toObject(draw, kSlotCachedLighting, kCachedLightingDefault);
    }
    toDefault(draw, kSlotCached717);
    if (entry->mpCache && !entry->mpCache->isValid(*draw)) {
        delete entry->mpCache;
        entry->mpCache = nullptr;
    }

    uint32_t frontKey, backKey;
    getSortKeys(draw, sortPos, &frontKey, &backKey);
    if (!entry->mpCache) {
        const cDraw::Param noted[3] = {draw->getParam(kSlotCached4E8), draw->getParam(kSlotCached4D4),
                                       draw->getParam(kCachedBlock)};
        const uint32_t before = draw->getTagNum();
        draw->beginRecord();
        drawPass(draw, model, materials, sortPos, kNotTested, extra);
        draw->setParam(kSlotCached4E8, noted[0].mValue, noted[0].mId);
        draw->setParam(kSlotCached4D4, noted[1].mValue, noted[1].mId);
        if (noted[2].mValue)
            draw->setParam(kCachedBlock, noted[2].mValue, noted[2].mId);
        else
            toDefault(draw, kCachedBlock);
        toDefault(draw, kSlotCached717);
        entry->mpCache = draw->endRecord(nullptr);
        entry->mFrontKey = frontKey;
        entry->mBackKey = backKey;
        if (!entry->mpCache) {
            // What the cache could not hold stays on the list as drawn.
            const bool drawn = draw->getTagNum() > before;
            entry->mUncached = drawn;
            unlock(*entry);
            return drawn;
        }
        entry->mUncached = 0;
    }

    nDraw::CommandCache* cache = entry->mpCache;
    std::span<uint32_t> enable = cache->getEnableBits();
    const uint16_t passMask = draw->getLayerMask();
    uint32_t candidates = 0;
    for (uint32_t i = 0; i < model->getPrimitiveNum(); ++i)
        candidates += isCandidate(model->getPrimitive()[i], passMask, lodMask);
    // Per-primitive culling needs one command per primitive.
    if (visibility != 0 && visibility != kNotTested && candidates == cache->getCommandNum())
        testPartVisibility(draw, enable, model, visibility, lodMask);
    else
        std::fill(enable.begin(), enable.end(), ~0u);
    const uint32_t frontShift = frontKey - entry->mFrontKey;
    const uint32_t backShift = backKey - entry->mBackKey;
    const auto rekey = [frontShift, backShift](uint32_t k) {
        const uint32_t shift = isBackToFront(k >> 27) ? backShift : frontShift;
        return (k & ~0x7FFFFFFu) | ((k + shift) & 0x7FFFFFFu);
    };
    if (nDraw::IndexBuffer* indices = model->getIndexBuffer())
        indices->stampInUse();
    if (nDraw::VertexBuffer* vertices = model->getVertexBuffer())
        vertices->stampInUse();
    for (uint32_t i = 0; i < mMaterialNum; ++i) {
        nDraw::Texture* textures[32];
        const uint32_t n = materials[i] ? materials[i]->getTextures(textures, 32) : 0;
        for (uint32_t t = 0; t < n; ++t)
            textures[t]->stampInUse();
    }
    if (!draw->drawCommandCache(cache, rekey)) {
        delete cache;
        entry->mpCache = nullptr;
        unlock(*entry);
        return false;
    }
    std::atomic_ref<uint32_t>(entry->mFrame).store(frame);
    unlock(*entry);
    return true;
}
