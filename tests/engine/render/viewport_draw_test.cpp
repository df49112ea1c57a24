#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/framework/camera_system.h"
#include "engine/framework/free_camera.h"
#include "engine/render/draw.h"
#include "engine/render/scene.h"
#include "engine/render/texture.h"
#include "tests/fixtures/render_fixture.h"

namespace {

// A camera system over the reference device's render system: its blank
// fill and viewports are recorded by a frame's recording hook.
class ViewportDraw : public kx::test::RenderFixture {
protected:
    ViewportDraw()
    {
        render().createFrameMemory(1u << 20);
        render().setRecordHook(&ViewportDraw::hook, this);
        cameras = std::make_unique<sCamera>();
        camera.mCameraPos = {0, 0, 0};
        camera.mTargetPos = {0, 0, 100};
        camera.setState(cUnit::STATE_ACTIVE);
    }
    static void hook(cDraw& list, void* self) { static_cast<ViewportDraw*>(self)->recorder(list); }

    // The device calls of one frame that start with one of the prefixes.
    std::vector<std::string> frame(std::function<void(cDraw&)> record, std::vector<std::string> prefixes)
    {
        recorder = std::move(record);
        device().clearCommands();
        render().beginFrame();
        render().move();
        render().endFrame();
        std::vector<std::string> out;
        for (const std::string& line : device().getCommands()) {
            for (const std::string& p : prefixes) {
                if (line.rfind(p, 0) == 0)
                    out.push_back(line);
            }
        }
        return out;
    }

    std::function<void(cDraw&)> recorder;
    std::unique_ptr<sCamera> cameras;
    uFreeCamera camera;
};

TEST_F(ViewportDraw, ScreenRectangleComesFromTheRenderSystem)
{
    EXPECT_EQ(cameras->getScreenRect(), (KxRect{0, 0, 1280, 720}));
    EXPECT_EQ(cameras->mVirtualRect, (KxRect{0, 0, 2560, 1440}));
}

TEST_F(ViewportDraw, BlankFillClearsTheHiddenViewportsArea)
{
    cameras->getViewport(0).mMode = sCamera::MODE_LEFT;
    sCamera::Viewport& right = cameras->getViewport(1);
    right.mMode = sCamera::MODE_RIGHT;
    cameras->update();
    cameras->mBlankColor = 0xFF0000FF;
    auto* target = new nDraw::Texture(1280, 720, 1, 1, 39, nDraw::USAGE_RENDER_TARGET, 0, nullptr, 0, nullptr, 0);
    auto record = [&](cDraw& list) {
        list.setRenderTarget(target->getRenderTargetView(0), nullptr, 0);
        cameras->drawBlank(&list, cameras->getScreenRect());
    };
    right.mVisible = true;
    EXPECT_TRUE(frame(record, {"Clear"}).empty());
    right.mVisible = false;
    // Bytes in memory order (FF 00 00 FF) as red, green, blue, alpha.
    EXPECT_EQ(frame(record, {"SetViewport", "Clear"}),
              (std::vector<std::string>{"SetViewport 640 0 640 720 0 1", "Clear 1 0xFFFF0000 1 0"}));
    target->release();
    render().reset();
}

TEST_F(ViewportDraw, EachVisibleViewportRecordsItsCameraAndSceneBranch)
{
    nDraw::Scene scene;
    sCamera::Viewport& top = cameras->getViewport(0);
    top.mMode = sCamera::MODE_TOP;
    top.mpCamera = &camera;
    sCamera::Viewport& bottom = cameras->getViewport(2);
    bottom.mMode = sCamera::MODE_BOTTOM;
    bottom.mVisible = true;
    cameras->mBGColor = 0xFF112233;
    cameras->update();
    std::vector<std::string> names;
    std::vector<uint32_t> keys;
    frame(
        [&](cDraw& list) {
            cameras->drawViewports(&list, &scene, 0);
            EXPECT_EQ(list.getStackDepth(), 0u);
            EXPECT_FALSE(list.isOverflowed());
            for (uint32_t i = 0; i < list.getBranchNum(); ++i)
                names.push_back(list.getBranch(i)->mpName);
            for (const cDraw::Tag& tag : list.getTags())
                keys.push_back(tag.mKey);
            // The last viewport's group and camera key stay on the list.
            EXPECT_EQ(list.getView(), 2u);
            EXPECT_EQ(list.getState().cameraKey, sCamera::regionKey({0, 360, 1280, 720}));
        },
        {});
    EXPECT_EQ(names, (std::vector<std::string>{"Scene", "Scene"}));
    // One branch tag each, at the viewport's priority (7 - index) in pass 0.
    EXPECT_EQ(keys, (std::vector<uint32_t>{7, 5}));
    const KxColor bg = scene.getClearColor();
    EXPECT_EQ(bg, (KxColor{0x11, 0x22, 0x33, 0xFF}));
}

} // namespace
