#include <cassert>
#include <cstring>

#include "engine/model/draw_slots.h"
#include "engine/model/model.h"
#include "engine/model/model_resource.h"
#include "engine/render/draw.h"
#include "engine/render/render_system.h"
#include "engine/render/scene_system.h"
#include "engine/render/shader_system.h"
#include "engine/render/texture.h"

namespace {

using namespace nModelDraw;

// The draw pass of the recomputed-vertex list, and the pass kinds that
// draw without recomputed vertices: velocity passes and their family.
constexpr uint32_t kRecomputePass = 9;
constexpr uint16_t kPassVelocity = 0x0020;
constexpr uint16_t kPassNoRecompute = 0x1000;

// Skinning variants: up to 32 joints, up to the render system's border.
constexpr uint32_t kSlotSkinningA = 0x4FA;
constexpr uint32_t kSlotSkinningB = 0x4FB;
constexpr uint32_t kSkinSmallA = 0x20CE04FC;
constexpr uint32_t kSkinSmallB = 0xC87D84FD;
constexpr uint32_t kSkinMedium = 0xF139F4FE;
constexpr uint32_t kSmallSkeleton = 32;
// Vertex source: recomputed positions, or the palette with recomputed
// normals.
constexpr uint32_t kSlotVertexSource = 0x612;
constexpr uint32_t kSourceRecomputed = 0xD04F9618;
constexpr uint32_t kSourceRecomputedNormals = 0x6E0C7619;
// Joint attribute texture.
constexpr uint32_t kSlotAttributes = 0x61A;
constexpr uint32_t kAttributesOn = 0xF322761B;
constexpr uint32_t kSlotAttributeTexture = 0x37C;
constexpr uint32_t kMorphBlock = 0x234;
constexpr uint32_t kObjectSpaceBlock = 0x23C;
constexpr uint32_t kObjectSpaceFloats = 28;
// Recomputed-vertex textures read by the ordinary passes.
constexpr uint32_t kSlotPositionTexture = 0x331;
constexpr uint32_t kSlotSecondPositionTexture = 0x334;
constexpr uint32_t kSlotNormalTexture = 0x333;
constexpr uint32_t kPaletteFloats = 12;

// A texture into a texture slot under the slot's own code.
void bindTexture(cDraw* draw, uint32_t slot, nDraw::Texture* texture)
{
    const sShader2* shaders = sShader2::mpInstance;
    sScene::bindTexture(draw, slot & kIndexMask, texture,
                        shaders ? shaders->makeObjectCode(slot & kIndexMask) & ~kIndexMask : 0);
}

bool hasRecomputedVertices(const rModel* model)
{
    return model && model->getPrimitiveVtxTex() != nullptr;
}

} // namespace

void uModel::draw(cDraw* list)
{
    if (list->getView() == kRecomputePass) {
        // Nothing else is drawn in this pass; the passes that recompute
        // vertices are not part of this build.
        return;
    }
    list->saveState(true);
    uBaseModel::draw(list);
    list->restoreState(true);
}

void uModel::writePalette(float* out) const
{
    const KxMatrix44* inverseBind = getModel()->getJointInvBindMatrix();
    for (uint32_t i = 0; i < mJoints.size(); ++i)
        writeColumns(inverseBind[i] * mJoints[i].mWmat, out + i * kPaletteFloats);
}

void uModel::prepareDraw(cDraw* draw)
{
    uBaseModel::prepareDraw(draw);
    const rModel* model = getModel();
    if (mJoints.empty() || !model)
        return;
    const bool recomputed = hasRecomputedVertices(model) && mIsRCNEnable && draw->getView() != kRecomputePass &&
                            !(draw->getLayerMask() & (kPassVelocity | kPassNoRecompute));
    auto bindRecomputed = [&] {
        bindTexture(draw, kSlotPositionTexture, mpRCNTex[0]);
        bindTexture(draw, kSlotSecondPositionTexture, mpRCNTex[2]);
        bindTexture(draw, kSlotNormalTexture, mpRCNTex[1]);
    };
    if (recomputed && !mIsFromTextureCalcTangent) {
        toObject(draw, kSlotVertexSource, kSourceRecomputed);
        bindRecomputed();
        return;
    }
    const uint32_t n = uint32_t(mJoints.size());
    const uint32_t border = sRender::mpInstance ? sRender::mpInstance->getSkinningBorder() : 0;
    if (n <= kSmallSkeleton) {
        toObject(draw, kSlotSkinningA, kSkinSmallA);
        toObject(draw, kSlotSkinningB, kSkinSmallB);
    } else if (n <= border) {
        toObject(draw, kSlotSkinningA, kSkinMedium);
        toDefault(draw, kSlotSkinningB);
    } else {
        toDefault(draw, kSlotSkinningA);
        toDefault(draw, kSlotSkinningB);
    }
    if (sScene* scene = sScene::mpInstance; scene && mJointSlot != kNoJointSlot) {
        // The first draw of the frame writes the palette; the scene's
        // written bits keep every other list from writing it again.
        if (float* out = scene->getJointRowBuffer(mJointSlot))
            writePalette(out);
        scene->bindJointMatrices(draw, mJointSlot);
    }
    nDraw::Texture* attributes =
        sRender::mpInstance ? mpJointAttrTex[sRender::mpInstance->getBufferIndex() & 1] : nullptr;
    if (getShaderAttributes() && attributes) {
        toObject(draw, kSlotAttributes, kAttributesOn);
        bindTexture(draw, kSlotAttributeTexture, attributes);
    } else {
        toDefault(draw, kSlotAttributes);
    }
    const sShader2* shaders = sShader2::mpInstance;
    const rShader2::Object* morph = shaders ? shaders->getObject(kMorphBlock & kIndexMask) : nullptr;
    if (morph && morph->getKind() == rShader2::KIND_CBUFFER && morph->mData.size() >= 4) {
        const uint32_t floats = uint32_t(morph->mData.size());
        if (float* block = bindNewBlock(draw, kMorphBlock, floats)) {
            std::memcpy(block, morph->mData.data(), floats * sizeof(float));
            std::memcpy(block, mMorphWeight, sizeof(mMorphWeight));
        }
    }
    if (getLightFlag() & LIGHT_OBJECT_SPACE) {
        const KxMatrix44 t = model->getJointInvBindMatrix()[0] * mJoints[0].mWmat;
        if (float* block = bindNewBlock(draw, kObjectSpaceBlock, kObjectSpaceFloats)) {
            const KxVector4& origin = model->getOrigin();
            block[0] = origin.x;
            block[1] = origin.y;
            block[2] = origin.z;
            block[3] = model->getExtent();
            writeColumns(t, block + 4);
            writeColumns(t.getInverse(), block + 16);
        }
    }
    if (mIsFromTextureCalcTangent && recomputed) {
        toObject(draw, kSlotVertexSource, kSourceRecomputedNormals);
        bindRecomputed();
    }
}

bool uModel::skipsPass(cDraw* draw, const KxVector4& sortPos) const
{
    if (mJoints.empty())
        return uBaseModel::skipsPass(draw, sortPos);
    if (!(draw->getLayerMask() & kPassVelocity))
        return false;
    return viewDepth(draw->getViewMatrix(), {sortPos.x, sortPos.y, sortPos.z}) > mMotionBlurDist;
}

const KxMatrix44& uModel::getAnchorMatrix(const rModel::Bound& bound) const
{
    // The resource refuses joint indices past its joints; a joint table of
    // another size (none yet) falls back to the model's own matrix.
    if (bound.mJoint < mJoints.size())
        return mJoints[bound.mJoint].mWmat;
    assert(mJoints.empty());
    return getWorldMatrixRef();
}
