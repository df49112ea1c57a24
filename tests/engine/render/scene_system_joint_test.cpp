#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/render/scene_params.h"
#include "engine/render/texture.h"
#include "tests/engine/render/scene_draw_fixture.h"

namespace {

// A scene whose pause and film blend the test sets.
class JointTestScene : public sScene {
public:
    JointTestScene() : sScene(16) {}
    bool isJointPaused() const override { return mPaused; }
    float getJointBlendFactor() const override { return mBlend; }
    bool mPaused = false;
    float mBlend = 0.0f;
};

constexpr uint32_t kRunFloats = sScene::kSlotBytes / sizeof(float);

class SceneJoints : public SceneDrawFixture {
protected:
    SceneJoints()
    {
        auto& b = package();
        b.padTo(nSceneParam::JOINT_INFO_BLOCK);
        b.buffer("CBJointInfo", 4);
        b.other("JointA");
        b.other("JointPrev");
        b.other("JointB");
        b.padTo(nSceneParam::JOINT_TEXTURE);
        b.texture("tJoint");
        b.texture("tJointPrev");
        start();
        scene.reset();
        auto* joints = new JointTestScene;
        scene.reset(joints);
        js = joints;
    }
    // One frame: start, a write of value into every float of each run,
    // end.
    void writeFrame(std::initializer_list<uint32_t> codes, float value)
    {
        js->clearJointRowFlags();
        js->beginJointMatrices();
        for (uint32_t code : codes) {
            float* out = js->getJointRowBuffer(code);
            ASSERT_NE(out, nullptr);
            std::fill(out, out + (code >> 24) * kRunFloats, value);
        }
        js->endJointMatrices();
    }
    // The first float of a run's first texel in the texture of a role.
    float texelOf(uint32_t role, uint32_t code)
    {
        nDraw::Texture* texture = js->getJointTexture(role);
        const nDraw::Texture::LockResult locked = texture->lock(0, 0);
        EXPECT_NE(locked.bits, nullptr);
        float value = 0.0f;
        if (locked.bits) {
            std::memcpy(&value,
                        locked.bits + (code & 0xFFF) * locked.pitch + ((code >> 12) & 0xFFF) * sScene::kSlotBytes,
                        sizeof(float));
            texture->unlock(0);
        }
        return value;
    }
    JointTestScene* js = nullptr;
};

TEST_F(SceneJoints, AllocationCodesAtTheBoundaries)
{
    struct Case {
        uint32_t joints, code;
    };
    // First fit from row 0: each reservation follows the ones before.
    const Case cases[] = {
        {12, 1u << 24},              // one slot at row 0 slot 0
        {13, 2u << 24 | 1u << 12},   // two slots after it
        {0, 0},                      // nothing reserved: row 0, slot 0
        {337, sScene::kNoJointRows}, // 29 slots never fit
        {300, 25u << 24 | 3u << 12}, // exactly fills row 0
        {336, 28u << 24 | 1},        // a whole row: row 1
        {1, 1u << 24 | 2},           // next row
    };
    for (const Case& c : cases)
        EXPECT_EQ(js->allocJointRows(c.joints), c.code) << c.joints;
    EXPECT_EQ(js->getJointRowWord(0), sScene::kFullRow);
    EXPECT_EQ(js->getJointRowWord(1), sScene::kFullRow);

    // A freed run is found again first; the no-room code is ignored.
    js->freeJointRows(2u << 24 | 1u << 12);
    js->freeJointRows(sScene::kNoJointRows);
    EXPECT_EQ(js->allocJointRows(24), 2u << 24 | 1u << 12);
    EXPECT_EQ(js->allocJointRows(24), 2u << 24 | 1u << 12 | 2);

    // Every row full: no room.
    for (uint32_t row = 3; row < sScene::kJointRows; ++row)
        ASSERT_NE(js->allocJointRows(336), sScene::kNoJointRows) << row;
    js->allocJointRows(12 * 25); // fills row 2
    EXPECT_EQ(js->allocJointRows(1), sScene::kNoJointRows);
    EXPECT_EQ(js->getJointRowBuffer(sScene::kNoJointRows), nullptr);

    js->reset();
    EXPECT_EQ(js->getJointRowWord(0), 0u);
    EXPECT_EQ(js->allocJointRows(12), 1u << 24);
}

// Frame start locks the rows up to the highest in use (gaps included); a
// run is handed out once a frame; nothing is locked without rows in use.
TEST_F(SceneJoints, FrameStartLocksRowsAndHandsEachRunOutOnce)
{
    js->beginJointMatrices();
    EXPECT_FALSE(js->isJointTextureLocked());
    js->endJointMatrices();

    const uint32_t row0 = js->allocJointRows(336);
    const uint32_t row1 = js->allocJointRows(336);
    const uint32_t row2 = js->allocJointRows(12);
    js->freeJointRows(row1);
    js->clearJointRowFlags();
    js->beginJointMatrices();
    ASSERT_TRUE(js->isJointTextureLocked());
    float* a = js->getJointRowBuffer(row2);
    ASSERT_NE(a, nullptr);
    std::fill(a, a + kRunFloats, 7.0f);
    EXPECT_EQ(js->getJointRowBuffer(row2), nullptr) << "a run is handed out once a frame";
    EXPECT_NE(js->getJointRowBuffer(row0), nullptr);
    js->beginJointMatrices(); // still locked: nothing happens
    js->endJointMatrices();
    EXPECT_FALSE(js->isJointTextureLocked());
    EXPECT_EQ(js->getJointRowBuffer(row2), nullptr) << "unlocked";
    EXPECT_EQ(texelOf(sScene::JOINT_CURRENT, row2), 7.0f);

    js->clearJointRowFlags();
    js->beginJointMatrices();
    EXPECT_NE(js->getJointRowBuffer(row2), nullptr) << "the next frame hands it out again";
    js->endJointMatrices();

    // The render system's frame start and end run the hooks.
    render().beginFrame();
    EXPECT_TRUE(js->isJointTextureLocked());
    EXPECT_NE(js->getJointRowBuffer(row2), nullptr);
    render().endFrame();
    EXPECT_FALSE(js->isJointTextureLocked());
}

// The roles rotate each frame; while paused the previous texture keeps
// the last running frame's matrices; a blend weight mixes them in.
TEST_F(SceneJoints, RotationPauseAndBlend)
{
    const uint32_t run = js->allocJointRows(12);
    writeFrame({run}, 1.0f);
    writeFrame({run}, 2.0f);
    EXPECT_EQ(texelOf(sScene::JOINT_CURRENT, run), 2.0f);
    EXPECT_EQ(texelOf(sScene::JOINT_PREVIOUS, run), 1.0f);

    js->mPaused = true;
    writeFrame({run}, 3.0f);
    writeFrame({run}, 4.0f);
    EXPECT_EQ(texelOf(sScene::JOINT_CURRENT, run), 4.0f);
    EXPECT_EQ(texelOf(sScene::JOINT_PREVIOUS, run), 1.0f) << "the last unpaused frame's";
    js->mPaused = false;

    writeFrame({run}, 8.0f);
    js->mBlend = 0.25f;
    writeFrame({run}, 16.0f);
    EXPECT_FLOAT_EQ(texelOf(sScene::JOINT_CURRENT, run), 8.0f * 0.25f + 16.0f * 0.75f);
    EXPECT_EQ(texelOf(sScene::JOINT_PREVIOUS, run), 8.0f);
    js->mBlend = 0.0f;
    writeFrame({run}, 32.0f);
    EXPECT_EQ(texelOf(sScene::JOINT_CURRENT, run), 32.0f) << "weight 0 blends nothing";
}

// Short runs go to the draw as copies in its own memory, which keep the
// matrices after the texture is unlocked and written again.
TEST_F(SceneJoints, BoundCopiesOutliveTheUnlock)
{
    const uint32_t shortRun = js->allocJointRows(20); // two slots
    const uint32_t longRun = js->allocJointRows(12 * 7);
    writeFrame({shortRun}, 5.0f);
    js->clearJointRowFlags();
    js->beginJointMatrices();
    float* out = js->getJointRowBuffer(shortRun);
    ASSERT_NE(out, nullptr);
    std::fill(out, out + 2 * kRunFloats, 6.0f);
    js->bindJointMatrices(&list, shortRun);

    const cDraw::Param current = list.getParam(nSceneParam::JOINT_CONSTANTS);
    const cDraw::Param previous = list.getParam(nSceneParam::JOINT_PREVIOUS_CONSTANTS);
    EXPECT_EQ(current.mValue & 0xF, (36u * 2 + 15) / 16);
    EXPECT_EQ(list.getParam(nSceneParam::JOINT_CONSTANTS_B).mValue & 0xF, (36u * 2 + 15) / 16);
    const auto* copy = reinterpret_cast<const float*>(current.mValue & ~uintptr_t(0xF));
    const auto* previousCopy = reinterpret_cast<const float*>(previous.mValue & ~uintptr_t(0xF));
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(previousCopy, nullptr);
    EXPECT_NE(static_cast<const void*>(copy), static_cast<const void*>(out));
    js->endJointMatrices();
    // Each texture's memory is written again within three frames.
    for (int i = 0; i < 3; ++i)
        writeFrame({shortRun}, 9.0f);
    EXPECT_EQ(copy[0], 6.0f);
    EXPECT_EQ(copy[2 * kRunFloats - 1], 6.0f);
    EXPECT_EQ(previousCopy[0], 5.0f);

    // The textures with their ids, the run's place in the info block.
    js->clearJointRowFlags();
    js->beginJointMatrices();
    nDraw::Texture* tex = js->getJointTexture(sScene::JOINT_CURRENT);
    js->bindJointMatrices(&list, longRun);
    EXPECT_EQ(list.getParam(nSceneParam::JOINT_TEXTURE).mValue, reinterpret_cast<uintptr_t>(tex));
    EXPECT_EQ(list.getParam(nSceneParam::JOINT_TEXTURE).mId,
              nSceneParam::kJointTextureId | (tex->getIdentifier() & 0xFFF));
    const auto* info = reinterpret_cast<const float*>(list.getParam(nSceneParam::JOINT_INFO_BLOCK).mValue);
    ASSERT_NE(info, nullptr);
    EXPECT_FLOAT_EQ(info[0], 3.0f / 1024);
    EXPECT_FLOAT_EQ(info[1], 2 * 12 * 3 / 1024.0f);
    EXPECT_FLOAT_EQ(info[2], 0.0f);
    // Seven slots are too many for constant data: the slot keeps what it had.
    EXPECT_EQ(list.getParam(nSceneParam::JOINT_CONSTANTS).mValue, current.mValue);
    js->endJointMatrices();
}

} // namespace
