// Primitive models: the groups of a model resource drawn straight into a
// recorder's draw list with a world matrix, colour and flags per draw,
// under the list's camera or a camera of the recorder's own.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/render/draw.h"
#include "engine/render/material.h"
#include "engine/render/model_2d.h"
#include "engine/render/prim.h"
#include "engine/render/primitive_system.h"
#include "engine/render/scene_system.h"
#include "engine/render/vertex_buffer.h"

namespace {

const PrimModelAccess* gModelAccess = nullptr;

// Layer-mask bits of the depth-only lists.
constexpr uint16_t kDepthOnlyLayers = 0x8 | 0x200;
// Word 1 flags of model draws.
constexpr uint32_t kFlagsReduced = 0x1 | 0x200000 | 0x1000000;
constexpr uint32_t kFlagsSorted = 0x2000000 | 0x20000000 | 0x40000000;
constexpr uint32_t kFlagsOwnIntensity = 0x1 | 0x200000 | 0x1000000 | 0x2000000;
constexpr uint32_t kFlagsSlot6 = 0x20000000 | 0x40000000;
constexpr uint32_t kModelSlot = 6;
constexpr uint32_t kMaxDepth = 32767;
constexpr uint32_t kMaxPriority = 0x7FFF000;
constexpr uint32_t kOpaqueSortPass = 15;
constexpr uint32_t kTopologyShift = 21;
// Package names of the model draw's constant blocks: the colour block
// ([0-2] colour, [3] intensity of its own, [4-6] scale, [7] extra value,
// [8-13] the caller's word pairs) and the extra mode's two words.
constexpr const char* kColourBlockName = "CBPrimModel";
constexpr const char* kExtraBlockName = "CBPrimModelExtra";
constexpr uint32_t kColourFloats = 16;

bool isDepthOnly(const cDraw* list)
{
    return (list->getLayerMask() & kDepthOnlyLayers) != 0;
}

float wordAsFloat(uint32_t word)
{
    float f;
    std::memcpy(&f, &word, sizeof(f));
    return f;
}

// The world matrix's rows 0-2 as three registers of the world block.
void writeWorld(cDraw* list, const KxMatrix44& world)
{
    if (float* block = list->newConstantBlock(cDraw::SLOT_WORLD, 12)) {
        for (int c = 0; c < 3; ++c)
            for (int r = 0; r < 4; ++r)
                block[c * 4 + r] = world.m[r][c];
        list->setParam(cDraw::SLOT_WORLD, reinterpret_cast<uintptr_t>(block), list->getParam(cDraw::SLOT_WORLD).mId);
    }
}

// Clamped view depth of the world matrix's translation.
uint32_t viewDepth(const cDraw* list, const KxMatrix44& world)
{
    const KxMatrix44& v = *list->getViewMatrix();
    const float d = -(world.m[3][0] * v.m[0][2] + world.m[3][1] * v.m[1][2] + world.m[3][2] * v.m[2][2] + v.m[3][2]);
    return uint32_t(std::clamp(std::isnan(d) ? 0.0f : d, 0.0f, float(kMaxDepth)));
}

// The group's stream, declaration and primitive type, then its draw.
bool recordGroup(cDraw* list, const PrimModelGroup& g)
{
    if (g.mIndexCount < 0)
        return false;
    if (list->getState().samplerWords[0] != g.mVertexDecl)
        list->setSamplerWord(0, g.mVertexDecl);
    const uint32_t word = list->getShaderWord();
    if ((word >> kTopologyShift & 0xFF) != g.mTopology)
        list->setShaderWord((word & ~(0xFFu << kTopologyShift)) | g.mTopology << kTopologyShift);
    list->setVertexStream(g.mpVertices, g.mStride, g.mVertexOffset);
    if (g.mpVertices)
        g.mpVertices->stampInUse();
    list->setTechnique();
    const bool drawn = list->drawIndexed(uint32_t(g.mIndexCount), g.mFirstIndex, g.mBaseVertex);
    list->flushState();
    return drawn;
}

} // namespace

void cPrim::setModelAccess(const PrimModelAccess* access)
{
    gModelAccess = access;
}

const PrimModelAccess* getPrimModelAccess()
{
    return gModelAccess;
}

void cPrim::bindModel(cDraw* list, const rModel* model)
{
    if (model != mpModel) {
        mpModel = model;
        mModelPart = -1;
    }
    nDraw::IndexBuffer* indices = model && gModelAccess ? gModelAccess->getIndexBuffer(model) : nullptr;
    if (!indices)
        return;
    indices->stampInUse();
    if (list->getBoundStream().indexBuffer != indices)
        list->setIndexBuffer(indices);
}

void cPrim::setupModel(cDraw* list, const rModel* model, const KxVector4& bounds, uint32_t lightMask)
{
    if (sScene* scene = sScene::mpInstance) {
        scene->setupAmbientLighting(
            list, lightMask, sScene::AMBIENT_SH | sScene::AMBIENT_SHADOW_REGIONS | sScene::AMBIENT_ENV_CUBE, bounds);
        const sPrimitive* system = sPrimitive::mpInstance;
        scene->setupMaterialDraw(list, lightMask, system ? system->mPrimModelLtNum : 0, bounds);
    }
    bindModel(list, model);
    if (mModelExtra[0] != 0) {
        const float words[2] = {wordAsFloat(mModelExtra[1]), wordAsFloat(mModelExtra[2])};
        sPrimitive::writeNamedBlock(list, kExtraBlockName, words, 2);
    }
}

void cPrim::beginModelCamera(cDraw* list, const rModel* model, const KxVector4& bounds, uint32_t lightMask,
                             const ModelCamera& camera, uint32_t param)
{
    mModelView.lookAt(camera.mEye, camera.mTarget, camera.mUp);
    mModelProjection.setPerspective(camera.mNear, camera.mFar, camera.mFOV * (3.14159265f / 180.0f), 1.0f);
    mSavedProjection = *list->getProjectionMatrix();
    mSavedCameraMatrix = *list->getViewMatrix();
    mSavedFar = list->getFarClip();
    const nDraw::DrawRect& v = list->getViewport();
    mSavedViewport[0] = v.left;
    mSavedViewport[1] = v.top;
    mSavedViewport[2] = v.right;
    mSavedViewport[3] = v.bottom;
    mModelParam = param;
    std::fill(std::begin(mModelExtra), std::end(mModelExtra), 0u);
    setupModel(list, model, bounds, lightMask);
    mModelOrder = 0;
}

bool cPrim::drawModelPartWithCamera(cDraw* list, const nDraw::DrawRect& viewport, uint32_t group,
                                    const KxMatrix44& world, KxColor colour, uint32_t intensity,
                                    const uint32_t (&header)[2], uint32_t extraValue, float scale,
                                    const ModelExtraParams* extra)
{
    list->setCamera(mModelView, mModelProjection, viewport, 100.0f);
    return drawModelFull(list, group, world, colour, intensity, header, extraValue, scale, extra, true);
}

void cPrim::endModelCamera(cDraw* list)
{
    // The list's own far distance comes back with its camera.
    const nDraw::DrawRect viewport{mSavedViewport[0], mSavedViewport[1], mSavedViewport[2], mSavedViewport[3]};
    list->setCamera(mSavedCameraMatrix, mSavedProjection, viewport, mSavedFar);
}

void cPrim::beginModel(cDraw* list, const rModel* model, const KxVector4& bounds, uint32_t lightMask, int32_t order,
                       const uint32_t (&extra)[3])
{
    if (isDepthOnly(list)) {
        bindModel(list, model);
    } else {
        std::copy(std::begin(extra), std::end(extra), mModelExtra);
        setupModel(list, model, bounds, lightMask);
    }
    mModelOrder = std::clamp(order, -kModelOrderLimit, kModelOrderLimit);
}

bool cPrim::drawModelPrim(cDraw* list, uint32_t group, const KxMatrix44& world, KxColor colour, uint32_t intensity,
                          const uint32_t (&header)[2], uint32_t extraValue, float scale, const ModelExtraParams* extra)
{
    if (isDepthOnly(list))
        return drawModelDepth(list, group, world);
    return drawModelFull(list, group, world, colour, intensity, header, extraValue, scale, extra, false);
}

uint32_t cPrim::modelPass(KxColor colour, uint32_t flags, uint32_t extraValue) const
{
    if (flags & kFlagsReduced)
        return kModelPassReduced;
    if (colour.a < 255 || extraValue != 0 || mModelExtra[0] != 0 || (flags & kFlagsSorted))
        return kModelPassSorted;
    return kModelPassOpaque;
}

bool cPrim::drawModelFull(cDraw* list, uint32_t group, const KxMatrix44& world, KxColor colour, uint32_t intensity,
                          const uint32_t (&header)[2], uint32_t extraValue, float scale, const ModelExtraParams* extra,
                          bool ownCamera)
{
    PrimModelGroup g;
    if (!mpModel || !gModelAccess || !gModelAccess->getGroup(mpModel, group, &g))
        return false;
    sPrimitive* system = sPrimitive::mpInstance;
    const uint32_t flags = header[1];
    const uint32_t entryPass = list->getStateWord() & 31;
    writeWorld(list, world);
    const uint32_t pass = ownCamera ? kModelPassCamera : modelPass(colour, flags, extraValue);
    list->setScenePass(pass);

    list->beginMaterial(g.mpMaterial);
    list->setROPTestValue(float(colour.a) * (1.0f / 255.0f));
    float block[kColourFloats] = {};
    const float level = float(intensity) / 256.0f;
    const bool ownIntensity = (flags & kFlagsOwnIntensity) != 0;
    const float k = ownIntensity ? 1.0f : level;
    block[0] = float(colour.r) * (1.0f / 255.0f) * k;
    block[1] = float(colour.g) * (1.0f / 255.0f) * k;
    block[2] = float(colour.b) * (1.0f / 255.0f) * k;
    block[3] = ownIntensity ? level : 1.0f;
    block[4] = block[5] = block[6] = scale;
    block[7] = float(extraValue);
    if (extra) {
        for (uint32_t i = 0; i < std::min(extra->mCount, 3u); ++i) {
            block[8 + 2 * i] = wordAsFloat(extra->mWords[i][0]);
            block[9 + 2 * i] = wordAsFloat(extra->mWords[i][1]);
        }
    }
    sPrimitive::writeNamedBlock(list, kColourBlockName, block, kColourFloats);

    if (system) {
        system->bindModelState(list, flags);
        system->selectProgramInput(list, sPrimitive::ROLE_MODEL_EXTRA, mModelExtra[0] <= 4 ? mModelExtra[0] : 0);
        system->bindBlendState(list, header);
        if (extraValue != 0)
            system->bindSceneInput(list, 0);
    }
    if ((flags & kFlagsSlot6) && mParam[kModelSlot]) {
        float slot[28];
        const uint32_t count =
            sPrimitive::copyParamSlot(kModelSlot, static_cast<const uint32_t*>(mParam[kModelSlot]), slot);
        sPrimitive::writeNamedBlock(list, sPrimitive::kParamBlockNames[kModelSlot], slot, count);
    }

    uint32_t priority;
    if (ownCamera) {
        // Farther draws sort first; the caller's order breaks ties.
        priority = (kMaxDepth - viewDepth(list, world)) << 12 | (mModelParam & 0xFFF);
    } else if (pass != kModelPassOpaque) {
        const int64_t p = int64_t(mModelOrder) + (int64_t(kMaxDepth - viewDepth(list, world)) << 12);
        priority = uint32_t(std::clamp<int64_t>(p, 0, kMaxPriority));
    } else if (entryPass == kOpaqueSortPass) {
        priority = uint32_t(g.mSortByte) << 14;
    } else {
        priority = mOwnerKey & 0xFFF;
        for (uint32_t shift = 4; priority == 0 && shift <= 12; shift += 4)
            priority = mOwnerKey >> shift & 0xFFF;
    }
    list->setScenePass(pass);
    list->setPriority(priority);
    mModelPart = int32_t(group);
    const bool drawn = recordGroup(list, g);
    list->endMaterial();
    list->setScenePass(kModelPassOpaque);
    return drawn;
}

bool cPrim::drawModelDepth(cDraw* list, uint32_t group, const KxMatrix44& world)
{
    PrimModelGroup g;
    if (!mpModel || !gModelAccess || !gModelAccess->getGroup(mpModel, group, &g) || g.mIndexCount < 0)
        return false;
    writeWorld(list, world);
    list->beginMaterial(g.mpMaterial);
    mModelPart = int32_t(group);
    const bool drawn = recordGroup(list, g);
    list->endMaterial();
    return drawn;
}
