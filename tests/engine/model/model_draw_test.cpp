#include <gtest/gtest.h>

#include <cstring>

#include "engine/model/model.h"
#include "engine/render/scene_params.h"
#include "engine/render/scene_system.h"
#include "engine/render/texture.h"
#include "tests/engine/model/base_model_pass_fixture.h"
#include "tests/engine/model/pose_fixture.h"

namespace {

// The pass fixture with an animated unit over its own skeleton and the
// scene's joint-matrix store.
class SkinnedDraw : public BaseModelPass {
protected:
    SkinnedDraw() : mScene(4) {}
    template <class AddObjects>
    explicit SkinnedDraw(AddObjects extra) : BaseModelPass(extra), mScene(4)
    {}
    ~SkinnedDraw() override
    {
        skinned.setModel(nullptr);
        for (rModel* m : mSkinnedModels)
            m->release();
    }
    // A skeleton of n chained joints, each inverse bind a turn of 'turn'
    // radians about z and a shift, its materials in scene pass 12.
    rModel* skinnedModel(uint32_t n, float turn = 0.0f) { return skinnedModel(kx::test::poseChain(n), turn); }
    rModel* skinnedModel(kx::test::ModDesc desc, float turn = 0.0f)
    {
        const uint32_t n = uint32_t(desc.joints.size());
        // Drawn in normal and velocity passes.
        desc.primitives[0].drawMode = 0x21;
        for (uint32_t i = 0; i < n; ++i) {
            const float c = std::cos(turn * float(i + 1)), s = std::sin(turn * float(i + 1));
            desc.joints[i].inverseBind = {c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, -float(i), 0.5f, 1};
        }
        std::vector<uint8_t> bytes = kx::test::writeMod(desc).bytes;
        KxMemoryStream stream(bytes.data(), uint32_t(bytes.size()), KxMemoryStream::FLAG_READ);
        auto* m = new rModel;
        EXPECT_TRUE(m->load(&stream));
        mSkinnedModels.push_back(m);
        for (uint32_t i = 0; i < m->getPrimitiveNum(); ++i)
            allow(m->getPrimitive()[i].mVertexDecl);
        return m;
    }
    void attach(rModel* m, const KxVector3& at = {0, 0, -20})
    {
        skinned.setModel(m);
        for (uint32_t i = 0; i < m->getMaterialNum(); ++i)
            skinned.setMaterialObject(new PassMaterial(mBuilder.id(mTechnique), 12, &opened), i);
        skinned.mPos = at;
        skinned.updateLocalMatrix();
        skinned.updateWorldMatrix();
    }
    // The draws u records in a fresh list of the pass.
    uint32_t drawnCount(uBaseModel& u, uint16_t pass)
    {
        begin();
        list.setLayerMask(pass);
        KxVector4 p;
        u.getSortPosition(&p);
        u.drawPass(&list, u.getModel(), materialArray(u), p, uBaseModel::kNotTested, -1);
        return uint32_t(recorded().size());
    }
    nDraw::Material* const* materialArray(uBaseModel& u)
    {
        mMaterials.clear();
        for (uint32_t i = 0; i < u.getMaterialNum(); ++i)
            mMaterials.push_back(u.getMaterial(i));
        return mMaterials.data();
    }

    sScene mScene;
    uModel skinned;
    std::vector<rModel*> mSkinnedModels;
};

// The floats of a joint-store run after the frame ended.
std::vector<float> storedRun(sScene& scene, uint32_t code, uint32_t joints)
{
    std::vector<float> out(joints * 12);
    nDraw::Texture* texture = scene.getJointTexture(sScene::JOINT_CURRENT);
    const nDraw::Texture::LockResult locked = texture->lock(0, 0);
    EXPECT_NE(locked.bits, nullptr);
    if (locked.bits) {
        std::memcpy(out.data(),
                    locked.bits + (code & 0xFFF) * locked.pitch + ((code >> 12) & 0xFFF) * sScene::kSlotBytes,
                    out.size() * sizeof(float));
        texture->unlock(0);
    }
    return out;
}

} // namespace

TEST_F(SkinnedDraw, PaletteHoldsInverseBindTimesWorldWrittenOncePerFrame)
{
    attach(skinnedModel(3, 0.3f));
    skinned.mQuat = {0, 0.6f, 0, 0.8f};
    skinned.mJoints[1].mQuat = {0.28f, 0, 0, 0.96f};
    skinned.updateLocalMatrix();
    skinned.updateWorldMatrix();
    // B x W in doubles, column c of row r at [c][r].
    std::vector<double> expected;
    for (uint32_t j = 0; j < 3; ++j) {
        const KxMatrix44& b = skinned.getModel()->getJointInvBindMatrix()[j];
        const KxMatrix44& w = skinned.mJoints[j].mWmat;
        for (int c = 0; c < 3; ++c)
            for (int r = 0; r < 4; ++r) {
                double sum = 0;
                for (int k = 0; k < 4; ++k)
                    sum += double(b.m[r][k]) * double(w.m[k][c]);
                expected.push_back(sum);
            }
    }
    cDraw second;
    std::vector<cDraw::Tag> secondTags(256);
    second.beginList(secondTags.data(), uint32_t(secondTags.size()));
    mScene.clearJointRowFlags();
    mScene.beginJointMatrices();
    skinned.prepareDraw(&list);
    // A later pose of the same frame is not written again.
    const KxMatrix44 posed = skinned.mJoints[2].mWmat;
    skinned.mJoints[2].mWmat = KxMatrix44();
    skinned.prepareDraw(&second);
    skinned.mJoints[2].mWmat = posed;
    mScene.endJointMatrices();
    const std::vector<float> stored = storedRun(mScene, skinned.getJointSlot(), 3);
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(stored[i], expected[i], 1e-5) << "joint " << i / 12 << " float " << i % 12;
    // Both lists bind the run.
    for (cDraw* l : {&list, &second}) {
        const auto* info = reinterpret_cast<const float*>(l->getParam(nSceneParam::JOINT_INFO_BLOCK).mValue);
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info[0], 3.0f / 1024.0f);
    }

    // Store runs: one block of 12 joints, 22 for 255 joints.
    EXPECT_EQ(skinned.getJointSlot() >> 24, 1u);
    attach(skinnedModel(12));
    EXPECT_EQ(skinned.getJointSlot() >> 24, 1u);
    attach(skinnedModel(255));
    EXPECT_EQ(skinned.getJointSlot() >> 24, 22u);
}

TEST_F(SkinnedDraw, SkinningVariantByJointCountAndTheBorder)
{
    struct Case {
        uint32_t joints;
        uint32_t border;
        uint32_t a, b;
    };
    const Case cases[] = {
        {32, 40, 0x4FC, 0x4FD}, {33, 40, 0x4FE, 0x4FB}, {40, 40, 0x4FE, 0x4FB},
        {41, 40, 0x4FA, 0x4FB}, {33, 0, 0x4FA, 0x4FB},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.joints << " joints, border " << c.border);
        render().setSkinningBorder(c.border);
        attach(skinnedModel(c.joints));
        skinned.prepareDraw(&list);
        EXPECT_EQ(slotObject(0x4FA), c.a);
        EXPECT_EQ(slotObject(0x4FB), c.b);
    }
}

TEST_F(SkinnedDraw, VelocityPassesSkipOnlyModelsBeyondTheBlurDistance)
{
    kx::test::ModDesc desc = kx::test::poseChain(2);
    desc.primitives[0].drawMode = 0x21;
    load(desc);
    attach(skinnedModel(2));
    struct Case {
        float depth;
        uint16_t pass;
        uint32_t skinnedDraws, baseDraws;
    };
    const Case cases[] = {
        {2500, 0x0020, 0, 0},
        {1500, 0x0020, 1, 0},
        {2500, uBaseModel::PASS_NORMAL, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.depth << " deep, pass " << c.pass);
        skinned.mMotionBlurDist = 2000.0f;
        attach(skinned.getModel(), {0, 0, -c.depth});
        place({0, 0, -c.depth});
        EXPECT_EQ(drawnCount(skinned, c.pass), c.skinnedDraws);
        EXPECT_EQ(drawnCount(unit, c.pass), c.baseDraws) << "the base model";
    }
}

TEST_F(SkinnedDraw, RecomputedVertexPassListDrawsNothingWithoutThatData)
{
    attach(skinnedModel(2));
    list.beginList(tags.data(), uint32_t(tags.size()));
    list.setView(9);
    skinned.draw(&list);
    EXPECT_EQ(list.getTags().size(), 0u);
    EXPECT_EQ(skinned.getRCNTex(0), nullptr);
}

namespace {

constexpr uint32_t kRecomputeTechnique = 0xF1CCAB7C;
constexpr uint32_t kCopyTechnique = 0xA583BB41;
constexpr uint32_t kStreamShader = 0xC25BB06A;
constexpr uint32_t kGatherSlot = 0xA83;
constexpr uint32_t kPositionSlot = 0x331;
constexpr uint32_t kCopySourceSlot = 0x327;
constexpr uint32_t kVertexSourceSlot = 0x612;

// The skinned fixture with the two techniques of the recomputed-vertex
// passes in the package, programs for them that keep the gathering
// shader, the position texture and the copy source, and a model whose
// resource carries recomputed-vertex data: three primitives, the second
// not drawable, the third on part 2.
class RecomputedDraw : public SkinnedDraw {
protected:
    RecomputedDraw() : SkinnedDraw(addTechniques)
    {
        kx::test::ModDesc desc = kx::test::poseChain(3);
        desc.indices = std::vector<uint16_t>(9, 0);
        desc.primitives = {primitive(0, 0, 0), primitive(1, 0, 3), primitive(2, 0, 6)};
        for (kx::test::ModPrimitiveDesc& p : desc.primitives) {
            p.drawMode = 0x21;
            p.stride = 16;
        }
        desc.primitives[1].flags = 0;
        desc.primitives[2].vertexOffset = 48;
        desc.vtxTexCount = 6;
        desc.vtxTexWidth = 64;
        desc.vtxTexHeight = 32;
        desc.vtxTexPerPrimitive = {0x100, 0x200, 0x300};
        desc.normalUpdate = std::vector<uint8_t>(72, 1);
        desc.positionUpdate = std::vector<uint8_t>(64, 2);
        attach(skinnedModel(desc));
        skinned.mIsRCNEnable = true;
        rModel* m = skinned.getModel();
        // Programs for the passes' stream layouts: the primitives' with the
        // recomputed stream shader and without it, and the screen quad's.
        const uint32_t decl = m->getPrimitive()[0].mVertexDecl;
        const uint32_t layouts[3][5] = {{decl, 0, 0, kStreamShader, 0}, {decl, 0, 0, 0, 0}, {kQuadLayout, 0, 0, 0, 0}};
        for (uint32_t i = 0; i < 3; ++i)
            cachePrograms(i + 1, layouts[i]);
        // The screen quad's vertices.
        render().createDynamicBuffers(1u << 20, 1u << 16);
    }
    // Programs of the techniques over layouts for one target of any format
    // class and for two targets of the same class.
    void cachePrograms(uint32_t slot, const uint32_t (&layouts)[5])
    {
        const uint32_t techniques[] = {kRecomputeTechnique, kCopyTechnique, mBuilder.id(mTechnique)};
        const uint32_t objects[] = {kGatherSlot, kPositionSlot, kCopySourceSlot, kVertexSourceSlot};
        const auto params = std::make_unique<sShader2::ParamTable>(mShaders->getDefaults());
        auto* cache = new rShaderPackage;
        for (uint32_t technique : techniques) {
            for (uint32_t format = 0; format < 16; ++format) {
                for (uint32_t formats : {format, format | format << 4 | 0xDD00}) {
                    uint32_t check = 0;
                    const uint32_t key = mShaders->makeShaderKey(technique, 0, *params, layouts, formats, &check);
                    nDraw::ShaderProgram* program = nDraw::ShaderProgram::create({}, objects);
                    if (!cache->addProgram(key, check, program, {}))
                        nDraw::ShaderProgram::destroy(program);
                }
            }
        }
        mShaders->setExtraCache(slot, cache);
        cache->release();
    }
    // Switches up to each technique's index, the technique under the name
    // of its code's hash.
    static void addTechniques(kx::test::ShaderPackageBuilder& b)
    {
        for (uint32_t code : {kCopyTechnique, kRecomputeTechnique}) {
            while (b.size() < (code & 0xFFF))
                b.function("sw" + std::to_string(b.size()));
            // A pass of its own, so that its programs are not the model
            // technique's.
            rShader2::Pass pass;
            pass.mFunction[0] = b.id(0x7F0 + (code & 0xF));
            b.technique(kx::test::ShaderPackageBuilder::nameWithHash(code >> 12), {pass});
        }
    }
    // The commands among tags, in order.
    std::vector<const void*> commands(std::span<const cDraw::Tag> in)
    {
        std::vector<const void*> out;
        for (const cDraw::Tag& tag : in)
            out.push_back(render().getCommand(tag.mValue));
        return out;
    }
    static uint32_t kindOf(const void* command)
    {
        uint32_t header = 0;
        std::memcpy(&header, command, sizeof(header));
        return header >> cDraw::kKindShift & cDraw::kKindMask;
    }
    uintptr_t defaultOf(uint32_t code) const { return mShaders->getDefaults()[code & 0xFFF].mValue; }
    nDraw::RenderTargetView* view(uint32_t texture) { return skinned.getRCNTex(texture)->getRenderTargetView(0); }

    static constexpr uint32_t kQuadLayout = 0x6388DB4B;
};

TEST_F(RecomputedDraw, PassNineRecomputesPositionsThenGathersNormals)
{
    // The quad's vertices need a frame's vertex memory.
    render().beginFrame();
    begin();
    list.setView(9);
    skinned.draw(&list);
    ASSERT_EQ(list.getBranchNum(), 2u);
    for (const cDraw::Tag& tag : list.getTags())
        EXPECT_EQ(kindOf(render().getCommand(tag.mValue)), uint32_t(cDraw::KIND_BRANCH)) << "nothing else is drawn";
    const rModel* m = skinned.getModel();

    // Positions: both position targets cleared, then the drawable
    // primitives, each reading its run of the position-update stream.
    const cDraw::BranchCommand* position = list.getBranch(0);
    EXPECT_STREQ(position->mpName, "uModel-updatePosition");
    const std::vector<const void*> p = commands({position->mpTags, position->mTagNum});
    ASSERT_EQ(p.size(), 3u);
    ASSERT_EQ(kindOf(p[0]), uint32_t(cDraw::KIND_CLEAR));
    const auto* clear = static_cast<const cDraw::ClearCommand*>(p[0]);
    EXPECT_EQ(clear->mFlags, uint32_t(cDraw::CLEAR_COLOR_MASK));
    EXPECT_EQ(clear->mDepth, 1.0f);
    EXPECT_EQ(clear->mStencil, 0u);
    EXPECT_EQ(clear->mpTargets->colour[0], view(0));
    EXPECT_EQ(clear->mpTargets->colour[1], view(2));
    EXPECT_EQ(clear->mpTargets->depth, nullptr);
    const uint32_t offsets[] = {0x100, 0x300};
    for (uint32_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(kindOf(p[1 + i]), uint32_t(cDraw::KIND_DRAW_INDEXED));
        const auto* d = static_cast<const cDraw::DrawCommand*>(p[1 + i]);
        EXPECT_EQ(d->mpSnapshot->colour[0], view(0));
        EXPECT_EQ(d->mpSnapshot->colour[1], view(2));
        EXPECT_EQ(d->mpSnapshot->viewport, (nDraw::DrawRect{0, 0, 64, 32}));
        EXPECT_EQ(d->mpStream->buffers[0], m->getVertexBuffer());
        EXPECT_EQ(d->mpStream->offsets[0], i == 0 ? 0u : 48u);
        EXPECT_EQ(d->mpStream->buffers[1], m->getPositionUpdateVB());
        EXPECT_EQ(d->mpStream->offsets[1], offsets[i]);
        EXPECT_EQ(d->mpStream->strides[1], 4u);
        EXPECT_EQ(d->mpStream->instanceData[1], 0u) << "read per vertex";
    }
    for (const cDraw::Tag& tag : std::span<const cDraw::Tag>(position->mpTags, position->mTagNum))
        EXPECT_EQ(tag.mKey >> 27, 0u) << "scene pass 0";
    EXPECT_NE(list.getParam(nSceneParam::JOINT_INFO_BLOCK).mValue, 0u) << "the palette is bound for the pass";

    // Normals: the scratch target cleared, three draws of the normal
    // stream, one per gathering shader, then the quad into the normal
    // target reading the scratch target.
    const cDraw::BranchCommand* normal = list.getBranch(1);
    EXPECT_STREQ(normal->mpName, "uModel-updateNormal");
    const std::vector<const void*> n = commands({normal->mpTags, normal->mTagNum});
    ASSERT_EQ(n.size(), 5u);
    ASSERT_EQ(kindOf(n[0]), uint32_t(cDraw::KIND_CLEAR));
    EXPECT_EQ(static_cast<const cDraw::ClearCommand*>(n[0])->mpTargets->colour[0], view(3));
    const uint32_t gathers[] = {0xF441EA83, 0xC6F8BA84, 0x53E31A85};
    for (uint32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(kindOf(n[1 + i]), uint32_t(cDraw::KIND_DRAW));
        const auto* d = static_cast<const cDraw::DrawCommand*>(n[1 + i]);
        EXPECT_EQ(d->mpSnapshot->colour[0], view(3));
        EXPECT_EQ(d->mpStream->buffers[0], m->getNormalUpdateVB());
        EXPECT_EQ(d->mpStream->strides[0], 12u);
        EXPECT_EQ(d->mpStream->offsets[0], 0u);
        EXPECT_EQ(d->mCount, 6u);
        ASSERT_GE(d->mpShader->valueNum, 2u);
        EXPECT_EQ(d->mpShader->values[0], defaultOf(gathers[i]));
        EXPECT_EQ(d->mpShader->values[1], reinterpret_cast<uintptr_t>(skinned.getRCNTex(0)));
    }
    ASSERT_EQ(kindOf(n[4]), uint32_t(cDraw::KIND_DRAW));
    const auto* quad = static_cast<const cDraw::DrawCommand*>(n[4]);
    EXPECT_EQ(quad->mpSnapshot->colour[0], view(1));
    EXPECT_EQ(quad->mpSnapshot->viewport, (nDraw::DrawRect{0, 0, 64, 32}));
    EXPECT_EQ(quad->mCount, 4u);
    ASSERT_GE(quad->mpShader->valueNum, 3u);
    EXPECT_EQ(quad->mpShader->values[2], reinterpret_cast<uintptr_t>(skinned.getRCNTex(3)));
    render().endFrame();
}

TEST_F(RecomputedDraw, PassNineDrawsNothingWhileRecomputingIsOff)
{
    skinned.mIsRCNEnable = false;
    list.setView(9);
    skinned.draw(&list);
    EXPECT_EQ(list.getTags().size(), 0u);
    EXPECT_EQ(list.getBranchNum(), 0u);
}

TEST_F(RecomputedDraw, PassesThatReadRecomputedVerticesBindEachPrimitivesStream)
{
    const rModel* m = skinned.getModel();
    struct Case {
        uint16_t pass;
        bool reads;
    };
    const Case cases[] = {{uBaseModel::PASS_NORMAL, true}, {0x0020, false}, {0x1000 | 0x0001, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pass);
        begin();
        list.setLayerMask(c.pass);
        skinned.drawPass(&list, skinned.getModel(), materialArray(skinned), {0, 0, -20, 1}, uBaseModel::kNotTested, -1);
        const auto draws = recorded();
        ASSERT_EQ(draws.size(), 2u);
        const uint32_t offsets[] = {0x100, 0x300};
        for (uint32_t i = 0; i < 2; ++i) {
            EXPECT_EQ(draws[i]->mpStream->buffers[1], c.reads ? m->getPositionUpdateVB() : nullptr) << i;
            EXPECT_EQ(draws[i]->mpStream->offsets[1], c.reads ? offsets[i] : 0u) << i;
        }
        // The list is left as it was found for the next unit.
        EXPECT_EQ(list.getState().samplerWords[3], 0u);
        EXPECT_EQ(list.getBoundStream().buffers[1], nullptr);
    }
}

TEST_F(RecomputedDraw, PreparationChoosesTheVertexSourceByPassAndTangentSource)
{
    struct Case {
        bool fromTexture;
        uint32_t view;
        uint16_t pass;
        uint32_t source; // vertex-source slot's object, 0 for untouched
        bool palette, textures;
    };
    const Case cases[] = {
        {false, 0, uBaseModel::PASS_NORMAL, 0x618, false, true},
        {true, 0, uBaseModel::PASS_NORMAL, 0x619, true, true},
        {true, 9, uBaseModel::PASS_NORMAL, 0, true, false},
        {true, 0, 0x0020, 0, true, false},
        {true, 0, 0x1000, 0, true, false},
        {false, 0, 0x1000, 0, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.fromTexture << " view " << c.view << " pass " << c.pass);
        begin();
        list.setView(c.view);
        list.setLayerMask(c.pass);
        skinned.mIsFromTextureCalcTangent = c.fromTexture;
        mScene.clearJointRowFlags();
        mScene.beginJointMatrices();
        skinned.prepareDraw(&list);
        // The palette was written when no slot is left to write this frame.
        EXPECT_EQ(mScene.getJointRowBuffer(skinned.getJointSlot()) == nullptr, c.palette);
        mScene.endJointMatrices();
        if (c.source)
            EXPECT_EQ(slotObject(kVertexSourceSlot), c.source);
        else
            EXPECT_NE(slotObject(kVertexSourceSlot), 0x618u);
        const uintptr_t bound = list.getParam(kPositionSlot).mValue;
        EXPECT_EQ(bound == reinterpret_cast<uintptr_t>(skinned.getRCNTex(0)), c.textures);
    }
}

} // namespace
