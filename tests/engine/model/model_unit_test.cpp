#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "engine/core/io/memory_stream.h"
#include "engine/model/model.h"
#include "engine/model/model_resource.h"
#include "engine/render/scene_system.h"
#include "engine/render/texture.h"
#include "tests/fixtures/mod_writer.h"
#include "tests/fixtures/render_fixture.h"

namespace {

using Joint = uModel::Joint;

std::array<float, 16> translation(float x, float y, float z)
{
    return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1};
}

// A chain of joints numbered 10, 11, ...: joint i at offset i from its
// parent, radius i, with a local matrix that translates by the offset.
kx::test::ModDesc chain(const std::vector<std::array<float, 3>>& offsets, const std::vector<float>& radii)
{
    kx::test::ModDesc d;
    for (uint8_t i = 0; i < offsets.size(); ++i) {
        kx::test::ModJointDesc j;
        j.number = uint8_t(10 + i);
        j.parent = i == 0 ? 0xFF : uint8_t(i - 1);
        j.radius = radii[i];
        j.length = 1.0f + i;
        j.offset = offsets[i];
        j.local = translation(offsets[i][0], offsets[i][1], offsets[i][2]);
        d.joints.push_back(j);
        d.jointNumbers[10 + i] = i;
    }
    return d;
}

class ModelUnit : public kx::test::RenderFixture {
protected:
    // Held by the test (one reference), released at the end.
    rModel* model(const kx::test::ModDesc& desc)
    {
        auto* model = new rModel;
        std::vector<uint8_t> bytes = kx::test::writeMod(desc).bytes;
        KxMemoryStream stream(bytes.data(), uint32_t(bytes.size()), KxMemoryStream::FLAG_READ);
        EXPECT_TRUE(model->load(&stream));
        mModels.push_back(model);
        return model;
    }
    ~ModelUnit() override
    {
        for (rModel* m : mModels)
            m->release();
    }

    const std::vector<std::array<float, 3>> kOffsets{{0, 0, 0}, {0, 10, 0}, {5, 0, 0}};
    std::vector<rModel*> mModels;
};

} // namespace

TEST_F(ModelUnit, SetModelBuildsKeepsOrRebuildsTheJointTable)
{
    rModel* a = model(chain(kOffsets, {1, 2, 3}));
    kx::test::ModDesc sameDesc = chain(kOffsets, {1, 2, 3});
    sameDesc.vertices.assign(96, 0x22);
    rModel* same = model(sameDesc);
    rModel* otherRadius = model(chain(kOffsets, {1, 2, 4}));
    rModel* shorter = model(chain({{0, 0, 0}, {1, 1, 1}}, {1, 1}));

    uModel unit;
    unit.setModel(a);
    ASSERT_EQ(unit.getJointNum(), 3u);
    for (uint32_t i = 0; i < 3; ++i) {
        const Joint& j = unit.mJoints[i];
        EXPECT_EQ(j.mNo, 10 + i);
        EXPECT_EQ(j.mParent, i == 0 ? 0xFF : i - 1);
        EXPECT_EQ(j.mChildNum, i < 2 ? 1 : 0);
        EXPECT_EQ(j.mTrans.y, kOffsets[i][1]);
        EXPECT_EQ(j.mWmat.m[3][0], kOffsets[i][0]) << "the local matrix until evaluated";
        EXPECT_EQ(j.mQuat.w, 1.0f);
        EXPECT_EQ(j.mpOwner, &unit);
        EXPECT_EQ(j.mDepth, i);
        EXPECT_EQ(unit.getJointFromNo(10 + i), &unit.mJoints[i]);
    }
    EXPECT_EQ(unit.getJointFromNo(13), nullptr);

    unit.mJoints[1].mTrans = {9, 9, 9};
    const Joint* table = unit.mJoints.data();
    unit.setModel(a);
    EXPECT_EQ(unit.mJoints[1].mTrans.x, 9.0f) << "the same resource again does nothing";
    unit.setModel(same);
    EXPECT_EQ(unit.getModel(), same);
    EXPECT_EQ(unit.mJoints.data(), table) << "the same skeleton keeps the table";
    EXPECT_EQ(unit.mJoints[1].mTrans.x, 9.0f) << "and the pose";
    unit.setModel(otherRadius);
    EXPECT_EQ(unit.mJoints[1].mTrans.x, 0.0f) << "other joint records: the rest pose again";
    unit.mJoints[1].mTrans = {9, 9, 9};
    unit.setModel(shorter);
    ASSERT_EQ(unit.getJointNum(), 2u);
    EXPECT_EQ(unit.mJoints[1].mTrans.x, 1.0f);

    unit.setModel(nullptr);
    EXPECT_EQ(unit.getJointNum(), 0u);
    EXPECT_EQ(unit.getJointFromNo(10), nullptr);
    EXPECT_EQ(unit.getJointMatrix(10), &unit.getWorldMatrixRef());
}

TEST_F(ModelUnit, JointRowsComeFromTheScene)
{
    rModel* a = model(chain(kOffsets, {1, 2, 3}));
    {
        uModel unit;
        unit.setModel(a);
        EXPECT_EQ(unit.getJointSlot(), uModel::kNoJointSlot) << "no scene";
    }
    sScene scene(4);
    uModel unit;
    unit.setModel(a);
    const uint32_t slot = unit.getJointSlot();
    ASSERT_NE(slot, uModel::kNoJointSlot);
    EXPECT_EQ(slot >> 24, 1u) << "one slot of 12 joints";
    EXPECT_NE(scene.getJointRowWord(slot & 0xFFF), 0u);
    unit.setModel(nullptr);
    EXPECT_EQ(unit.getJointSlot(), uModel::kNoJointSlot);
    EXPECT_EQ(scene.getJointRowWord(slot & 0xFFF), 0u);
}

TEST_F(ModelUnit, BoundsCoverThePosedJoints)
{
    rModel* a = model(chain(kOffsets, {1, 2, 3}));
    struct Case {
        const char* what;
        float scale;
        KxVector3 centre;
        KxVector3 half;
        float radius;
    };
    // Unscaled, each bone is covered from its parent with the child's
    // radius: min (-3, -2, -3), max (8, 13, 3); the sphere reaches joint 2
    // (|(2.5, 4.5)| + 3). Scaled by 2, radii double and parents add nothing:
    // min (-4, -2, -6), max (16, 26, 6); joint 0 is farthest (|(6, 12)| + 2).
    const Case cases[] = {
        {"unscaled", 1.0f, {2.5f, 5.5f, 0.0f}, {5.5f, 7.5f, 3.0f}, std::sqrt(2.5f * 2.5f + 4.5f * 4.5f) + 3.0f},
        {"scaled joints", 2.0f, {6.0f, 12.0f, 0.0f}, {10.0f, 14.0f, 6.0f}, std::sqrt(36.0f + 144.0f) + 2.0f},
    };
    for (const Case& c : cases) {
        uModel unit;
        unit.setModel(a);
        unit.mScale = {c.scale, c.scale, c.scale};
        unit.move();
        EXPECT_NEAR(unit.mBoundingSphere.x, c.centre.x, 1e-5f) << c.what;
        EXPECT_NEAR(unit.mBoundingSphere.y, c.centre.y, 1e-5f) << c.what;
        EXPECT_NEAR(unit.mBoundingSphere.w, c.radius, 1e-4f) << c.what;
        EXPECT_NEAR(unit.mBoundingOBB[3].x, c.centre.x, 1e-5f) << c.what;
        EXPECT_NEAR(unit.mBoundingOBB[4].x, c.half.x, 1e-5f) << c.what;
        EXPECT_NEAR(unit.mBoundingOBB[4].y, c.half.y, 1e-5f) << c.what;
        EXPECT_NEAR(unit.mBoundingOBB[4].z, c.half.z, 1e-5f) << c.what;
        EXPECT_EQ(unit.mBoundingOBB[0].x, 1.0f) << c.what;
        EXPECT_EQ(unit.mLightReceivePos.x, 0.0f) << c.what;
        EXPECT_NE(unit.getModelStatus() & uModel::STATUS_EVALUATED, 0u) << c.what;
    }
}

TEST_F(ModelUnit, PartialUpdatesFollowTheirFlags)
{
    rModel* a = model(chain(kOffsets, {1, 2, 3}));
    uModel unit;
    unit.setModel(a);
    unit.move();
    const KxVector4 sphere = unit.mBoundingSphere;
    unit.mPos = {100, 0, 0};
    struct Case {
        const char* what;
        uint32_t flags;
        bool joints;
        bool bounds;
    };
    const Case cases[] = {
        {"base matrix only", uModel::UPDATE_BASE_ONLY, false, false},
        {"constraint paths only (none here)", uModel::UPDATE_PATH_ONLY, false, false},
        {"without hooks", uModel::UPDATE_NO_HOOKS, true, true},
    };
    for (const Case& c : cases) {
        unit.uCoord::updateLocalMatrix();
        unit.updateJointMatrixPartial(c.flags);
        EXPECT_EQ(unit.getWorldMatrixRef().m[3][0], 100.0f) << c.what;
        EXPECT_EQ(unit.mJoints[2].mWmat.m[3][0] == 105.0f, c.joints) << c.what;
        EXPECT_EQ(unit.mBoundingSphere.x != sphere.x, c.bounds) << c.what;
    }
}

TEST_F(ModelUnit, JointAttributeTextureHoldsTheJointColours)
{
    rModel* a = model(chain(kOffsets, {1, 2, 3}));
    uModel unit;
    unit.setModel(a);
    unit.mJoints[1].mShaderAttributes[0] = 255;
    unit.mJoints[1].mShaderAttributes[2] = 51;
    unit.mJoints[2].mShaderAttributes[3] = 102;
    const uint32_t k = render().getBufferIndex();
    unit.move();
    EXPECT_EQ(unit.getJointAttrTex(k), nullptr) << "switch off";
    unit.setShaderAttributes(true);
    unit.move();
    nDraw::Texture* texture = unit.getJointAttrTex(k);
    ASSERT_NE(texture, nullptr);
    const nDraw::Texture::LockResult lock = texture->lock(0, 0);
    ASSERT_NE(lock.bits, nullptr);
    float texels[12];
    std::memcpy(texels, lock.bits, sizeof(texels));
    texture->unlock(0);
    const float expected[12] = {0, 0, 0, 0, 1, 0, 0.2f, 0, 0, 0, 0, 0.4f};
    for (int i = 0; i < 12; ++i)
        EXPECT_NEAR(texels[i], expected[i], 1e-6f) << i;
    unit.setShaderAttributes(false);
    unit.move();
    EXPECT_EQ(unit.getJointAttrTex(k), nullptr) << "released when switched off";
}
