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
#include "engine/render/vertex_buffer.h"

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
// Primitives read their recomputed vertices through the position-update
// stream: one 4-byte vertex-texture reference per vertex, behind this
// shader object in switch word 3.
constexpr uint32_t kSwitchStream = 3;
constexpr uint32_t kRecomputedStreamShader = 0xC25BB06A;
constexpr uint32_t kPositionUpdateStride = 4;
// The recomputed-vertex passes: their technique, the normal pass's stream
// of 12-byte records drawn once per gathering shader, and the quad that
// moves the gathered normals into the normal target.
constexpr uint32_t kRecomputeTechnique = 0xF1CCAB7C;
constexpr uint32_t kNormalUpdateStride = 12;
constexpr uint32_t kSlotNormalGather = 0xA83;
constexpr uint32_t kNormalGatherShaders[3] = {0xF441EA83, 0xC6F8BA84, 0x53E31A85};
constexpr uint32_t kCopyTechnique = 0xA583BB41;
constexpr uint32_t kSlotCopySource = 0x327;
constexpr const char* kPositionBranch = "uModel-updatePosition";
constexpr const char* kNormalBranch = "uModel-updateNormal";
constexpr float kRecomputeFar = 100.0f;
constexpr float kClearColour[4] = {0.0f, 0.0f, 0.0f, 0.0f};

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

// Whether the list's pass reads the recomputed vertices of the model.
bool readsRecomputedStream(const cDraw* draw, const rModel* model)
{
    return hasRecomputedVertices(model) && !(draw->getLayerMask() & (kPassVelocity | kPassNoRecompute));
}

// Scene pass 0 at priority 1, the named branch over the target's size
// with an identity camera; false when the branch could not open.
bool openRecomputeBranch(cDraw* draw, const char* name, const nDraw::Texture* target)
{
    auto selectPass = [draw] {
        draw->setScenePass(0);
        draw->setPriority(1);
    };
    selectPass();
    if (!draw->beginBranch(draw->getLayerMask(), name))
        return false;
    selectPass();
    const KxMatrix44 identity;
    draw->setCamera(identity, identity, {0, 0, int32_t(target->getWidth()), int32_t(target->getHeight())},
                    kRecomputeFar);
    return true;
}

} // namespace

void uModel::draw(cDraw* list)
{
    if (list->getView() == kRecomputePass) {
        // Nothing else is drawn in this pass.
        if (hasRecomputedVertices(getModel()) && mIsRCNEnable) {
            updatePosition(list);
            updateNormal(list);
        }
        return;
    }
    list->saveState(true);
    uBaseModel::draw(list);
    list->restoreState(true);
}

void uModel::drawPass(cDraw* draw, rModel* model, nDraw::Material* const* materials, const KxVector4& sortPos,
                      int32_t visibility, int32_t extra)
{
    if (mJoints.empty() || !readsRecomputedStream(draw, model)) {
        uBaseModel::drawPass(draw, model, materials, sortPos, visibility, extra);
        return;
    }
    draw->setSamplerWord(kSwitchStream, kRecomputedStreamShader);
    uBaseModel::drawPass(draw, model, materials, sortPos, visibility, extra);
    draw->setSamplerWord(kSwitchStream, 0);
    draw->setSecondStream(nullptr, 0, 0);
}

void uModel::setupPrimitive(cDraw* draw, const rModel& model, uint32_t index) const
{
    if (!mJoints.empty() && readsRecomputedStream(draw, &model))
        draw->setSecondStream(model.getPositionUpdateVB(), model.getPrimitiveVtxTex()[index], kPositionUpdateStride);
}

void uModel::updatePosition(cDraw* draw)
{
    rModel* model = getModel();
    nDraw::Texture* position = mpRCNTex[0];
    nDraw::Texture* second = mpRCNTex[2];
    // Without its targets the pass has nothing to write into.
    if (!hasRecomputedVertices(model) || !position || !second || !openRecomputeBranch(draw, kPositionBranch, position))
        return;
    nDraw::RenderTargetView* targets[2] = {position->getRenderTargetView(0), second->getRenderTargetView(0)};
    draw->setRenderTargets(2, targets, nullptr, 0);
    draw->clear(cDraw::CLEAR_COLOR_MASK, kClearColour, 1.0f, 0);
    prepareDraw(draw);
    nDraw::VertexBuffer* vertices = model->getVertexBuffer();
    if (nDraw::IndexBuffer* indices = model->getIndexBuffer()) {
        draw->setIndexBuffer(indices);
        indices->stampInUse();
    }
    draw->setTechniqueId(kRecomputeTechnique);
    draw->setSamplerWord(kSwitchStream, kRecomputedStreamShader);
    for (uint32_t i = 0; i < model->getPrimitiveNum(); ++i) {
        const rModel::Primitive& p = model->getPrimitive()[i];
        if (!isPartsDisp(p.getPartNo()) || !p.isDrawable())
            continue;
        drawParts(draw, p);
        draw->setVertexStream(vertices, p.mStride, p.mVertexOffset);
        draw->setSecondStream(model->getPositionUpdateVB(), model->getPrimitiveVtxTex()[i], kPositionUpdateStride);
        draw->setTechnique();
        draw->drawIndexed(p.mIndexCount, p.mFirstIndex, p.mBaseVertex);
        draw->flushState();
    }
    draw->setSamplerWord(kSwitchStream, 0);
    draw->setSecondStream(nullptr, 0, 0);
    draw->endBranch();
}

void uModel::updateNormal(cDraw* draw)
{
    const rModel* model = getModel();
    nDraw::Texture* normal = mpRCNTex[1];
    nDraw::Texture* scratch = mpRCNTex[3];
    if (!hasRecomputedVertices(model) || !normal || !scratch || !openRecomputeBranch(draw, kNormalBranch, normal))
        return;
    draw->setRenderTarget(scratch->getRenderTargetView(0), nullptr, 0);
    draw->clear(cDraw::CLEAR_COLOR_MASK, kClearColour, 1.0f, 0);
    draw->setTechniqueId(kRecomputeTechnique);
    bindTexture(draw, kSlotPositionTexture, mpRCNTex[0]);
    // Each gathering shader adds its share of every vertex's normal.
    for (uint32_t shader : kNormalGatherShaders) {
        toObject(draw, kSlotNormalGather, shader);
        draw->setTechnique();
        draw->drawBuffers(cDraw::KIND_DRAW, model->getNormalUpdateVB(), 0, kNormalUpdateStride, nullptr,
                          model->getVtxTexBlock(), 0);
        draw->flushState();
    }
    if (sRender* render = sRender::mpInstance; normal != scratch && render) {
        const int32_t w = int32_t(normal->getWidth()), h = int32_t(normal->getHeight());
        draw->setRenderTarget(normal->getRenderTargetView(0), nullptr, 0);
        render->setupScreenPass(draw, kCopyTechnique, 0);
        bindTexture(draw, kSlotCopySource, scratch);
        render->drawScreenQuad(draw, {0, 0, w, h}, {0, 0, w, h}, {uint32_t(w), uint32_t(h)}, 0, false);
    }
    draw->endBranch();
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
