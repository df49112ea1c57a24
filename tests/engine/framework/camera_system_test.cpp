#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/framework/camera_system.h"
#include "engine/framework/free_camera.h"
#include "engine/framework/resource.h"

namespace {

// What the camera system asked of the renderer, in order.
struct CameraSystemCall {
    enum Kind { BEGIN_VIEWPORTS, BEGIN_VIEWPORT, SET_CAMERA, DRAW_SCENE, END_SCENE, CLEAR } kind = CLEAR;
    uint32_t a = 0;
    uint32_t b = 0;
    KxRect rect;
    float color[4] = {};
    float focus = 0.0f;
    KxMatrix44 view;
    KxMatrix44 projection;
    KxMatrix44 previous[3];
};

struct CameraSystemRecorder {
    uint32_t screenWidth = 1280;
    uint32_t screenHeight = 720;
    std::vector<CameraSystemCall> calls;
};

CameraSystemRecorder* gRecorder = nullptr;

CameraSystemCall makeCall(CameraSystemCall::Kind kind, uint32_t a = 0, uint32_t b = 0)
{
    CameraSystemCall c;
    c.kind = kind;
    c.a = a;
    c.b = b;
    return c;
}

void recScreenSize(uint32_t& w, uint32_t& h)
{
    w = gRecorder->screenWidth;
    h = gRecorder->screenHeight;
}

void recTextureSize(cResource*, int32_t& w, int32_t& h)
{
    w = 256;
    h = 128;
}

void recBeginViewports(nDraw::Scene*, uint32_t color)
{
    gRecorder->calls.push_back(makeCall(CameraSystemCall::BEGIN_VIEWPORTS, color));
}

void recBeginViewport(cDraw*, uint32_t priority, uint32_t group)
{
    gRecorder->calls.push_back(makeCall(CameraSystemCall::BEGIN_VIEWPORT, priority, group));
}

void recSetCamera(cDraw*, const KxMatrix44& view, const KxMatrix44& projection, const KxRect& rect, float focus,
                  const KxMatrix44 (&previous)[3])
{
    CameraSystemCall c = makeCall(CameraSystemCall::SET_CAMERA);
    c.rect = rect;
    c.focus = focus;
    c.view = view;
    c.projection = projection;
    for (int i = 0; i < 3; ++i)
        c.previous[i] = previous[i];
    gRecorder->calls.push_back(c);
}

void recDrawScene(cDraw*, uint32_t key, cResource*, nDraw::Scene*)
{
    gRecorder->calls.push_back(makeCall(CameraSystemCall::DRAW_SCENE, key));
}

void recEndScene(cDraw*)
{
    gRecorder->calls.push_back(makeCall(CameraSystemCall::END_SCENE));
}

void recClear(cDraw*, const KxRect& rect, const float (&color)[4])
{
    CameraSystemCall c = makeCall(CameraSystemCall::CLEAR);
    c.rect = rect;
    for (int i = 0; i < 4; ++i)
        c.color[i] = color[i];
    gRecorder->calls.push_back(c);
}

const CameraDrawInterface kRecordingInterface{&recScreenSize, &recTextureSize, &recBeginViewports, &recBeginViewport,
                                              &recSetCamera,  &recDrawScene,   &recEndScene,       &recClear};

// A camera system on a 1280 x 720 screen whose renderer calls are recorded,
// with a free camera at the origin looking down +z.
class CameraSystemTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        gRecorder = &recorder;
        previous = sCamera::getDrawInterface();
        sCamera::setDrawInterface(&kRecordingInterface);
        system = std::make_unique<sCamera>();
        camera.mCameraPos = {0, 0, 0};
        camera.mTargetPos = {0, 0, 100};
        camera.mNearPlane = 1.0f;
        camera.mFarPlane = 1000.0f;
        camera.setState(cUnit::STATE_ACTIVE);
    }
    void TearDown() override
    {
        system.reset();
        sCamera::setDrawInterface(previous);
        gRecorder = nullptr;
    }
    std::vector<CameraSystemCall> callsOf(CameraSystemCall::Kind kind) const
    {
        std::vector<CameraSystemCall> out;
        for (const CameraSystemCall& c : recorder.calls) {
            if (c.kind == kind)
                out.push_back(c);
        }
        return out;
    }

    CameraSystemRecorder recorder;
    const CameraDrawInterface* previous = nullptr;
    std::unique_ptr<sCamera> system;
    uFreeCamera camera;
};

// (x, y) of p through the projection, divided by w.
KxVector3 projectToNdc(const KxMatrix44& m, const KxVector3& p)
{
    const KxVector4 h = m.transform({p.x, p.y, p.z, 1.0f});
    return {h.x / h.w, h.y / h.w, h.z / h.w};
}

} // namespace

TEST_F(CameraSystemTest, RegionFollowsModeOnScreenAndOnSceneTexture)
{
    const struct {
        uint8_t mode;
        KxRect screen;
        KxRect texture; // 256 x 128
    } cases[] = {
        {0, {0, 0, 1280, 720}, {0, 0, 256, 128}},    {1, {10, 20, 30, 40}, {10, 20, 30, 40}}, // free: left as set
        {2, {0, 0, 1280, 360}, {0, 0, 256, 64}},     {3, {0, 360, 1280, 720}, {0, 64, 256, 128}},
        {4, {0, 0, 640, 720}, {0, 0, 128, 128}},     {5, {640, 0, 1280, 720}, {128, 0, 256, 128}},
        {6, {0, 0, 640, 360}, {0, 0, 128, 64}},      {7, {0, 360, 640, 720}, {0, 64, 128, 128}},
        {8, {640, 0, 1280, 360}, {128, 0, 256, 64}}, {9, {640, 360, 1280, 720}, {128, 64, 256, 128}},
        {10, {10, 20, 30, 40}, {10, 20, 30, 40}},
    };
    cResource* texture = new cResource;
    sCamera::Viewport& onScreen = system->getViewport(3);
    sCamera::Viewport& onTexture = system->getViewport(4);
    onTexture.setSceneTexture(texture);
    for (const auto& c : cases) {
        onScreen.mMode = onTexture.mMode = c.mode;
        onScreen.mRegion = onTexture.mRegion = {10, 20, 30, 40};
        system->update();
        EXPECT_EQ(onScreen.mRegion, c.screen) << "mode " << int(c.mode);
        EXPECT_EQ(onTexture.mRegion, c.texture) << "mode " << int(c.mode);
    }
    EXPECT_EQ(texture->getRefCount(), 2);
    system->reset();
    EXPECT_EQ(texture->getRefCount(), 1);
    texture->release();
}

TEST_F(CameraSystemTest, ScreenSizeOfZeroKeepsTheLastScreen)
{
    recorder.screenWidth = 0;
    system->update();
    EXPECT_EQ(system->getScreenRect(), (KxRect{0, 0, 1280, 720}));
    recorder.screenWidth = 640;
    recorder.screenHeight = 480;
    system->update();
    EXPECT_EQ(system->getScreenRect(), (KxRect{0, 0, 640, 480}));
    EXPECT_EQ(system->getViewport(0).mRegion, (KxRect{0, 0, 640, 480}));
    // The virtual screen stays as constructed: twice the first screen.
    EXPECT_EQ(system->mVirtualRect, (KxRect{0, 0, 2560, 1440}));
}

TEST_F(CameraSystemTest, AspectIsWrittenFromRegionOrVirtualScreen)
{
    sCamera::Viewport& v = system->getViewport(0);
    v.mpCamera = &camera;
    v.mMode = sCamera::MODE_LEFT;
    system->update();
    EXPECT_FLOAT_EQ(camera.mAspect, 640.0f / 720.0f);
    v.mMode = sCamera::MODE_VIRTUAL;
    v.mRegion = {0, 0, 100, 100};
    system->update();
    EXPECT_FLOAT_EQ(camera.mAspect, 2560.0f / 1440.0f);
}

TEST_F(CameraSystemTest, VirtualModeShowsItsPartOverTheWholeScreen)
{
    const struct {
        KxRect region;        // of the default 2560 x 1440 virtual screen
        float sx, tx, sy, ty; // shown = base * s + t, per axis of NDC
    } cases[] = {
        {{0, 0, 1280, 720}, 2, 1, 2, -1},       // top-left quarter: x -1..0, y 0..1
        {{1280, 720, 2560, 1440}, 2, -1, 2, 1}, // bottom-right quarter
        {{0, 0, 2560, 1440}, 1, 0, 1, 0},       // all of it
    };
    sCamera::Viewport& v = system->getViewport(0);
    v.mpCamera = &camera;
    v.mMode = sCamera::MODE_VIRTUAL;
    for (const auto& c : cases) {
        v.mRegion = c.region;
        system->update();
        const KxMatrix44 base = camera.getProjectionMatrix();
        for (const KxVector3& p : {KxVector3{0, 0, -50}, KxVector3{-20, 10, -50}, KxVector3{30, -7, -200}}) {
            const KxVector3 a = projectToNdc(base, p);
            const KxVector3 b = projectToNdc(v.getProjection(), p);
            EXPECT_NEAR(b.x, a.x * c.sx + c.tx, 1e-4f);
            EXPECT_NEAR(b.y, a.y * c.sy + c.ty, 1e-4f);
            EXPECT_NEAR(b.z, a.z, 1e-5f);
        }
    }
}

TEST_F(CameraSystemTest, PauseKeepsThePreviousMatricesOfTheLastRunningFrame)
{
    sCamera::Viewport& v = system->getViewport(0);
    v.mpCamera = &camera;
    system->update();
    const KxMatrix44 first = v.getView();
    camera.mCameraPos = {5, 0, 0};
    system->update();
    EXPECT_EQ(0, std::memcmp(&v.getPrevView(), &first, sizeof(first)));
    system->mPause = true;
    camera.mCameraPos = {9, 0, 0};
    system->update();
    system->update();
    EXPECT_EQ(0, std::memcmp(&v.getPrevView(), &first, sizeof(first)));
    // The current matrices still follow the camera.
    EXPECT_FLOAT_EQ(uCamera::eyeOfView(v.getView()).x, 9.0f);
    system->mPause = false;
    system->update();
    EXPECT_FLOAT_EQ(uCamera::eyeOfView(v.getPrevView()).x, 9.0f);
}

TEST_F(CameraSystemTest, SphereAndBoxAtTheFarBoundary)
{
    sCamera::Viewport& v = system->getViewport(1);
    v.mpCamera = &camera;
    system->update();
    // The camera looks down +z from the origin; the far plane is z = 1000.
    const struct {
        float z;
        bool visible;
    } cases[] = {{1012.0f, false}, {1009.9f, true}, {1000.0f, true}, {500.0f, true}, {-11.0f, false}};
    for (const auto& c : cases) {
        EXPECT_EQ(system->isVisibleSphere(1, {0, 0, c.z}, 10.0f), c.visible) << c.z;
        EXPECT_EQ(system->isVisibleBox(1, {-10, -10, c.z - 10}, {10, 10, c.z + 10}), c.visible) << c.z;
    }
    // Off to the side: beyond the left or right plane.
    EXPECT_FALSE(system->isVisibleSphere(1, {900, 0, 100}, 10.0f));
    EXPECT_FALSE(system->isVisibleSphere(1, {0, -900, 100}, 10.0f));
    EXPECT_TRUE(system->isVisibleBox(1, {-900, -1, 99}, {900, 1, 101}));
    // A viewport without camera sees nothing.
    EXPECT_FALSE(system->isVisibleSphere(2, {0, 0, 100}, 10.0f));
    EXPECT_FALSE(system->isVisibleBox(2, {-1, -1, 99}, {1, 1, 101}));
}

TEST_F(CameraSystemTest, InactiveCameraIsDroppedAndViewportDrawnWithIdentity)
{
    sCamera::Viewport& v = system->getViewport(0);
    v.mpCamera = &camera;
    system->update();
    EXPECT_TRUE(system->isVisibleSphere(0, {0, 0, 100}, 1.0f));
    camera.setState(cUnit::STATE_DYING);
    system->updateCameraFrustum(&camera); // ignored: not active
    system->update();
    EXPECT_EQ(v.mpCamera, nullptr);
    system->update();
    const KxMatrix44 identity;
    EXPECT_EQ(0, std::memcmp(&v.getView(), &identity, sizeof(identity)));
    EXPECT_FALSE(system->isVisibleSphere(0, {0, 0, 100}, 1.0f));
}

TEST_F(CameraSystemTest, CameraFrustumUpdateRebuildsEveryViewportShowingIt)
{
    sCamera::Viewport& a = system->getViewport(0);
    sCamera::Viewport& b = system->getViewport(5);
    a.mpCamera = b.mpCamera = &camera;
    system->update();
    EXPECT_TRUE(system->isVisibleSphere(5, {0, 0, 100}, 1.0f));
    // The camera's third pass brings its new far plane to both frustums
    // before the next update.
    camera.mFarPlane = 50.0f;
    camera.lateUpdate();
    EXPECT_FALSE(system->isVisibleSphere(0, {0, 0, 100}, 1.0f));
    EXPECT_FALSE(system->isVisibleSphere(5, {0, 0, 100}, 1.0f));
    EXPECT_TRUE(system->isVisibleSphere(5, {0, 0, 40}, 1.0f));
}

TEST_F(CameraSystemTest, BlankFillCoversWhatNoVisibleViewportCovers)
{
    sCamera::Viewport& left = system->getViewport(0);
    sCamera::Viewport& right = system->getViewport(1);
    left.mMode = sCamera::MODE_LEFT;
    right.mMode = sCamera::MODE_RIGHT;
    right.mVisible = true;
    system->update();
    const KxRect screen{0, 0, 1280, 720};
    system->drawBlank(nullptr, screen);
    EXPECT_TRUE(callsOf(CameraSystemCall::CLEAR).empty());
    // Hidden, or rendering into a scene texture: its area is blank.
    system->mBlankColor = 0xFF336699;
    right.mVisible = false;
    system->drawBlank(nullptr, screen);
    right.mVisible = true;
    cResource* texture = new cResource;
    right.setSceneTexture(texture);
    system->drawBlank(nullptr, screen);
    const std::vector<CameraSystemCall> clears = callsOf(CameraSystemCall::CLEAR);
    ASSERT_EQ(clears.size(), 2u);
    for (const CameraSystemCall& c : clears) {
        EXPECT_EQ(c.rect, (KxRect{640, 0, 1280, 720}));
        // Bytes in memory order: 0x99, 0x66, 0x33, 0xFF.
        EXPECT_FLOAT_EQ(c.color[0], 0x99 / 255.0f);
        EXPECT_FLOAT_EQ(c.color[1], 0x66 / 255.0f);
        EXPECT_FLOAT_EQ(c.color[2], 0x33 / 255.0f);
        EXPECT_FLOAT_EQ(c.color[3], 1.0f);
    }
    right.setSceneTexture(nullptr);
    texture->release();
}

TEST_F(CameraSystemTest, BlankFillKeepsARectangleWholeWhenItsPiecesWouldOverflowTheList)
{
    // Subtracted one by one, these regions would leave 35 pieces.
    const KxRect regions[8] = {{677, 234, 777, 270}, {124, 297, 148, 375},  {1005, 78, 1027, 174},
                               {700, 426, 736, 530}, {916, 192, 1004, 231}, {546, 250, 603, 330},
                               {651, 240, 692, 343}, {457, 627, 1619, 683}};
    for (uint32_t i = 0; i < 8; ++i) {
        sCamera::Viewport& v = system->getViewport(i);
        v.mVisible = true;
        v.mMode = sCamera::MODE_FREE;
        v.mRegion = regions[i];
    }
    KxRect rects[sCamera::kBlankRectMax];
    const uint32_t count = system->getBlankRects({0, 0, 1280, 720}, rects);
    ASSERT_LE(count, sCamera::kBlankRectMax);
    // Every screen pixel outside the viewports is in exactly one rectangle;
    // none is lost, whole rectangles may overlap a viewport.
    for (int32_t y = 0; y < 720; y += 5) {
        for (int32_t x = 0; x < 1280; x += 5) {
            bool covered = false;
            for (uint32_t i = 0; i < 8; ++i) {
                const KxRect& r = system->getViewport(i).mRegion;
                covered |= x >= r.left && x < r.right && y >= r.top && y < r.bottom;
            }
            uint32_t in = 0;
            for (uint32_t i = 0; i < count; ++i)
                in += x >= rects[i].left && x < rects[i].right && y >= rects[i].top && y < rects[i].bottom;
            if (!covered) {
                ASSERT_EQ(in, 1u) << x << "," << y;
            }
        }
    }
}

TEST_F(CameraSystemTest, ViewportsRecordPriorityGroupAndRegionKeyOfTheirDisplay)
{
    system->getViewport(0).mMode = sCamera::MODE_TOP;
    sCamera::Viewport& second = system->getViewport(3);
    second.mVisible = true;
    second.mMode = sCamera::MODE_BOTTOM;
    second.mpCamera = &camera;
    sCamera::Viewport& other = system->getViewport(5);
    other.mVisible = true;
    other.mDisplay = 1;
    system->mBGColor = 0xFF102030;
    system->update();
    system->drawViewports(nullptr, nullptr, 0);
    using K = CameraSystemCall;
    const std::vector<CameraSystemCall>& calls = recorder.calls;
    ASSERT_EQ(calls.size(), 9u);
    EXPECT_EQ(calls[0].kind, K::BEGIN_VIEWPORTS);
    EXPECT_EQ(calls[0].a, 0xFF102030u);
    const struct {
        uint32_t priority, group;
        KxRect region;
        float focus;
    } expected[] = {{7, 0, {0, 0, 1280, 360}, 100.0f}, {4, 3, {0, 360, 1280, 720}, 100.0f}};
    for (uint32_t i = 0; i < 2; ++i) {
        const CameraSystemCall* c = &calls[1 + 4 * i];
        EXPECT_EQ(c[0].kind, K::BEGIN_VIEWPORT);
        EXPECT_EQ(c[0].a, expected[i].priority);
        EXPECT_EQ(c[0].b, expected[i].group);
        EXPECT_EQ(c[1].kind, K::SET_CAMERA);
        EXPECT_EQ(c[1].rect, expected[i].region);
        EXPECT_FLOAT_EQ(c[1].focus, expected[i].focus);
        EXPECT_EQ(c[2].kind, K::DRAW_SCENE);
        EXPECT_EQ(c[2].a, sCamera::regionKey(expected[i].region));
        EXPECT_EQ(c[3].kind, K::END_SCENE);
    }
    // Standard CRC-32 of the 16 bytes, without the final inversion.
    EXPECT_NE(sCamera::regionKey({0, 0, 1280, 360}), sCamera::regionKey({0, 360, 1280, 720}));
}

TEST_F(CameraSystemTest, SetupBlendsTowardPreviousAndOffsetsTheProjection)
{
    sCamera::Viewport& v = system->getViewport(0);
    v.mpCamera = &camera;
    camera.mCameraPos = {0, 0, 0};
    system->update();
    camera.mCameraPos = {10, 0, 0};
    camera.mTargetPos = {10, 0, 100};
    system->update();
    system->mBlendFactor = 0.25f;
    system->mProjectionOffset[0] = 0.5f;
    system->mProjectionOffset[1] = -1.0f;
    ASSERT_TRUE(system->setupViewportCamera(v, nullptr));
    const CameraSystemCall& c = recorder.calls.back();
    ASSERT_EQ(c.kind, CameraSystemCall::SET_CAMERA);
    EXPECT_NEAR(uCamera::eyeOfView(c.view).x, 7.5f, 1e-4f);
    EXPECT_FLOAT_EQ(c.focus, 100.0f);
    // Row 3 of the offset matrix adds w * (1 / 1280, -2 / 720) to clip x, y.
    const KxVector4 clip = v.getProjection().transform({3, 4, -50, 1});
    const KxVector4 shifted = c.projection.transform({3, 4, -50, 1});
    EXPECT_NEAR(shifted.x, clip.x + clip.w * (1.0f / 1280.0f), 1e-4f);
    EXPECT_NEAR(shifted.y, clip.y + clip.w * (-2.0f / 720.0f), 1e-4f);
    // Previous view x previous projection, previous view, previous projection.
    EXPECT_FLOAT_EQ(uCamera::eyeOfView(c.previous[1]).x, 0.0f);
    const KxMatrix44 product = v.getPrevView() * v.getPrevProjection();
    EXPECT_EQ(0, std::memcmp(&c.previous[0], &product, sizeof(product)));
    EXPECT_EQ(0, std::memcmp(&c.previous[2], &v.getPrevProjection(), sizeof(KxMatrix44)));
    v.mVisible = false;
    EXPECT_FALSE(system->setupViewportCamera(v, nullptr));
}

TEST_F(CameraSystemTest, ResetRestoresViewportsButKeepsRegionsAndVirtualScreen)
{
    for (uint32_t i = 0; i < sCamera::kViewportNum; ++i) {
        sCamera::Viewport& v = system->getViewport(i);
        v.mpCamera = &camera;
        v.mVisible = i != 0;
        v.mMode = sCamera::MODE_FREE;
        v.mRegion = {1, 2, 3, 4};
        v.mPriority = 0;
        v.mDisplay = 1;
    }
    system->mVirtualRect = {0, 0, 5, 5};
    system->mBGColor = 1;
    system->mBlankColor = 2;
    system->reset();
    for (uint32_t i = 0; i < sCamera::kViewportNum; ++i) {
        const sCamera::Viewport& v = system->getViewport(i);
        EXPECT_EQ(v.mpCamera, nullptr);
        EXPECT_EQ(v.mVisible, i == 0);
        EXPECT_EQ(v.mMode, sCamera::MODE_FULL);
        EXPECT_EQ(v.mPriority, 7 - i);
        EXPECT_EQ(v.mRegion, (KxRect{1, 2, 3, 4}));
        EXPECT_EQ(v.mDisplay, 1);
        EXPECT_EQ(v.mNo, i);
    }
    EXPECT_EQ(system->mVirtualRect, (KxRect{0, 0, 5, 5}));
    EXPECT_EQ(system->mBGColor, sCamera::kDefaultBGColor);
    EXPECT_EQ(system->mBlankColor, sCamera::kDefaultBlankColor);
}
