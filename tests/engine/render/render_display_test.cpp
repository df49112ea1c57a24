#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/render/render_system.h"
#include "engine/render/texture_view.h"
#include "tests/fixtures/render_fixture.h"

namespace {

using platform::gfx::Format;
using Size = sRender::Size;
using Rect = sRender::Rect;

TEST(RenderDisplayFit, AspectModesFitTheScreenInsideTheBackBuffer)
{
    struct Case {
        uint32_t aspect;
        Size backBuffer;
        Size screen;
    };
    const Case cases[] = {
        {sRender::ASPECT_16_9, {1920, 1200}, {1920, 1080}},
        {sRender::ASPECT_4_3, {1920, 1080}, {1440, 1080}},
        // 10 x 1366 / 16 = 853 is over 768: 16 x 768 / 10 = 1228, down to 1224.
        {sRender::ASPECT_16_10, {1366, 768}, {1224, 768}},
        {sRender::ASPECT_16_9, {1280, 720}, {1280, 720}},
        {sRender::ASPECT_DEFAULT, {1366, 768}, {1366, 768}},
        {7, {800, 600}, {800, 600}},
    };
    for (const Case& c : cases) {
        const Size screen = sRender::fitScreen(c.aspect, c.backBuffer);
        EXPECT_EQ(screen, c.screen) << c.aspect << " " << c.backBuffer.width << "x" << c.backBuffer.height;
    }
}

platform::gfx::ReferenceConfig withModes(std::vector<platform::gfx::DisplayMode> modes)
{
    platform::gfx::ReferenceConfig config;
    config.modes = std::move(modes);
    return config;
}

std::vector<std::string> names(const std::vector<sRender::Item>& items)
{
    std::vector<std::string> out;
    for (size_t i = 0; i < items.size(); ++i) {
        EXPECT_EQ(items[i].value, int32_t(i)) << items[i].name;
        out.push_back(items[i].name);
    }
    return out;
}

class RenderDisplay : public kx::test::RenderFixture {
protected:
    RenderDisplay()
        : RenderFixture(withModes({{1366, 768, 60, Format::X8R8G8B8},
                                   {600, 480, 60, Format::X8R8G8B8},
                                   {640, 480, 75, Format::X8R8G8B8},
                                   {640, 480, 59, Format::X8R8G8B8},
                                   {1280, 720, 60, Format::X8R8G8B8},
                                   {1280, 720, 59, Format::X8R8G8B8},
                                   {1920, 1200, 60, Format::X8R8G8B8}}),
                        64, 64)
    {
        render().enumDisplayModes();
    }
};

TEST_F(RenderDisplay, ModeListKeepsUsableSizesAndOffersEachRateOnceInOrder)
{
    std::vector<std::string> sizes;
    for (const sRender::DisplayMode& mode : render().getModeList())
        sizes.push_back(mode.sizeText + "@" + mode.rateText);
    EXPECT_EQ(sizes, (std::vector<std::string>{"640x480@75.00Hz", "640x480@59.00Hz", "1280x720@60.00Hz",
                                               "1280x720@59.00Hz", "1920x1200@60.00Hz"}));
    EXPECT_EQ(names(render().getResolutionItems()), (std::vector<std::string>{"640x480", "1280x720", "1920x1200"}));
    EXPECT_EQ(names(render().getRefreshRateItems()), (std::vector<std::string>{"59.00Hz", "60.00Hz", "75.00Hz"}));
}

TEST_F(RenderDisplay, ModeLookupPrefersTheRateThenTheNearestMode)
{
    struct Case {
        Size size;
        int32_t mode;
    };
    const Case cases[] = {
        {{1280, 720}, 2},  // exact size at 60 Hz
        {{640, 480}, 1},   // no 60 Hz mode: 59 Hz is nearer than 75 Hz
        {{1280, 700}, 2},  // nearest size
        {{4000, 3000}, 4}, // the largest
    };
    for (const Case& c : cases)
        EXPECT_EQ(render().findDisplayMode(c.size), c.mode) << c.size.width << "x" << c.size.height;
}

TEST_F(RenderDisplay, AntiAliasChoicesFollowTheSceneFormatsMasks)
{
    struct Case {
        const char* what;
        sRender::DeviceInfo info;
        uint32_t hdr;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {"plain samples", {{2 | 4 | 8, 0, 0}, {}, 0}, 0, {"NONE", "MSAA2X", "MSAA4X", "MSAA8X"}},
        {"coverage replaces eight samples",
         {{2 | 4 | 8}, {1 | 4 | 8}, 0},
         0,
         {"NONE", "MSAA2X", "MSAA4X", "CSAA8X", "CSAA16X", "CSAA16XQ"}},
        {"float scene when blendable", {{2}, {}, 2}, 2, {"NONE"}},
        {"float scene not blendable uses A8R8G8B8", {{2}, {}, 0}, 2, {"NONE", "MSAA2X"}},
        {"default scene uses A2B10G10R10", {{0, 0, 4}, {}, 4}, 1, {"NONE", "MSAA4X"}},
        {"unknown scene has no masks", {{2 | 4}, {}, 0}, 5, {"NONE"}},
    };
    for (const Case& c : cases) {
        render().setDeviceInfo(c.info);
        render().setHDR(c.hdr);
        render().buildAntiAliasList();
        std::vector<std::string> got;
        for (const sRender::Item& item : render().getAntiAliasItems())
            got.push_back(item.name);
        EXPECT_EQ(got, c.names) << c.what;
    }
}

TEST_F(RenderDisplay, CapabilitiesComeFromTheDevice)
{
    render().readDeviceCaps();
    const sRender::DeviceInfo& info = render().getDeviceInfo();
    // The default reference card: whatever it offers, the masks only hold
    // the defined bits.
    for (uint32_t f = 0; f < 3; ++f) {
        EXPECT_EQ(info.multisample[f] & ~0x1Eu, 0u);
        EXPECT_EQ(info.coverage[f] & ~0xFu, 0u);
    }
}

TEST_F(RenderDisplay, SettersIgnoreWhatTheyMayNotChange)
{
    render().clearDisplayChange();
    render().setDeviceInfo({{2}, {}, 0});
    render().setHDR(0);
    render().clearDisplayChange();
    render().setAntiAlias(2); // not offered
    EXPECT_EQ(render().getAntiAlias(), 0u);
    EXPECT_EQ(render().getDisplayChange(), 0u);
    render().setAntiAlias(1);
    EXPECT_EQ(render().getAntiAlias(), 1u);
    EXPECT_EQ(render().getDisplayChange(), uint32_t(sRender::DISPLAY_ANTI_ALIAS));

    render().setPresentInterval(2);
    render().setPresentInterval(7);
    EXPECT_EQ(render().getPresentInterval(), 0u);

    render().clearDisplayChange();
    render().setFullScreenAllowed(false);
    render().setFullScreen(true);
    EXPECT_FALSE(render().isFullScreen());
    EXPECT_EQ(render().getDisplayChange(), 0u);
}

TEST_F(RenderDisplay, PendingChangesAreCarriedOutByOneReset)
{
    render().clearDisplayChange();
    const uint32_t resets = device().getResetCount();
    render().setBackBufferSize({1920, 1200});
    render().setAspect(sRender::ASPECT_16_9);
    render().setPresentInterval(1);
    render().setSLI(true);
    render().setFullScreen(true);
    EXPECT_EQ(render().getDisplayChange(), sRender::DISPLAY_SIZE | sRender::DISPLAY_WINDOW_MODE |
                                               sRender::DISPLAY_PRESENT_INTERVAL | sRender::DISPLAY_MULTI_GPU);
    render().updateDisplay();
    EXPECT_EQ(device().getResetCount(), resets + 1);
    EXPECT_EQ(render().getDisplayChange(), 0u);
    EXPECT_EQ(render().getScreenSize(), (Size{1920, 1080}));
    EXPECT_EQ(render().getPresentRect(), (Rect{0, 60, 1920, 1140}));
    EXPECT_EQ(render().getResolutionIndex(), 2);
    render().updateDisplay();
    EXPECT_EQ(device().getResetCount(), resets + 1) << "nothing pending, no reset";

    // A refresh-rate change in full screen resets twice, at the default
    // rate first.
    render().setRefreshRate(2);
    EXPECT_EQ(render().getRefreshRateIndex(), 2);
    render().updateDisplay();
    EXPECT_EQ(device().getResetCount(), resets + 3);
}

TEST_F(RenderDisplay, LostPresentIsRecoveredByALaterCheck)
{
    ASSERT_TRUE(render().createFrameMemory(1u << 16));
    render().clearDisplayChange();
    device().loseDevice(2);
    frame();
    EXPECT_EQ(render().getDisplayChange(), uint32_t(sRender::DISPLAY_DEVICE_LOST));
    const uint32_t resets = device().getResetCount();
    render().updateDisplay(); // still lost: backs off
    EXPECT_EQ(device().getResetCount(), resets);
    render().updateDisplay();
    render().updateDisplay(); // not reset yet: resets now
    EXPECT_EQ(device().getResetCount(), resets + 1);
    EXPECT_EQ(render().getDisplayChange(), 0u);
    device().clearCommands();
    frame();
    bool presented = false;
    for (const std::string& line : device().getCommands())
        presented |= line.rfind("Present", 0) == 0;
    EXPECT_TRUE(presented);
}

// Presents, clears and resets of the device's stream, in order.
std::vector<std::string> displayCommands(platform::gfx::ReferenceDevice& device)
{
    std::vector<std::string> out;
    for (const std::string& line : device.getCommands()) {
        if (line.rfind("Present", 0) == 0)
            out.push_back(line.substr(line.find(" window ") + 1));
        else if (line.rfind("Clear", 0) == 0 || line.rfind("Reset", 0) == 0)
            out.push_back(line.substr(0, line.find(' ')));
    }
    return out;
}

TEST_F(RenderDisplay, ResetBlacksOutEveryDisplayAndRemakesItsBackBufferView)
{
    EXPECT_FALSE(render().addDisplay(0));
    ASSERT_TRUE(render().addDisplay(77));
    EXPECT_FALSE(render().addDisplay(78)) << "two displays at most";
    ASSERT_EQ(render().getDisplayNum(), 2u);
    EXPECT_EQ(render().getBackBufferView(0), nullptr) << "no view before the first check";

    render().clearDisplayChange();
    render().resetDevice(false, {1280, 720}, true);
    render().updateDisplay();
    for (uint32_t i = 0; i < 2; ++i) {
        const nDraw::RenderTargetView* view = render().getBackBufferView(i);
        ASSERT_NE(view, nullptr) << i;
        EXPECT_EQ(view->getWidth(), 1280u);
        EXPECT_EQ(view->getHeight(), 720u);
    }
    EXPECT_EQ(render().getBackBufferView(2), nullptr);

    // The next change shows black on both screens before the reset, and
    // the views follow the new size.
    device().clearCommands();
    render().resetDevice(false, {640, 480}, false);
    render().updateDisplay();
    EXPECT_EQ(displayCommands(device()),
              (std::vector<std::string>{"Clear", "window 0", "Clear", "window 77", "Reset"}));
    ASSERT_NE(render().getBackBufferView(1), nullptr);
    EXPECT_EQ(render().getBackBufferView(1)->getWidth(), 640u);

    // A frame presents the second display after the first.
    ASSERT_TRUE(render().createFrameMemory(1u << 16));
    device().clearCommands();
    frame();
    EXPECT_EQ(displayCommands(device()), (std::vector<std::string>{"window 0", "window 77"}));
}

TEST(RenderDisplayDeath, MissingDeviceAndOldShaderModelsEndTheProgram)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        uint32_t pixel;
        uint32_t vertex;
        const char* text;
    };
    const Case cases[] = {
        {0x200, 0x300, "fatal: ERR06 : Unsupported pixel shader version detected\\. 2\\.0"},
        {0x300, 0x201, "fatal: ERR07 : Unsupported vertex shader version detected\\. 2\\.1"},
    };
    EXPECT_EXIT(
        {
            kx::test::installEchoingFatalHandler();
            sRender render;
            render.initDevice(0);
        },
        ::testing::ExitedWithCode(1), "fatal: ERR05 : Failed to initialize DirectX9\\.");
    for (const Case& c : cases) {
        platform::gfx::ReferenceConfig config;
        config.caps.pixelShaderVersion = c.pixel;
        config.caps.vertexShaderVersion = c.vertex;
        EXPECT_EXIT(
            {
                kx::test::installEchoingFatalHandler();
                sRender render(
                    std::make_unique<platform::gfx::ReferenceDevice>(config, kx::test::referenceParameters(64, 64)), 64,
                    64, 0);
                render.readDeviceCaps();
            },
            ::testing::ExitedWithCode(1), c.text);
    }
}

} // namespace
