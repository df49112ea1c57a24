#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/core/io/memory_stream.h"
#include "engine/core/property/property_list.h"
#include "engine/model/model.h"
#include "engine/model/model_resource.h"
#include "engine/model/motion_list.h"
#include "engine/render/scene_system.h"
#include "engine/render/texture.h"
#include "tests/fixtures/lmt_writer.h"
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
    ASSERT_EQ(unit.mJointCapture.size(), 3u);
    for (const uModel::JointCapture& capture : unit.mJointCapture)
        EXPECT_EQ(capture.mLayer, -1) << "no layer drives a capture yet";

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
    EXPECT_TRUE(unit.mJointCapture.empty());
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

    uModel without;
    without.mModelFlag = uBaseModel::MODEL_NO_JOINT_SLOT;
    without.setModel(a);
    EXPECT_EQ(without.getJointNum(), 3u);
    EXPECT_EQ(without.getJointSlot(), uModel::kNoJointSlot) << "the no-joint-slot bit keeps it out of the store";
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
    unit.mJoints[1].mShaderAttributes.r = 255;
    unit.mJoints[1].mShaderAttributes.b = 51;
    unit.mJoints[2].mShaderAttributes.a = 102;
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

namespace {

using Motion = uModel::Motion;

struct ListDeleter {
    void operator()(rMotionList* r) const { r->release(); }
};

// A motion list held by the test.
std::unique_ptr<rMotionList, ListDeleter> motionList(const kx::test::LmtWriter& writer)
{
    std::unique_ptr<rMotionList, ListDeleter> list(new rMotionList);
    std::vector<uint8_t> bytes = writer.build();
    KxMemoryStream stream(bytes.data(), uint32_t(bytes.size()), KxMemoryStream::FLAG_READ);
    EXPECT_TRUE(list->load(&stream));
    return list;
}

// Motion 0: 31 frames, no loop, sequence block 0 with spans 5, 5, 10 and
// flags 1, 2, 4, and four curves. Motion 1: 31 frames looping at frame 10.
// Motion 2: 31 frames looping at frame 30 (no loop length).
kx::test::LmtWriter layerMotions()
{
    kx::test::LmtMotion once;
    once.frameCount = 31;
    once.withSequence = true;
    once.sequences[0] = {{1, 5}, {2, 5}, {4, 10}, {8, 100}};
    once.sequences[2] = {{16, 27}, {32, 100}};
    kx::test::LmtTrack root;
    root.kind = nMotionTrack::KIND_ROOT_TRANSLATION;
    root.keys = {{{0, 0, 0, 0}, 30}, {{30, 0, 0, 0}, 0}};
    once.tracks = {root};
    auto f = [](float v) {
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        return bits;
    };
    kx::test::LmtCurve linear{1, 0x10, {{1, 0, f(0.0f)}, {1, 10, f(10.0f)}, {0, 20, f(30.0f)}}};
    kx::test::LmtCurve hermite{1, 0x20, {{2, 0, f(0.0f), 1.0f, 1.0f}, {2, 10, f(10.0f)}}};
    kx::test::LmtCurve integer{0, 0x30, {{1, 0, 0}, {1, 4, 10}}};
    kx::test::LmtCurve other{7, 0x40, {{1, 0, 5}, {1, 10, 9}}};
    once.curves = {linear, hermite, integer, other};
    kx::test::LmtMotion loop10 = once;
    loop10.loopFrame = 10;
    loop10.curves.clear();
    kx::test::LmtMotion loop30 = loop10;
    loop30.loopFrame = 30;
    kx::test::LmtWriter writer;
    writer.add(once);
    writer.add(loop10);
    writer.add(loop30);
    return writer;
}

} // namespace

class ModelLayers : public ModelUnit {
protected:
    ModelLayers() : mList(motionList(layerMotions()))
    {
        mUnit.setModel(model(chain(kOffsets, {1, 2, 3})));
        mUnit.setMotionList(0, mList.get());
    }
    // One update of the layers.
    void advance(uint32_t times = 1)
    {
        for (uint32_t i = 0; i < times; ++i)
            mUnit.updateMotion();
    }

    std::unique_ptr<rMotionList, ListDeleter> mList;
    uModel mUnit;
};

TEST_F(ModelLayers, PlaysToTheEndOnceOrLoops)
{
    const Motion& layer = mUnit.getMotionLayer(0);
    ASSERT_TRUE(mUnit.setMotion(0, 0x000, 0.0f, 0.0f, 1.0f, 0));
    EXPECT_EQ(layer.mFrameMax, 30.0f);
    EXPECT_NE(layer.mAttr & Motion::ATTR_NO_LOOP, 0u) << "a negative loop frame plays once";
    advance(28);
    EXPECT_EQ(layer.mState & Motion::STATE_END_NEXT, 0);
    advance();
    EXPECT_NE(layer.mState & Motion::STATE_END_NEXT, 0) << "after 29 advances the next one ends";
    EXPECT_FALSE(layer.isEnd());
    advance();
    EXPECT_TRUE(layer.isEnd());
    EXPECT_EQ(layer.mFrame, 30.0f);
    advance(3);
    EXPECT_TRUE(layer.isEnd());
    EXPECT_EQ(layer.mFrame, 30.0f) << "the frame stays at the end";

    ASSERT_TRUE(mUnit.setMotion(0, 0x001, 0.0f, 29.5f, 1.0f, 0));
    advance();
    EXPECT_FLOAT_EQ(layer.mFrame, 10.5f) << "30.5 wraps to the loop frame";
    EXPECT_TRUE(layer.isEnd()) << "for the update that wraps";
    advance();
    EXPECT_FALSE(layer.isEnd());
    EXPECT_FLOAT_EQ(layer.mFrame, 11.5f);

    ASSERT_TRUE(mUnit.setMotion(0, 0x001, 0.0f, 10.0f, 1.0f, 0));
    mUnit.mDeltaTime = 1e9f;
    advance();
    EXPECT_GE(layer.mFrame, 10.0f) << "a huge step still ends inside the loop";
    EXPECT_LT(layer.mFrame, 30.0f);

    mUnit.mDeltaTime = 1.0f;
    ASSERT_TRUE(mUnit.setMotion(0, 0x002, 0.0f, 29.5f, 1.0f, 0));
    advance();
    EXPECT_EQ(layer.mFrame, 30.0f) << "no loop length: the frame holds the end";
    EXPECT_TRUE(layer.isEnd());
}

TEST_F(ModelLayers, BackwardPlayWrapsOrStopsAtZero)
{
    const Motion& layer = mUnit.getMotionLayer(0);
    ASSERT_TRUE(mUnit.setMotion(0, 0x001, 0.0f, 1.5f, -1.0f, 0));
    advance(2);
    EXPECT_FLOAT_EQ(layer.mFrame, 19.5f) << "-0.5 goes round the 20-frame loop";
    EXPECT_TRUE(layer.isEnd());
    ASSERT_TRUE(mUnit.setMotion(0, 0x002, 0.0f, 0.5f, -1.0f, 0));
    advance();
    EXPECT_EQ(layer.mFrame, 0.0f) << "no loop length to wrap by";
    EXPECT_TRUE(layer.isEnd());
    ASSERT_TRUE(mUnit.setMotion(0, 0x000, 0.0f, 0.5f, -1.0f, 0));
    advance();
    EXPECT_EQ(layer.mFrame, 0.0f);
    EXPECT_TRUE(layer.isEnd());
}

TEST_F(ModelLayers, FramesSnapAndChainsContinueFromTheOvershoot)
{
    const Motion& layer = mUnit.getMotionLayer(0);
    ASSERT_TRUE(mUnit.setMotion(0, 0x000, 0.0f, 10.9996f, 1.0f, 0));
    advance();
    EXPECT_EQ(layer.mFrame, 12.0f) << "11.9996 snaps to 12";

    ASSERT_TRUE(mUnit.setMotion(0, 0x000, 0.0f, 27.0f, 2.5f, 0));
    advance(2);
    EXPECT_TRUE(layer.isEnd());
    EXPECT_FLOAT_EQ(layer.mOvershoot, 2.0f) << "29.5 + 2.5 passes the end by 2";
    ASSERT_TRUE(mUnit.setMotion(0, 0x000, 0.0f, 0.0f, 1.0f, Motion::ATTR_CHAIN_START));
    EXPECT_FLOAT_EQ(layer.mFrame, 2.0f) << "the chain goes on where the last motion overshot";
    EXPECT_EQ(layer.mStartFrame, 0.0f);
}

TEST_F(ModelLayers, CrossFadesAndEmptyLayers)
{
    const Motion& layer0 = mUnit.getMotionLayer(0);
    const Motion& layer1 = mUnit.getMotionLayer(1);
    ASSERT_TRUE(mUnit.setMotion(0, 0x000, 8.0f, 0.0f, 1.0f, 0));
    EXPECT_EQ(layer0.mInterCount, 0.0f) << "layer 0 from nothing does not fade";
    ASSERT_TRUE(mUnit.setMotion(1, 0x000, 8.0f, 0.0f, 1.0f, 0));
    EXPECT_EQ(layer1.mInterCount, 8.0f);
    EXPECT_EQ(layer1.mInterRate, 1.0f);
    float previous = 1.0f;
    for (int i = 1; i < 8; ++i) {
        advance();
        EXPECT_EQ(layer1.mInterCount, 8.0f - float(i));
        EXPECT_LT(layer1.mInterRate, previous) << i;
        EXPECT_NE(layer1.mState & Motion::STATE_INTERPOLATE, 0) << i;
        previous = layer1.mInterRate;
    }
    advance();
    EXPECT_EQ(layer1.mInterRate, 0.0f);
    EXPECT_EQ(layer1.mState & Motion::STATE_INTERPOLATE, 0);

    EXPECT_FALSE(mUnit.setMotion(2, 0xFFFF, 0.0f, 7.0f, 1.0f, Motion::ATTR_SCALE_TRACKS | 0x8));
    const Motion& layer2 = mUnit.getMotionLayer(2);
    EXPECT_EQ(layer2.mMotionNo, Motion::kNoMotion);
    EXPECT_EQ(layer2.mFrame, 0.0f);
    EXPECT_EQ(layer2.mAttr, 0x8u) << "a failed start clears the motion's own attributes";
    advance();
    EXPECT_TRUE(layer2.isEnd());
    EXPECT_TRUE(layer2.isActive());
    EXPECT_FALSE(mUnit.setMotion(0, 0x005, 0.0f, 0.0f, 1.0f, 0)) << "past the list";
    EXPECT_FALSE(mUnit.setMotion(0, 0x300, 0.0f, 0.0f, 1.0f, 0)) << "an empty slot";
    EXPECT_FALSE(mUnit.setMotion(4, 0x000, 0.0f, 0.0f, 1.0f, 0)) << "layer at mBlendNum";
    EXPECT_EQ(mUnit.getMotionLayer(4).mMotionNo, Motion::kNoMotion);
}

TEST_F(ModelLayers, SequenceFlagsOfTheFramesPassed)
{
    const Motion& layer = mUnit.getMotionLayer(0);
    ASSERT_TRUE(mUnit.setMotion(0, 0x000, 0.0f, 3.0f, 3.0f, 0));
    EXPECT_EQ(layer.mSequence[0], 1u) << "frames 3-3 at the start";
    struct Step {
        uint32_t flags; // of the frames after the last shown, up to the new one
        float frame;
    };
    const Step steps[] = {{3, 6.0f}, {2, 9.0f}, {4, 12.0f}, {4, 15.0f}};
    for (const Step& s : steps) {
        advance();
        EXPECT_EQ(layer.mSequence[0], s.flags) << s.frame;
        EXPECT_FLOAT_EQ(layer.mFrame, s.frame);
    }
    EXPECT_EQ(layer.mPrevSequence[0], 4u);
    EXPECT_EQ(layer.getSequence(0, 0, 4), 1u);
    EXPECT_EQ(layer.getSequence(0, 4, 6), 3u);
    EXPECT_EQ(layer.getSequence(0, 7, 12), 6u);
    EXPECT_EQ(layer.getSequence(1, 0, 30), 0u) << "a block without entries";
    EXPECT_EQ(layer.getSequence(4, 0, 30), 0u) << "no such block";

    // When the next advance ends, the rest of the motion's flags come in
    // (block 2: 16 up to frame 26, 32 after), unless asked not to.
    for (uint32_t attr : {0u, Motion::ATTR_NO_REMAIN_SEQUENCE}) {
        ASSERT_TRUE(mUnit.setMotion(0, 0x000, 0.0f, 20.0f, 5.0f, attr));
        advance();
        EXPECT_EQ(layer.mSequence[2], attr ? 16u : 48u) << attr;
    }
    // A frozen layer keeps its frame and flags.
    ASSERT_TRUE(mUnit.setMotion(0, 0x000, 0.0f, 3.0f, 1.0f, Motion::ATTR_FREEZE));
    advance(3);
    EXPECT_EQ(layer.mFrame, 3.0f);
    EXPECT_EQ(layer.mSequence[0], 1u);
}

TEST_F(ModelLayers, KeyFrameCurvesFollowTheFrame)
{
    const Motion& layer = mUnit.getMotionLayer(0);
    ASSERT_TRUE(mUnit.setMotion(0, 0x000, 0.0f, 0.0f, 2.5f, 0));
    ASSERT_EQ(layer.mKeyFrameNum, 4u);
    struct Step {
        float frame;
        float linear;
        float hermite;
        uint32_t integer;
    };
    // Hermite from 0 to 10 with tangents 1: a + u + (30 - 3 - 1) u^2 + (1 - 20 + 1) u^3.
    auto hermite = [](float u) { return u + 27 * u * u - 18 * u * u * u; };
    const Step steps[] = {
        {2.5f, 2.5f, hermite(0.25f), 6}, {5.0f, 5.0f, hermite(0.5f), 10}, {7.5f, 7.5f, hermite(0.75f), 10},
        {10.0f, 10.0f, 10.0f, 10},       {12.5f, 15.0f, 10.0f, 10},       {15.0f, 20.0f, 10.0f, 10},
    };
    for (const Step& s : steps) {
        advance();
        ASSERT_FLOAT_EQ(layer.mFrame, s.frame);
        EXPECT_FLOAT_EQ(layer.getKeyFrameFloat(0), s.linear) << s.frame;
        EXPECT_NEAR(layer.getKeyFrameFloat(1), s.hermite, 1e-4f) << s.frame;
        EXPECT_EQ(layer.getKeyFrame(2), s.integer) << s.frame;
        EXPECT_EQ(layer.getKeyFrame(3), s.frame <= 10.0f ? 0u : 9u) << "another kind: 0 between keys";
    }
    EXPECT_EQ(layer.getKeyFrame(5), 0u) << "past the layer's curves";
    EXPECT_EQ(layer.getPrevKeyFrame(5), 0u);
    EXPECT_EQ(layer.getKeyFrameWork(1), 0x20u);
    EXPECT_TRUE(layer.hasKeyFrame(3));
    EXPECT_FALSE(layer.hasKeyFrame(4));
    EXPECT_FLOAT_EQ(layer.getFrame(), 12.5f) << "the frame shown is the one before the advance";

    // Evaluated at an earlier frame the curve searches again from its first key.
    Motion& editable = mUnit.mMotion[0];
    editable.updateKeyFrame(1.0f);
    EXPECT_FLOAT_EQ(layer.getKeyFrameFloat(0), 1.0f);
    editable.updateKeyFrame(-4.0f);
    EXPECT_FLOAT_EQ(layer.getKeyFrameFloat(0), 0.0f);
}

TEST_F(ModelLayers, ListsAndLayerCountsRestartTheirLayers)
{
    ASSERT_TRUE(mUnit.setMotion(0, 0x000, 0.0f, 0.0f, 1.0f, 0));
    ASSERT_TRUE(mUnit.setMotion(1, 0x100, 0.0f, 0.0f, 1.0f, 0) == false);
    advance();
    EXPECT_EQ(mUnit.getMotionLayer(0).mState & Motion::STATE_RESTART, 0) << "bound by the update";
    mUnit.setMotionList(0, mList.get());
    EXPECT_EQ(mUnit.getMotionLayer(0).mState, Motion::STATE_RESTART) << "exactly restart pending";
    EXPECT_EQ(mUnit.getMotionLayer(1).mState & Motion::STATE_RESTART, 0) << "an empty layer counts as slot 15";
    mUnit.setMotionList(15, nullptr);
    EXPECT_EQ(mUnit.getMotionLayer(1).mState, Motion::STATE_RESTART);
    mUnit.setMotionList(16, mList.get());
    EXPECT_FALSE(mUnit.hasMotionList(16)) << "no slot 16";

    advance();
    mUnit.setMotionLayerNum(6);
    EXPECT_EQ(mUnit.mBlendNum, 6u);
    for (uint32_t i = 0; i < 6; ++i) {
        EXPECT_NE(mUnit.getMotionLayer(i).mState & Motion::STATE_RESTART, 0) << i;
        EXPECT_EQ(mUnit.getMotionLayer(i).mJointWork.size(), 3u) << i;
    }
    mUnit.setMotionLayerNum(99);
    EXPECT_EQ(mUnit.mBlendNum, 16u);
}

TEST_F(ModelLayers, BindingSetsTheTrackCursors)
{
    kx::test::LmtMotion posed;
    posed.frameCount = 2;
    posed.loopFrame = 0;
    posed.flags = rMotionList::FLAG_FULL_SAMPLER;
    kx::test::LmtTrack rot;
    rot.format = 2;
    rot.kind = nMotionTrack::KIND_JOINT_ROTATION;
    rot.jointNo = 11;
    rot.weight = 0.5f;
    kx::test::LmtTrack scale = rot;
    scale.kind = nMotionTrack::KIND_JOINT_SCALE;
    scale.jointNo = 12;
    scale.weight = 1.0f;
    kx::test::LmtTrack unmapped = rot;
    unmapped.jointNo = 99;
    kx::test::LmtTrack root = rot;
    root.kind = nMotionTrack::KIND_ROOT_ROTATION;
    root.jointNo = 99;
    posed.tracks = {rot, scale, unmapped, root};
    kx::test::LmtWriter writer;
    writer.add(posed);
    auto list = motionList(writer);
    mUnit.setMotionList(1, list.get());
    ASSERT_TRUE(mUnit.setMotion(0, 0x100, 0.0f, 0.0f, 1.0f, 0));
    advance();
    const Motion& layer = mUnit.getMotionLayer(0);
    ASSERT_EQ(layer.mJointWork.size(), 3u);
    EXPECT_NE(layer.mJointWork[1].mRot.mpTrack, nullptr);
    EXPECT_EQ(layer.mJointWork[1].mFlags, 0x01u) << "weight 0.5: applied, not fully";
    EXPECT_EQ(layer.mJointWork[2].mFlags, 0x44u) << "scale at full weight";
    EXPECT_EQ(layer.mJointWork[0].mRot.mpTrack, nullptr);
    EXPECT_NE(layer.mRootRotCursor.mpTrack, nullptr) << "root tracks need no joint";
    EXPECT_NE(layer.mAttr & Motion::ATTR_SCALE_TRACKS, 0u);
    EXPECT_NE(layer.mAttr & Motion::ATTR_FULL_SAMPLER, 0u);
    EXPECT_NE(mUnit.mMotionCalcFlag & (Motion::ATTR_SCALE_TRACKS | Motion::ATTR_FULL_SAMPLER), 0u)
        << "the calculation flags follow the playing layers";
    mUnit.setMotionList(1, nullptr);
}

TEST_F(ModelUnit, ShiftMovesTheUnitAndEveryJointAsAMoveWould)
{
    rModel* a = model(chain(kOffsets, {1, 2, 3}));
    uModel unit;
    unit.setModel(a);
    unit.mPos = {1, 2, 3};
    unit.move();
    unit.shiftOrigin({10, -20, 30}, 0);
    EXPECT_EQ(unit.mPos.x, 11.0f);
    EXPECT_EQ(unit.getWorldMatrixRef().m[3][1], -18.0f);
    std::vector<KxMatrix44> shifted;
    for (const Joint& j : unit.mJoints)
        shifted.push_back(j.mWmat);
    EXPECT_EQ(shifted[2].m[3][0], 1.0f + 5.0f + 10.0f);
    unit.move();
    for (uint32_t i = 0; i < 3; ++i) {
        for (int r = 0; r < 4; ++r) {
            for (int c = 0; c < 4; ++c)
                EXPECT_FLOAT_EQ(unit.mJoints[i].mWmat.m[r][c], shifted[i].m[r][c]) << i << " " << r << c;
        }
    }
}

TEST_F(ModelUnit, ModelsWithJointsCullNoSinglePart)
{
    rModel* a = model(chain(kOffsets, {1, 2, 3}));
    uModel unit;
    unit.setModel(a);
    uint32_t bits[2] = {0x12345678, 0x9ABCDEF0};
    // Nothing is tested, so no draw list is needed.
    unit.testPartVisibility(nullptr, bits, a, 1, 7);
    EXPECT_EQ(bits[0], 0x12345678u);
    EXPECT_EQ(bits[1], 0x9ABCDEF0u);
}

TEST_F(ModelUnit, PropertiesReachTheModelAndItsJoints)
{
    rModel* a = model(chain(kOffsets, {1, 2, 3}));
    uModel unit;
    unit.setModel(a);
    KxPropertyList list;
    unit.registerProperties(&list);
    const char* names[] = {"mModelStatus",
                           "mIsRCNEnable",
                           "mIsFromTextureCalcTangent",
                           "mMotionBlurDist",
                           "mMotionBlurLimite",
                           "mUpdateNormal",
                           "mpMotionList",
                           "mMotion",
                           "KeyFrameNum",
                           "mNullTransScale",
                           "mDeltaPos",
                           "mDeltaQuat",
                           "mBlendNum",
                           "mMotionCalcFlag",
                           "mWaistOffset",
                           "mWaistAdjustCurve",
                           "mWaistAdjustFactor",
                           "mWaistAdjustSpeed",
                           "mWaistAdjust",
                           "mHeelHeight",
                           "mAnkleAdjust",
                           "mFootAdjust",
                           "mRotInverseWeight",
                           "mBasePlane",
                           "mFootAdjustType",
                           "mFootAdjustFilter",
                           "mFootAdjustGroupBit",
                           "mMorphWeight",
                           "Update Joint Dependency",
                           "mShowJointNo",
                           "mJoint"};
    const KxProperty* first = list.find("mModelStatus");
    ASSERT_NE(first, nullptr);
    uint32_t index = 0;
    for (uint32_t i = 0; i < list.getCount(); ++i) {
        if (list.getAt(i) == first)
            index = i;
    }
    ASSERT_EQ(list.getCount(), index + std::size(names)) << "the model's entries come last";
    for (uint32_t k = 0; k < std::size(names); ++k)
        EXPECT_STREQ(list.getAt(index + k)->mName, names[k]) << k;
    EXPECT_EQ(unit.getDrawMode(), 0x1827u);

    // Defaults as the properties show them.
    EXPECT_EQ(list.find("mMotionBlurDist")->getF32(), 2000.0f);
    EXPECT_EQ(list.find("mFootAdjustType")->getU32(), 0xFFFFFFFFu);
    EXPECT_EQ(list.find("mFootAdjustFilter")->getU32(), 0x3FFFFFFFu);
    EXPECT_EQ(list.find("mBasePlane")->getVector4().y, 1.0f);
    EXPECT_EQ(list.find("mNullTransScale")->getVector3().z, 1.0f);
    EXPECT_EQ(list.find("mDeltaQuat")->getVector4().w, 1.0f);
    EXPECT_EQ(list.find("mAnkleAdjust")->getBool(), 1);
    EXPECT_EQ(list.find("KeyFrameNum")->getU32(), 4u);
    EXPECT_EQ(list.find("mMorphWeight")->getCount(), 4u);

    // The layer count goes through its setter, which caps it at 16.
    list.find("mBlendNum")->setU32(40);
    EXPECT_EQ(unit.mBlendNum, 16u);
    EXPECT_EQ(list.find("mBlendNum")->getU32(), 16u);

    // Motion lists by slot, through setMotionList; other classes empty it.
    auto* motions = new rMotionList;
    KxProperty slot = *list.find("mpMotionList");
    EXPECT_EQ(slot.getCount(), 16u);
    slot.mIndex = 3;
    slot.setData(motions);
    EXPECT_EQ(unit.getMotionList(3), motions);
    EXPECT_EQ(motions->getRefCount(), 2) << "the model holds its own reference";
    EXPECT_EQ(slot.getData(), motions);
    slot.setData(a);
    EXPECT_EQ(unit.getMotionList(3), nullptr) << "a model resource is no motion list";
    EXPECT_EQ(motions->getRefCount(), 1);
    motions->release();

    // The layers and joints as objects of their own classes.
    KxProperty layers = *list.find("mMotion");
    EXPECT_EQ(layers.getCount(), 16u);
    layers.mIndex = 5;
    ASSERT_EQ(layers.getData(), &unit.mMotion[5]);
    EXPECT_EQ(layers.getData()->getDTI(), &uModel::Motion::DTI());
    KxProperty joints = *list.find("mJoint");
    EXPECT_EQ(joints.getCount(), 3u);
    joints.mIndex = 2;
    ASSERT_EQ(joints.getData(), &unit.mJoints[2]);
    EXPECT_EQ(joints.getData()->getDTI(), &uModel::Joint::DTI());

    // The event asks for a dependency update, which the next evaluation
    // runs: a depth written by hand is recomputed then, not before.
    unit.mJoints[2].mDepth = 7;
    unit.move();
    EXPECT_EQ(unit.mJoints[2].mDepth, 7u);
    list.find("Update Joint Dependency")->callEvent();
    unit.move();
    EXPECT_EQ(unit.mJoints[2].mDepth, 2u);
}

TEST_F(ModelUnit, JointPropertiesWriteTheirBytes)
{
    rModel* a = model(chain(kOffsets, {1, 2, 3}));
    uModel unit;
    unit.setModel(a);
    Joint& joint = unit.mJoints[2];
    KxPropertyList list;
    joint.registerProperties(&list);
    const char* names[] = {"mAttr",        "mParent",   "mSymmetry", "mType",   "mNo",
                           "mCalcNo",      "mChildNum", "mLength",   "mOffset", "mShaderAttributes",
                           "mpConstraint", "mQuat",     "mScale",    "mTrans",  "mDepth"};
    ASSERT_EQ(list.getCount(), std::size(names));
    for (uint32_t k = 0; k < std::size(names); ++k)
        EXPECT_STREQ(list.getAt(k)->mName, names[k]) << k;

    // The byte members take the low byte of what is written.
    list.find("mAttr")->setU32(0x120);
    EXPECT_EQ(joint.mAttr, 0x20);
    list.find("mType")->setU32(0x13);
    EXPECT_EQ(joint.mType, 0x13);
    EXPECT_EQ(list.find("mParent")->getU32(), 1u);
    EXPECT_EQ(list.find("mNo")->getU32(), 12u);
    EXPECT_EQ(list.find("mCalcNo")->getU32(), 2u) << "the deepest joint is evaluated last";
    EXPECT_EQ(list.find("mChildNum")->getU32(), 0u);
    list.find("mShaderAttributes")->setColor({1, 2, 3, 4});
    EXPECT_EQ(joint.mShaderAttributes.b, 3);
    list.find("mTrans")->setVector3({4, 5, 6});
    EXPECT_EQ(joint.mTrans.y, 5.0f);

    // A record made through its type record has no owner and no place.
    std::unique_ptr<KxObject> made(uModel::Joint::DTI().createInstance());
    ASSERT_NE(made, nullptr);
    auto* loose = static_cast<Joint*>(made.get());
    EXPECT_EQ(loose->mpOwner, nullptr);
    EXPECT_EQ(loose->mpConstraint, nullptr);
    EXPECT_EQ(loose->getCalcNo(), 255u);
    EXPECT_EQ(loose->getParentJoint(), nullptr);

    std::unique_ptr<KxObject> node(uModel::JointDAGNode::DTI().createInstance());
    ASSERT_NE(node, nullptr);
    auto* dag = static_cast<uModel::JointDAGNode*>(node.get());
    EXPECT_EQ(dag->mLinks.getCapacity(), 4u);
    EXPECT_EQ(dag->mLinks.getLength(), 0u);
    EXPECT_FALSE(dag->mLinks.isAutoDelete()) << "the links are not owned";
}

TEST_F(ModelLayers, LayerPropertiesFollowThePlayingMotion)
{
    KxPropertyList list;
    mUnit.mMotion[1].registerProperties(&list);
    EXPECT_EQ(list.getCount(), 23u);
    EXPECT_EQ(list.find("KeyFrame")->getCount(), 0u) << "no motion, no curves";

    // mMotionNo goes through setMotionNo: a restart and the cross-fade.
    mUnit.mMotion[1].mInterFrame = 6.0f;
    list.find("mMotionNoHex")->setU32(0x10002);
    EXPECT_EQ(mUnit.mMotion[1].mMotionNo, 0x0002);
    EXPECT_NE(mUnit.mMotion[1].mState & Motion::STATE_RESTART, 0);
    EXPECT_NE(mUnit.mMotion[1].mState & Motion::STATE_INTERPOLATE, 0);
    EXPECT_EQ(mUnit.mMotion[1].mInterCount, 6.0f);
    list.find("mFrame")->setF32(12.5f);
    EXPECT_EQ(mUnit.mMotion[1].mFrame, 12.5f);
    EXPECT_EQ(mUnit.mMotion[1].getFrame(), 12.5f);

    ASSERT_TRUE(mUnit.setMotion(1, 0x000, 0.0f, 4.0f, 1.0f, 0));
    advance();
    KxProperty curves = *list.find("KeyFrame");
    ASSERT_EQ(curves.getCount(), 4u);
    KxProperty has = *list.find("HasKeyFrame");
    KxProperty work = *list.find("KeyFrameWork");
    for (uint32_t i = 0; i < 4; ++i) {
        curves.mIndex = has.mIndex = work.mIndex = i;
        EXPECT_EQ(curves.getU32(), mUnit.mMotion[1].getKeyFrame(i)) << i;
        EXPECT_EQ(has.getBool(), 1) << i;
        EXPECT_EQ(work.getU16(), 0x10 * (i + 1)) << i;
    }
    EXPECT_EQ(list.find("mSequence")->getCount(), 4u);
}

TEST_F(ModelUnit, RecomputedVertexTargetsFollowTheResource)
{
    kx::test::ModDesc withData = chain(kOffsets, {1, 2, 3});
    withData.vtxTexCount = 6;
    withData.vtxTexWidth = 64;
    withData.vtxTexHeight = 32;
    withData.vtxTexPerPrimitive = {0x11};
    rModel* recomputed = model(withData);
    rModel* plain = model(chain(kOffsets, {1, 2, 3}));

    uModel unit;
    unit.setModel(plain);
    for (uint32_t i = 0; i < uModel::kRCNTexNum; ++i)
        EXPECT_EQ(unit.getRCNTex(i), nullptr) << i;
    EXPECT_FALSE(unit.hasFlag(uModel::FLAG_RCN_TEXTURES));

    unit.mJoints[1].mTrans = {9, 9, 9};
    unit.setModel(recomputed);
    EXPECT_EQ(unit.mJoints[1].mTrans.x, 9.0f) << "the same skeleton keeps its pose";
    EXPECT_TRUE(unit.hasFlag(uModel::FLAG_RCN_TEXTURES));
    const struct {
        uint32_t format;
        bool pooled;
    } expected[] = {{1, false}, {1, false}, {1, false}, {2, true}};
    for (uint32_t i = 0; i < uModel::kRCNTexNum; ++i) {
        const nDraw::Texture* texture = unit.getRCNTex(i);
        ASSERT_NE(texture, nullptr) << i;
        EXPECT_EQ(texture->getWidth(), 64u) << i;
        EXPECT_EQ(texture->getHeight(), 32u) << i;
        EXPECT_EQ(texture->getFormat(), expected[i].format) << i;
        EXPECT_EQ(texture->getUsageType(), uint32_t(nDraw::USAGE_RENDER_TARGET)) << i;
        EXPECT_EQ(texture->isPooled(), expected[i].pooled) << i;
    }
    EXPECT_NE(unit.getRCNTex(0), unit.getRCNTex(1));

    unit.setModel(plain);
    for (uint32_t i = 0; i < uModel::kRCNTexNum; ++i)
        EXPECT_EQ(unit.getRCNTex(i), nullptr) << "released with the data's resource " << i;
    unit.setModel(recomputed);
    ASSERT_NE(unit.getRCNTex(2), nullptr);
    unit.setModel(nullptr);
    for (uint32_t i = 0; i < uModel::kRCNTexNum; ++i)
        EXPECT_EQ(unit.getRCNTex(i), nullptr) << "released on detach " << i;
}
