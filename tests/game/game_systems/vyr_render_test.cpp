#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/framework/main_system.h"
#include "engine/render/shadow_system.h"
#include "game/game_systems/vyr_render.h"
#include "platform/gfx/device_reference.h"

namespace {

// The frame-rate option's modes: 30, 60 and 120 frames a second, 30 for
// anything else; choosing one caps the main system's frames.
TEST(VyrRender, FrameRateModeCapsTheMainSystemsFrames)
{
    sMain main;
    sVyrRender render;
    EXPECT_EQ(render.getFrameRateMode(), 2) << "variable by default";
    const struct {
        int32_t mode;
        uint32_t fps;
    } cases[] = {{0, 30}, {1, 60}, {2, 120}, {3, 30}, {7, 30}, {-1, 30}};
    for (const auto& c : cases) {
        EXPECT_EQ(sVyrRender::getFrameRateLimit(c.mode), c.fps) << c.mode;
        render.setFrameRateMode(c.mode);
        EXPECT_EQ(render.getFrameRateMode(), c.mode);
        EXPECT_EQ(main.getMaxFps(), float(c.fps)) << c.mode;
    }
}

TEST(VyrRender, ShadowSizesOutsideTheTableAnswerTheFirst)
{
    const struct {
        int32_t size;
        uint32_t texels;
    } cases[] = {{0, 512}, {1, 1024}, {2, 2048}, {3, 512}, {-1, 512}};
    for (const auto& c : cases)
        EXPECT_EQ(sVyrRender::getShadowMapSize(c.size), c.texels) << c.size;
}

// 1920x1080 when offered; else the first mode nearest in width, the height
// breaking ties.
TEST(VyrRender, DefaultModeIsFullHighDefinitionOrTheNearestWidth)
{
    using Mode = sRender::DisplayMode;
    auto mode = [](uint32_t w, uint32_t h) { return Mode{"", "", w, h, 60.0f}; };
    const struct {
        const char* name;
        std::vector<Mode> modes;
        int32_t expected;
    } cases[] = {
        {"present", {mode(2560, 1440), mode(1920, 1200), mode(1920, 1080)}, 2},
        {"nearer width", {mode(2560, 1440), mode(1600, 900)}, 1},
        {"height breaks the tie", {mode(1920, 1440), mode(1920, 1200), mode(1920, 1440)}, 1},
        {"height of either side", {mode(1280, 720), mode(2560, 1080)}, 1},
        {"first of equals", {mode(1600, 900), mode(2240, 1260)}, 0},
        {"one mode", {mode(640, 480)}, 0},
        {"none", {}, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sVyrRender::chooseDefaultMode(c.modes), c.expected) << c.name;
}

TEST(VyrRender, FullScreenBackBufferIsTheLargestAspectRectangleOnTheDisplay)
{
    using Size = sRender::Size;
    const struct {
        uint32_t aspect;
        Size display;
        Size backBuffer;
    } cases[] = {
        {sRender::ASPECT_4_3, {1920, 1080}, {1440, 1080}},
        {sRender::ASPECT_4_3, {1280, 1024}, {1280, 960}},
        {sRender::ASPECT_16_9, {1920, 1200}, {1920, 1080}},
        {sRender::ASPECT_16_10, {1920, 1080}, {1728, 1080}},
        {sRender::ASPECT_16_10, {1366, 768}, {1224, 768}},
        {sRender::ASPECT_DEFAULT, {1366, 768}, {1366, 768}},
        {9, {800, 600}, {800, 600}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sVyrRender::fitToDisplay(c.aspect, c.display), c.backBuffer) << c.aspect;
}

class VyrRenderDevice : public ::testing::Test {
protected:
    static constexpr sVyrRender::CreateParam kParam{0x80, 1u << 20, 1u << 20, 0, 1u << 18, {}};
    sMain main;
    sVyrRender render{kParam};
    platform::gfx::ReferenceDevice& device()
    {
        return *static_cast<platform::gfx::ReferenceDevice*>(render.getDevice());
    }
};

// Without a saved resolution the default mode applies at start-up; modes
// are named once each.
TEST_F(VyrRenderDevice, StartsInTheDefaultModeAndNamesModes)
{
    ASSERT_NE(render.getDevice(), nullptr);
    std::vector<std::string> names;
    for (uint32_t i = 0; i < render.getModeCount(); ++i)
        names.push_back(render.getModeName(int32_t(i)));
    EXPECT_EQ(names, (std::vector<std::string>{"640x480", "1280x720", "1920x1080"}));
    EXPECT_EQ(render.getModeName(3), nullptr);
    EXPECT_EQ(render.getModeName(-1), nullptr);
    EXPECT_EQ(render.getCurrentModeIndex(), 2);
    render.setModeByIndex(1);
    EXPECT_EQ(render.getCurrentModeIndex(), 1);
    render.setModeByIndex(5);
    EXPECT_EQ(render.getCurrentModeIndex(), 1);
    render.setBackBufferSize({1000, 700});
    EXPECT_EQ(render.getCurrentModeIndex(), -1);
}

// Full screen asks for the size and window-mode change (leaving it also
// drops a refresh-rate change); a lost device changes nothing; vertical
// sync asks for its own change.
TEST_F(VyrRenderDevice, FullScreenAndVerticalSyncSetTheResetRequestBits)
{
    render.setAspect(sRender::ASPECT_4_3);
    render.clearDisplayChange();
    render.setFullScreen(true);
    EXPECT_TRUE(render.isFullScreen());
    EXPECT_EQ(render.getDisplayChange(), uint32_t(sRender::DISPLAY_SIZE | sRender::DISPLAY_WINDOW_MODE));
    EXPECT_EQ(render.getBackBufferSize(), (sRender::Size{1440, 1080}));

    render.clearDisplayChange();
    render.setFullScreen(true);
    EXPECT_EQ(render.getDisplayChange(), 0u) << "no change";
    render.requestDisplayChange(sRender::DISPLAY_REFRESH_RATE);
    render.setFullScreen(false);
    EXPECT_FALSE(render.isFullScreen());
    EXPECT_EQ(render.getDisplayChange(), uint32_t(sRender::DISPLAY_SIZE | sRender::DISPLAY_WINDOW_MODE));

    render.clearDisplayChange();
    device().loseDevice(5);
    render.setFullScreen(true);
    EXPECT_FALSE(render.isFullScreen());
    EXPECT_EQ(render.getDisplayChange(), 0u);

    render.setPresentInterval(render.getPresentInterval() != 0 ? 0 : 1);
    EXPECT_EQ(render.getDisplayChange(), 0x20u);
}

TEST(VyrRender, SceneDrawingSwitchesShadows)
{
    sVyrRender render;
    EXPECT_FALSE(render.isSceneDrawing());
    render.setSceneDrawing(true); // no shadow system: only the flag
    EXPECT_TRUE(render.isSceneDrawing());
    sShadow shadows;
    render.setSceneDrawing(true);
    EXPECT_EQ(shadows.getCacheSize(), 512u);
    EXPECT_TRUE(shadows.mbDraw);
    EXPECT_EQ(shadows.mMode, 2);
    render.setSceneDrawing(false);
    EXPECT_FALSE(render.isSceneDrawing());
    EXPECT_FALSE(shadows.mbDraw);
    EXPECT_EQ(shadows.mMode, 0);
}

} // namespace
