#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/window.h"
#include "tests/support/env_guard.h"

namespace {

using platform::WindowEvent;
using platform::WindowMessage;

platform::WindowDesc desc(const char* title, int32_t x, int32_t y, int32_t width, int32_t height)
{
    platform::WindowDesc d;
    d.title = title;
    d.x = x;
    d.y = y;
    d.clientWidth = width;
    d.clientHeight = height;
    return d;
}

std::vector<WindowMessage> drain(platform::WindowSystem& windows)
{
    std::vector<WindowMessage> messages;
    WindowEvent event;
    while (windows.pollEvent(event))
        messages.push_back(event.message);
    return messages;
}

TEST(HeadlessWindows, KeepWhatTheyAreMadeWith)
{
    auto windows = platform::createWindowSystem(platform::WindowBackend::Headless);
    ASSERT_NE(windows, nullptr);
    EXPECT_FALSE(windows->hasDisplay());

    const platform::WindowId main = windows->createWindow(desc("Main", 10, 20, 640, 480));
    const platform::WindowId sub = windows->createWindow(desc("Sub", 30, 40, 320, 200));
    ASSERT_NE(main, 0u);
    ASSERT_NE(sub, 0u);
    EXPECT_NE(main, sub);

    int32_t x = 0, y = 0, width = 0, height = 0;
    ASSERT_TRUE(windows->getPosition(sub, x, y));
    ASSERT_TRUE(windows->getClientSize(sub, width, height));
    EXPECT_EQ(windows->getTitle(sub), "Sub");
    EXPECT_EQ(x, 30);
    EXPECT_EQ(y, 40);
    EXPECT_EQ(width, 320);
    EXPECT_EQ(height, 200);
    EXPECT_FALSE(windows->isShown(main));

    windows->setPosition(main, -5, 7);
    windows->setMinimized(main, true);
    ASSERT_TRUE(windows->getPosition(main, x, y));
    EXPECT_EQ(x, -5);
    EXPECT_EQ(y, 7);
    EXPECT_TRUE(windows->isMinimized(main));

    windows->destroyWindow(sub);
    EXPECT_FALSE(windows->getPosition(sub, x, y));
    EXPECT_EQ(windows->getTitle(sub), "");
    EXPECT_FALSE(windows->isShown(sub));
    // Ids are never reused.
    EXPECT_NE(windows->createWindow(desc("Third", 0, 0, 1, 1)), sub);
    EXPECT_FALSE(windows->getPosition(0, x, y));
}

TEST(HeadlessWindows, ShowingWithActivationGivesTheFocus)
{
    auto windows = platform::createHeadlessWindowSystem();
    const platform::WindowId main = windows->createWindow(desc("Main", 0, 0, 8, 8));
    const platform::WindowId sub = windows->createWindow(desc("Sub", 0, 0, 8, 8));
    windows->showWindow(sub, false);
    EXPECT_TRUE(drain(*windows).empty());
    windows->showWindow(main, true);
    EXPECT_TRUE(windows->isShown(main));
    WindowEvent event;
    ASSERT_TRUE(windows->pollEvent(event));
    EXPECT_EQ(event.message, WindowMessage::FocusGained);
    EXPECT_EQ(event.window, main);
    EXPECT_FALSE(windows->pollEvent(event));
}

TEST(HeadlessWindows, PostedMessagesFromManyThreadsArriveInOrderPerThread)
{
    auto windows = platform::createHeadlessWindowSystem();
    constexpr int32_t kThreads = 4;
    constexpr int32_t kPosts = 250;
    std::vector<std::thread> posters;
    for (int32_t t = 0; t < kThreads; ++t)
        posters.emplace_back([&, t] {
            for (int32_t i = 0; i < kPosts; ++i)
                windows->postEvent({WindowMessage::KeyDown, static_cast<platform::WindowId>(t), i, "x"});
        });
    for (std::thread& thread : posters)
        thread.join();

    std::vector<int32_t> next(kThreads, 0);
    WindowEvent event;
    int32_t count = 0;
    while (windows->pollEvent(event)) {
        ASSERT_LT(event.window, static_cast<platform::WindowId>(kThreads));
        EXPECT_EQ(event.value, next[event.window]++);
        EXPECT_EQ(event.text, "x");
        ++count;
    }
    EXPECT_EQ(count, kThreads * kPosts);
}

TEST(HeadlessWindows, CursorAndScreenSaverSwitches)
{
    auto windows = platform::createHeadlessWindowSystem();
    EXPECT_TRUE(windows->isCursorVisible());
    EXPECT_TRUE(windows->isScreenSaverEnabled());
    windows->setCursorVisible(false);
    windows->setScreenSaverEnabled(false);
    EXPECT_FALSE(windows->isCursorVisible());
    EXPECT_FALSE(windows->isScreenSaverEnabled());
    // Nobody to show it to: returns at once.
    windows->showErrorBox("Fatal error.", "text");
}

TEST(WindowBackendChoice, NoDisplayMeansHeadless)
{
    ScopedEnv display("DISPLAY", nullptr);
    ScopedEnv wayland("WAYLAND_DISPLAY", nullptr);
    auto windows = platform::createWindowSystem(platform::WindowBackend::Automatic);
    ASSERT_NE(windows, nullptr);
    EXPECT_FALSE(windows->hasDisplay());
}

TEST(WindowBackendChoice, HeadlessCanBeForcedWhereADisplayExists)
{
    ScopedEnv driver("SDL_VIDEODRIVER", "dummy");
    ScopedEnv display("DISPLAY", ":0");
    auto windows = platform::createWindowSystem(platform::WindowBackend::Headless);
    ASSERT_NE(windows, nullptr);
    EXPECT_FALSE(windows->hasDisplay());
}

TEST(WindowBackendChoiceDeathTest, DisplayThatCannotBeOpenedFallsBackToHeadless)
{
    // A driver SDL does not have fails the way an unreachable display
    // does. SDL keeps a D-Bus buffer of a failed start to the end of the
    // process, so the check runs in a child that leaves without the leak
    // report.
    ScopedEnv driver("SDL_VIDEODRIVER", "kx-no-such-driver");
    ScopedEnv display("DISPLAY", ":kx-no-such-display");
    ScopedEnv wayland("WAYLAND_DISPLAY", nullptr);
    EXPECT_EXIT(
        {
            const bool forcedFails = platform::createWindowSystem(platform::WindowBackend::Sdl) == nullptr;
            auto windows = platform::createWindowSystem(platform::WindowBackend::Automatic);
            std::_Exit(forcedFails && windows && !windows->hasDisplay() ? 0 : 2);
        },
        testing::ExitedWithCode(0), "running without a window");
}

// SDL's dummy video driver makes windows without any display, so the SDL
// back end runs here as it does on a desktop, short of drawing.
class SdlWindows : public testing::Test {
protected:
    SdlWindows() : mDriver("SDL_VIDEODRIVER", "dummy") { mpWindows = platform::createSdlWindowSystem(); }

    ScopedEnv mDriver;
    std::unique_ptr<platform::WindowSystem> mpWindows;
};

TEST_F(SdlWindows, MakeAndDescribeWindows)
{
    ASSERT_NE(mpWindows, nullptr);
    EXPECT_TRUE(mpWindows->hasDisplay());
    const platform::WindowId main = mpWindows->createWindow(desc("Main window", 40, 50, 640, 480));
    ASSERT_NE(main, 0u);
    EXPECT_EQ(mpWindows->getTitle(main), "Main window");
    int32_t width = 0, height = 0;
    ASSERT_TRUE(mpWindows->getClientSize(main, width, height));
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 480);
    EXPECT_FALSE(mpWindows->isShown(main));
    mpWindows->showWindow(main, true);
    EXPECT_TRUE(mpWindows->isShown(main));
    mpWindows->destroyWindow(main);
    EXPECT_EQ(mpWindows->getTitle(main), "");
    EXPECT_FALSE(mpWindows->getClientSize(main, width, height));
}

TEST_F(SdlWindows, PostedMessagesComeBackWithTheirValues)
{
    ASSERT_NE(mpWindows, nullptr);
    const platform::WindowId main = mpWindows->createWindow(desc("Main", 0, 0, 64, 64));
    // Whatever SDL queued for the new window first.
    drain(*mpWindows);
    std::thread poster([&] { mpWindows->postEvent({WindowMessage::Destroy, main, 0, "from a thread"}); });
    poster.join();
    mpWindows->postEvent({WindowMessage::Quit, 0, -7, {}});

    WindowEvent event;
    ASSERT_TRUE(mpWindows->pollEvent(event));
    EXPECT_EQ(event.message, WindowMessage::Destroy);
    EXPECT_EQ(event.window, main);
    EXPECT_EQ(event.text, "from a thread");
    ASSERT_TRUE(mpWindows->pollEvent(event));
    EXPECT_EQ(event.message, WindowMessage::Quit);
    EXPECT_EQ(event.value, -7);
    EXPECT_FALSE(mpWindows->pollEvent(event));
    // A posted message still queued when the windows go is freed with them.
    mpWindows->postEvent({WindowMessage::DropFile, main, 0, "left behind"});
}

TEST_F(SdlWindows, ScreenSaverAndCursorSwitches)
{
    ASSERT_NE(mpWindows, nullptr);
    mpWindows->setScreenSaverEnabled(true);
    EXPECT_TRUE(mpWindows->isScreenSaverEnabled());
    mpWindows->setScreenSaverEnabled(false);
    EXPECT_FALSE(mpWindows->isScreenSaverEnabled());
}

} // namespace

namespace {

TEST(HeadlessWindows, FullScreenCoversTheDesktopAndLeavingRestoresTheRectangle)
{
    auto windows = platform::createWindowSystem(platform::WindowBackend::Headless);
    int32_t desktopWidth = 0;
    int32_t desktopHeight = 0;
    ASSERT_TRUE(windows->getDesktopSize(desktopWidth, desktopHeight));
    const platform::WindowId window = windows->createWindow(desc("Game", 40, 50, 640, 480));
    EXPECT_FALSE(windows->setFullScreen(window + 1, true));
    ASSERT_TRUE(windows->setFullScreen(window, true));
    ASSERT_TRUE(windows->setFullScreen(window, true)) << "twice keeps the first saved rectangle";
    EXPECT_TRUE(windows->isFullScreen(window));
    int32_t x = -1, y = -1, width = 0, height = 0;
    windows->getPosition(window, x, y);
    windows->getClientSize(window, width, height);
    EXPECT_EQ(std::vector<int32_t>({x, y, width, height}), std::vector<int32_t>({0, 0, desktopWidth, desktopHeight}));
    ASSERT_TRUE(windows->setFullScreen(window, false));
    EXPECT_FALSE(windows->isFullScreen(window));
    windows->getPosition(window, x, y);
    windows->getClientSize(window, width, height);
    EXPECT_EQ(std::vector<int32_t>({x, y, width, height}), std::vector<int32_t>({40, 50, 640, 480}));
}

} // namespace
