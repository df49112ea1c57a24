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
    ~SkinnedDraw() override
    {
        skinned.setModel(nullptr);
        for (rModel* m : mSkinnedModels)
            m->release();
    }
    // A skeleton of n chained joints, each inverse bind a turn of 'turn'
    // radians about z and a shift, its materials in scene pass 12.
    rModel* skinnedModel(uint32_t n, float turn = 0.0f)
    {
        kx::test::ModDesc desc = kx::test::poseChain(n);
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
