#include "tests/engine/model/prim_model_fixture.h"

namespace {

TEST_F(PrimModel, ScenePassByColourFlagsAndExtras)
{
    const struct {
        uint8_t alpha;
        uint32_t flags;
        uint32_t extraValue;
        uint32_t extraMode;
        uint32_t pass;
    } rows[] = {
        {255, 0, 0, 0, 25},        {254, 0, 0, 0, 17},         {0, 0x1000000, 0, 0, 21},    {255, 0x1, 0, 0, 21},
        {255, 0x200000, 0, 0, 21}, {255, 0x2000000, 0, 0, 17}, {255, 0x20000000, 0, 0, 17}, {255, 0x40000000, 0, 0, 17},
        {255, 0, 3, 0, 17},        {255, 0, 0, 2, 17},         {255, 0x8, 0, 0, 25},
    };
    for (const auto& row : rows) {
        list.resetList();
        const uint32_t extra[3] = {row.extraMode, 1, 2};
        mPrim->beginModel(&list, mModel, mBounds, 1, 0, extra);
        ASSERT_TRUE(drawAt(-20, 1, {10, 20, 30, row.alpha}, row.flags, row.extraValue));
        const auto recorded = draws();
        ASSERT_EQ(recorded.size(), 1u);
        EXPECT_EQ(recorded[0].key >> 27, row.pass) << row.flags << " alpha " << int(row.alpha);
        EXPECT_EQ(recorded[0].command->mFirst, 6u);
        EXPECT_EQ(recorded[0].command->mCount, 6u);
        EXPECT_EQ(recorded[0].command->mpStream->indexBuffer, mModel->getIndexBuffer());
        EXPECT_EQ(recorded[0].command->mpStream->buffers[0], mModel->getVertexBuffer());
        EXPECT_EQ(list.getStateWord() & 31, 25u) << "the pass goes back to 25 after the draw";
        // The extra mode picks the variant of its input.
        const uint32_t extraSwitch = mShaders->findObjectByName("SPrimModelExtra") & 0xFFF;
        const uint32_t option = row.extraMode == 2 ? mShaders->findObjectByName("SPrimModelExtra2") : extraSwitch;
        EXPECT_EQ(list.getParam(extraSwitch).mId, option) << row.extraMode;
    }
    EXPECT_FALSE(drawAt(-20, 2, {0, 0, 0, 255}, 0)) << "no such group";
    mPrim->reset();
    EXPECT_FALSE(drawAt(-20, 1, {0, 0, 0, 255}, 0)) << "the frame reset unbinds the model";
}

TEST_F(PrimModel, ColourConstantsTakeTheIntensityUnlessFlagsKeepItApart)
{
    const uint32_t extra[3] = {0, 0, 0};
    mPrim->beginModel(&list, mModel, mBounds, 1, 0, extra);
    ASSERT_TRUE(drawAt(-20, 0, {255, 51, 0, 255}, 0, 0, 128));
    const float* c = colourBlock();
    ASSERT_NE(c, nullptr);
    EXPECT_FLOAT_EQ(c[0], 0.5f);
    EXPECT_FLOAT_EQ(c[1], 0.1f);
    EXPECT_FLOAT_EQ(c[2], 0.0f);
    EXPECT_FLOAT_EQ(c[3], 1.0f);
    ASSERT_TRUE(drawAt(-20, 0, {255, 51, 0, 255}, 0x2000000, 7, 128));
    c = colourBlock();
    EXPECT_FLOAT_EQ(c[0], 1.0f);
    EXPECT_FLOAT_EQ(c[1], 0.2f);
    EXPECT_FLOAT_EQ(c[3], 0.5f) << "the intensity in a constant of its own";
    EXPECT_FLOAT_EQ(c[7], 7.0f) << "the extra value";
}

TEST_F(PrimModel, PriorityByDepthOrderAndOwnerKey)
{
    // Sorted draws: the order plus the inverted view depth (20), clamped.
    const struct {
        int32_t order;
        int32_t stored;
        uint32_t priority;
    } orders[] = {
        {0, 0, (32767u - 20) << 12},
        {100, 100, ((32767u - 20) << 12) + 100},
        {0x7FFFFFFF, 0x7FFF0000, 0x7FFF000},
        {-0x7FFFFFFF, -0x7FFF0000, 0},
    };
    for (const auto& row : orders) {
        list.resetList();
        const uint32_t extra[3] = {0, 0, 0};
        mPrim->beginModel(&list, mModel, mBounds, 1, row.order, extra);
        EXPECT_EQ(mPrim->getModelOrder(), row.stored);
        ASSERT_TRUE(drawAt(-20, 0, {0, 0, 0, 100}, 0));
        EXPECT_EQ(draws()[0].key & 0x7FFFFFF, row.priority) << row.order;
    }
    // Opaque draws: the first non-zero 12 bits of the owner key, or the
    // group's sort byte while the list is in pass 15.
    const struct {
        uint32_t owner;
        uint32_t entryPass;
        uint32_t priority;
    } opaque[] = {
        {0xABC, 25, 0xABC},     {0x12000, 25, 0x200}, {0x120000, 25, 0x200},
        {0x3400000, 25, 0x400}, {0x5000000, 25, 0},   {0xABC, 15, 5u << 14},
    };
    for (const auto& row : opaque) {
        list.resetList();
        const uint32_t extra[3] = {0, 0, 0};
        mPrim->beginModel(&list, mModel, mBounds, 1, 0, extra);
        mPrim->mOwnerKey = row.owner;
        list.setScenePass(row.entryPass);
        ASSERT_TRUE(drawAt(-20, 1, {0, 0, 0, 255}, 0));
        EXPECT_EQ(draws()[0].key, 25u << 27 | row.priority) << std::hex << row.owner;
    }
}

TEST_F(PrimModel, OwnCameraDrawsInPass23AndRestoresTheListCamera)
{
    const KxMatrix44 view = *list.getViewMatrix();
    const KxMatrix44 projection = *list.getProjectionMatrix();
    const float far = list.getFarClip();
    const cDraw::Rect viewport = list.getViewport();

    cPrim::ModelCamera camera;
    camera.mEye = {0, 0, 50};
    camera.mUp = {0, 1, 0};
    camera.mTarget = {0, 0, 0};
    camera.mFOV = 90.0f;
    mPrim->beginModelCamera(&list, mModel, mBounds, 1, camera, 0x7);
    const uint32_t header[2] = {0, 0};
    const cDraw::Rect own{10, 20, 110, 120};
    ASSERT_TRUE(mPrim->drawModelPartWithCamera(&list, own, 0, KxMatrix44::IDENTITY, {0, 0, 0, 255}, 256, header, 0,
                                               1.0f, nullptr));
    EXPECT_EQ(list.getViewport(), own);
    KxMatrix44 expected;
    expected.lookAt(camera.mEye, camera.mTarget, camera.mUp);
    EXPECT_EQ(std::memcmp(list.getViewMatrix(), &expected, sizeof(expected)), 0);
    const auto recorded = draws();
    ASSERT_EQ(recorded.size(), 1u);
    // The origin lies 50 in front of the own camera.
    EXPECT_EQ(recorded[0].key, 23u << 27 | (32767u - 50) << 12 | 0x7);

    mPrim->endModelCamera(&list);
    EXPECT_EQ(std::memcmp(list.getViewMatrix(), &view, sizeof(view)), 0);
    EXPECT_EQ(std::memcmp(list.getProjectionMatrix(), &projection, sizeof(projection)), 0);
    EXPECT_EQ(list.getFarClip(), far);
    EXPECT_EQ(list.getViewport(), viewport);
}

TEST_F(PrimModel, DepthOnlyListsBindTheModelAndLeaveThePassToTheMaterial)
{
    list.setLayerMask(0x8);
    material().mPass = 3;
    const float* before = colourBlock();
    const uint32_t extra[3] = {2, 0, 0};
    mPrim->beginModel(&list, mModel, mBounds, 1, 0x7FFFFFFF, extra);
    EXPECT_EQ(mPrim->getModel(), mModel);
    EXPECT_EQ(mPrim->getModelOrder(), 0x7FFF0000);
    ASSERT_TRUE(drawAt(-20, 0, {0, 0, 0, 10}, 0x1));
    const auto recorded = draws();
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0].key >> 27, 3u) << "neither colour nor flags choose a pass";
    EXPECT_EQ(recorded[0].command->mFirst, 3u);
    EXPECT_EQ(colourBlock(), before) << "no colour constants";
}

} // namespace
