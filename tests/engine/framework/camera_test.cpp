#include <cmath>
#include <memory>
#include <optional>

#include "engine/framework/coord.h"
#include "engine/framework/free_camera.h"
#include "engine/framework/motion_camera.h"
#include "engine/framework/pad.h"
#include "engine/framework/vibration.h"
#include "engine/framework/vibration_resource.h"
#include "tests/engine/framework/lcm_writer.h"
#include "tests/engine/framework/registered_properties.h"
#include "tests/engine/framework/resource_fixture.h"

namespace {

constexpr float kPi = 3.14159265358979f;

// A free camera flown with pad 0 of a pad system without devices, whose
// words the test writes.
class FreeCameraTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::setInputDevices(nullptr);
        pads = std::make_unique<sPad>();
        camera.mControlPad = 0;
        camera.mPadControl = true;
    }
    void hold(uint32_t buttons, int32_t lx, int32_t ly, int32_t rx = 0, int32_t ry = 0)
    {
        sPad::Pad& pad = pads->getPad(0);
        pad.mOn = buttons;
        pad.mLx = lx;
        pad.mLy = ly;
        pad.mRx = rx;
        pad.mRy = ry;
    }

    std::unique_ptr<sPad> pads;
    uFreeCamera camera;
};

} // namespace

TEST_F(FreeCameraTest, SticksMoveInWholeSteps)
{
    const struct {
        uint32_t buttons;
        int32_t lx, ly;
        KxVector3 moved; // of eye and target, in the world
    } cases[] = {
        {0, 8190, 0, {0, 0, 0}},
        {0, 8191, 0, {-2, 0, 0}}, // view x is world -x for this camera
        {0, 32767, 0, {-8, 0, 0}},
        {0, -32767, 0, {8, 0, 0}},
        {0, 0, 16382, {0, 4, 0}},
        {sPad::BUTTON_L1, 8191, 0, {-8, 0, 0}},
        {sPad::BUTTON_L1 | sPad::BUTTON_R1, 8191, 0, {-32, 0, 0}},
        {sPad::BUTTON_R2, 8191, -8191, {0, 0, -10}}, // dolly: stick down backs away
        {sPad::BUTTON_LUP, 0, 8191, {0, 0, 10}},     // up goes forward, world +z here
    };
    for (const auto& c : cases) {
        camera.mCameraPos = {0, 200, -700};
        camera.mTargetPos = {0, 200, 0};
        camera.mCameraUp = {0, 1, 0};
        hold(c.buttons, c.lx, c.ly);
        camera.move();
        EXPECT_NEAR(camera.mCameraPos.x, c.moved.x, 1e-3f) << c.lx << " " << c.buttons;
        EXPECT_NEAR(camera.mCameraPos.y, 200 + c.moved.y, 1e-3f) << c.lx << " " << c.buttons;
        EXPECT_NEAR(camera.mCameraPos.z, -700 + c.moved.z, 1e-3f) << c.lx << " " << c.buttons;
        EXPECT_NEAR(camera.mTargetPos.z, c.moved.z, 1e-3f) << c.lx << " " << c.buttons;
    }
    camera.mPadControl = false;
    hold(0, 32767, 0);
    camera.move();
    EXPECT_NEAR(camera.mCameraPos.z, -690.0f, 1e-3f); // unchanged since the last case
}

TEST_F(FreeCameraTest, ZoomStopsTwoNearPlanesFromTheTarget)
{
    camera.mCameraPos = {0, 0, -100};
    camera.mTargetPos = {0, 0, 0};
    hold(sPad::BUTTON_L2, 0, 32767); // 4 steps: 40 units a frame
    camera.move();
    EXPECT_NEAR(camera.mCameraPos.z, -60.0f, 1e-3f);
    for (int i = 0; i < 5; ++i)
        camera.move();
    EXPECT_NEAR(camera.mCameraPos.z, -2.0f * camera.mNearPlane, 1e-3f);
    EXPECT_EQ(camera.mTargetPos.z, 0.0f); // zoom moves the eye only
}

TEST_F(FreeCameraTest, RightStickTurnsAboutTheEye)
{
    camera.mCameraPos = {0, 0, 0};
    camera.mTargetPos = {0, 0, 100};
    hold(0, 0, 0, -32767, 0); // yaw of 4 steps: 4/3 degree
    camera.move();
    const float angle = std::atan2(camera.mTargetPos.x, camera.mTargetPos.z) * 180.0f / kPi;
    EXPECT_NEAR(std::fabs(angle), 4.0f / 3.0f, 1e-3f);
    EXPECT_NEAR((camera.mTargetPos - camera.mCameraPos).length(), 100.0f, 1e-3f);
    EXPECT_EQ(camera.mCameraPos.x, 0.0f);
}

TEST_F(FreeCameraTest, ViewFollowsParentAndTargetUnits)
{
    uCoord parent;
    parent.setState(cUnit::STATE_ACTIVE);
    parent.mPos = {100, 0, 0};
    parent.updateLocalMatrix();
    parent.updateWorldMatrix();
    camera.mpParent.setUnit(&parent);
    camera.mCameraPos = {0, 0, -10};
    camera.mTargetPos = {0, 0, 0};
    EXPECT_NEAR(uCamera::getEyePosition(&camera).x, 100.0f, 1e-3f);
    EXPECT_NEAR(camera.getTargetPosition().x, 100.0f, 1e-3f);
    camera.lateUpdate();
    EXPECT_NEAR(camera.getWorldTarget().x, 100.0f, 1e-3f);
    EXPECT_NEAR(camera.getWorldEye().z, -10.0f, 1e-3f);
    parent.setState(cUnit::STATE_DYING);
    hold(0, 0, 0);
    camera.move();
    EXPECT_EQ(camera.mpParent.getUnit(), nullptr);
    EXPECT_NEAR(uCamera::getEyePosition(&camera).x, 0.0f, 1e-3f);
}

TEST_F(FreeCameraTest, RegistersCameraThenFreeCameraMembersInOrder)
{
    using P = KxProperty;
    const std::vector<test_props::Entry> expected = {
        {"mCameraPos", P::TYPE_VECTOR3},    {"mTargetPos", P::TYPE_VECTOR3}, {"mCameraUp", P::TYPE_VECTOR3},
        {"mNearPlane", P::TYPE_F32},        {"mFarPlane", P::TYPE_F32},      {"mFov", P::TYPE_F32},
        {"mAspect", P::TYPE_F32},           {"mpParent", P::TYPE_CLASSREF},  {"mpTarget", P::TYPE_CLASSREF},
        {"mParentNo", P::TYPE_S32},         {"mTargetNo", P::TYPE_S32},      {"mControlPad", P::TYPE_S32},
        {"mControlSpeed", P::TYPE_VECTOR3}, {"mPadControl", P::TYPE_BOOL},
    };
    EXPECT_EQ(test_props::registeredAfter<cUnit>(camera), expected);
    test_props::expectUnitReference(camera, "mpParent", camera.mpParent);
    test_props::expectUnitReference(camera, "mpTarget", camera.mpTarget);
}

// ---- Motion camera ----

namespace {

class MotionCameraTest : public ResourceFixture {
protected:
    void SetUp() override
    {
        ResourceFixture::SetUp();
        for (uint32_t n = 0; n < 3; ++n) {
            test_lcm::Cut cut;
            cut.frames = n == 1 ? 1 : 100;
            cut.fovType = n;
            cut.position[0] = float(n);
            cut.fov = 30.0f + float(n);
            cuts.push_back(cut);
        }
        // 90 degrees about z: up becomes -x.
        const float h = std::sqrt(0.5f);
        cuts[2]->rotation[2] = h;
        cuts[2]->rotation[3] = h;
    }
    void TearDown() override
    {
        camera.reset();
        ResourceFixture::TearDown();
    }
    void load()
    {
        writeNative("cam.lcm", test_lcm::file(cuts));
        auto* list = static_cast<rCameraList*>(get(rCameraList::DTI(), "cam", sResource::FLAG_LOAD_NOW));
        ASSERT_NE(list, nullptr);
        camera = std::make_unique<uMotionCamera>();
        camera->setShown(true);
        camera->setCameraList(list);
        list->release(); // the camera holds its own reference
    }

    std::vector<std::optional<test_lcm::Cut>> cuts;
    std::unique_ptr<uMotionCamera> camera;
};

} // namespace

TEST_F(MotionCameraTest, PlaysACutAndStopsAtItsLastFrame)
{
    load();
    camera->mSpeed = 10.0f;
    camera->move();
    EXPECT_EQ(camera->mCameraPos.x, 0.0f);
    EXPECT_EQ(camera->mFov, 30.0f);
    EXPECT_EQ(camera->mFrame, 10.0f);
    for (int i = 0; i < 20; ++i)
        camera->move();
    EXPECT_EQ(camera->mFrame, 99.0f);
    EXPECT_EQ(camera->mCut, 0u);
}

TEST_F(MotionCameraTest, KeyedTracksMoveTheEyeAlongTheirKeys)
{
    // Format 3: x, y, z, then the span to the next key.
    std::string keys;
    for (const float k : {0.0f, 0.0f, 0.0f})
        test_lcm::putF(keys, k);
    test_lcm::put32(keys, 50);
    for (const float k : {50.0f, 100.0f, 0.0f})
        test_lcm::putF(keys, k);
    test_lcm::put32(keys, 0);
    cuts[0]->keys[0] = {3, keys};
    load();
    camera->mSpeed = 5.0f;
    camera->move();
    EXPECT_EQ(camera->mCameraPos.y, 0.0f);
    camera->move();
    EXPECT_FLOAT_EQ(camera->mCameraPos.x, 5.0f);
    EXPECT_FLOAT_EQ(camera->mCameraPos.y, 10.0f);
    for (int i = 0; i < 30; ++i)
        camera->move();
    EXPECT_FLOAT_EQ(camera->mCameraPos.y, 100.0f) << "the last key holds";
}

TEST_F(MotionCameraTest, RepeatGoesOnToTheNextCutAndWrapsUnlessCutRepeat)
{
    cuts[1]->frames = 50;
    load();
    camera->mRepeat = true;
    camera->mSpeed = 50.0f;
    const struct {
        bool cutRepeat;
        uint32_t cuts[4]; // mCut after each move
    } cases[] = {{false, {0, 1, 2, 2}}, {true, {0, 0, 0, 0}}};
    for (const auto& c : cases) {
        camera->mCut = 0;
        camera->mFrame = 0.0f;
        camera->mCutRepeat = c.cutRepeat;
        uint32_t seen[4];
        for (uint32_t& s : seen) {
            camera->move();
            s = camera->mCut;
        }
        // Cut 0: 50 then 99 (wraps); cut 1 (50 frames): wraps at once.
        EXPECT_EQ(seen[0], c.cuts[0]) << c.cutRepeat;
        EXPECT_EQ(seen[1], c.cuts[1]) << c.cutRepeat;
        EXPECT_EQ(seen[2], c.cuts[2]) << c.cutRepeat;
    }
    camera->mCutRepeat = false;
    camera->mCut = 2;
    camera->mFrame = 98.0f;
    camera->move();
    EXPECT_EQ(camera->mCut, 0u); // after the last cut: cut 0
    EXPECT_EQ(camera->mFrame, 0.0f);
}

TEST_F(MotionCameraTest, HoldsItsPoseWhenThereIsNothingToPlay)
{
    cuts.push_back(std::nullopt);
    load();
    camera->mCameraPos = {7, 7, 7};
    const struct {
        const char* name;
        uint32_t cut;
        bool shown;
    } cases[] = {
        {"one-frame cut", 1, true}, {"missing cut", 3, true}, {"past the list", 9, true}, {"hidden", 0, false}};
    for (const auto& c : cases) {
        camera->mCut = c.cut;
        camera->mFrame = 5.0f;
        camera->setShown(c.shown);
        camera->move();
        EXPECT_EQ(camera->mCameraPos.x, 7.0f) << c.name;
        EXPECT_EQ(camera->mFrame, 5.0f) << c.name;
    }
}

TEST_F(MotionCameraTest, RotationGivesTheUpVectorAndFieldOfViewRulesHold)
{
    load();
    camera->mCut = 2;
    camera->move();
    EXPECT_NEAR(camera->mCameraUp.x, -1.0f, 1e-5f);
    EXPECT_NEAR(camera->mCameraUp.y, 0.0f, 1e-5f);
    EXPECT_EQ(camera->mFovType, 2u);
    camera->mAspect = 2.0f;
    camera->mFov = 150.0f;
    camera->mZoom = 50.0f;
    camera->mFovType = 0;
    KxMatrix44 projection = camera->getProjectionMatrix();
    const float cot = 1.0f / std::tan(179.99f * kPi / 360.0f);
    EXPECT_NEAR(projection.m[1][1], cot, 1e-4f);
    camera->mFovType = 1; // horizontal: both scales times the aspect
    KxMatrix44 horizontal = camera->getProjectionMatrix();
    EXPECT_NEAR(horizontal.m[1][1], projection.m[1][1] * 2.0f, 1e-4f);
    EXPECT_NEAR(horizontal.m[0][0], projection.m[0][0] * 2.0f, 1e-4f);
    camera->mZoom = -500.0f;
    camera->mFovType = 0;
    EXPECT_NEAR(camera->getProjectionMatrix().m[1][1], 1.0f / std::tan(0.01f * kPi / 360.0f), 1.0f);
}

TEST_F(MotionCameraTest, ShakenViewMovesTheEyeInTheCamerasAxes)
{
    load();
    camera->mCameraPos = {0, 0, 0};
    camera->mTargetPos = {0, 0, -10};
    camera->mCameraUp = {0, 1, 0};
    sVibration vibration;
    KxMatrix44 view;
    vibration.getShakenViewMatrix(view, 0, camera.get());
    EXPECT_NEAR(uCamera::eyeOfView(view).x, 0.0f, 1e-5f); // no shake: the camera's own view
    const KxMatrix44 own = camera->getViewMatrix();
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(view.m[r][c], own.m[r][c], 1e-5f);
    }
}

TEST_F(MotionCameraTest, RegistersMembersInOrderAndRefusesOtherClasses)
{
    load();
    using P = KxProperty;
    const std::vector<test_props::Entry> expected = {
        {"mFovType", P::TYPE_U32},
        {"mpParent", P::TYPE_CLASSREF},
        {"mParentNo", P::TYPE_S32},
        {"mOffsetPos", P::TYPE_VECTOR3},
        {"mTrackPos", P::TYPE_VECTOR3},
        {"mTrackTarget", P::TYPE_VECTOR3},
        {"mTrackLink", P::TYPE_BOOL},
        {"mZoom", P::TYPE_F32},
        {"mRoll", P::TYPE_F32},
        {"mpCameraList", P::TYPE_CLASSREF},
        {"mCut", P::TYPE_U32},
        {"mFrame", P::TYPE_F32},
        {"mSpeed", P::TYPE_F32},
        {"mRepeat", P::TYPE_BOOL},
        {"mCutRepeat", P::TYPE_BOOL},
        {"mShowPath", P::TYPE_BOOL},
        {"mShowLineOfSight", P::TYPE_BOOL},
    };
    EXPECT_EQ(test_props::registeredAfter<uCamera>(*camera), expected);
    test_props::expectUnitReference(*camera, "mpParent", camera->mpParent);

    test_props::expectResourceReference(*camera, "mpCameraList", &rCameraList::DTI(), &rVibration::DTI());
}
