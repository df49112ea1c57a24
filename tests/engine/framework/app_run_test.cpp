#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include "engine/core/io/registry.h"
#include "engine/core/object/fatal_error.h"
#include "engine/framework/app.h"
#include "engine/framework/main_system.h"
#include "platform/cpu.h"
#include "platform/http/http.h"
#include "platform/instance_guard.h"
#include "platform/online/online.h"
#include "platform/online/online_fake.h"
#include "platform/process.h"
#include "tests/engine/network/http/http_test_server.h"
#include "tests/platform/net/loopback_guard.h"
#include "tests/platform/temp_folder.h"
#include "tests/support/env_guard.h"

namespace {

// A game's main system for the tests: it registers one configuration item
// of each kind, counts its frames and runs the test's script after each.
// The script is set by the test thread before the application starts its
// main thread; the counters are read once run has returned (or, being
// atomic, by a helper thread meanwhile).
class AppTestMain : public sMain {
    KX_DTI_DECLARE(AppTestMain)

public:
    AppTestMain();
    ~AppTestMain() override;

    void move() override;
    bool canClose() override;

    static void resetScript();

    // Run on the main thread after each frame with its number (1, 2...).
    static std::function<void(AppTestMain& main, uint32_t frame)> sOnFrame;
    // canClose answers false this many times first.
    static std::atomic<int32_t> sCloseRefusals;
    static std::atomic<uint32_t> sCanCloseCalls;
    static std::atomic<uint32_t> sFrames;
    static std::atomic<bool> sDestroyed;
    // The setting values the first frame saw.
    static bool sFirstVsync;
    static int32_t sFirstDetail;
    static int32_t sFirstVolume;

    bool mVsync = false;
    int32_t mDetail = 1;
    float mSpeed = 1.0f;
    int32_t mVolume = 5;
};

KX_DTI_DEFINE(AppTestMain, sMain, 0, 0)

std::function<void(AppTestMain&, uint32_t)> AppTestMain::sOnFrame;
std::atomic<int32_t> AppTestMain::sCloseRefusals{0};
std::atomic<uint32_t> AppTestMain::sCanCloseCalls{0};
std::atomic<uint32_t> AppTestMain::sFrames{0};
std::atomic<bool> AppTestMain::sDestroyed{false};
bool AppTestMain::sFirstVsync = false;
int32_t AppTestMain::sFirstDetail = 0;
int32_t AppTestMain::sFirstVolume = 0;

const sApp::EnumValue kDetail[] = {{"HIGH", 1}, {"LOW", 3}, {nullptr, 0}};

AppTestMain::AppTestMain()
{
    using P = KxProperty;
    sApp* app = sApp::mpInstance;
    app->addSwitchItem(sApp::GROUP_DISPLAY, P::member<P::TYPE_BOOL>(this, "VSYNC", mVsync), nullptr);
    app->addEnumItem(sApp::GROUP_GRAPHICS, P::member<P::TYPE_S32>(this, "TextureDetail", mDetail), kDetail, nullptr,
                     nullptr);
    app->addRealItem(sApp::GROUP_GAME, P::member<P::TYPE_F32>(this, "MouseBaseSpeed", mSpeed), 0.1f, 8.0f, nullptr);
    app->addIntItem(sApp::GROUP_SOUNDS, P::member<P::TYPE_S32>(this, "Volume", mVolume), 0, 10, nullptr);
}

AppTestMain::~AppTestMain()
{
    sDestroyed = true;
}

void AppTestMain::move()
{
    sMain::move();
    const uint32_t frame = ++sFrames;
    if (frame == 1) {
        sFirstVsync = mVsync;
        sFirstDetail = mDetail;
        sFirstVolume = mVolume;
    }
    if (sOnFrame)
        sOnFrame(*this, frame);
}

bool AppTestMain::canClose()
{
    ++sCanCloseCalls;
    if (sCloseRefusals.load() > 0) {
        --sCloseRefusals;
        return false;
    }
    return true;
}

void AppTestMain::resetScript()
{
    sOnFrame = nullptr;
    sCloseRefusals = 0;
    sCanCloseCalls = 0;
    sFrames = 0;
    sDestroyed = false;
}

// Runs on the user-interface thread through requestCall.
int32_t moveAndMinimise(void* app)
{
    sApp& self = *static_cast<sApp*>(app);
    self.getWindowSystem().setPosition(self.getMainWindow(), 300, 200);
    self.getWindowSystem().setMinimized(self.getMainWindow(), true);
    return 0;
}

int32_t moveMainWindow(void* app)
{
    sApp& self = *static_cast<sApp*>(app);
    self.getWindowSystem().setPosition(self.getMainWindow(), 300, 200);
    return 0;
}

int32_t threadId(void*)
{
    return static_cast<int32_t>(platform::currentThreadId());
}

int32_t screenSaverEnabled(void* app)
{
    return static_cast<sApp*>(app)->getWindowSystem().isScreenSaverEnabled() ? 1 : 0;
}

void post(platform::WindowMessage message, platform::WindowId window)
{
    sApp::mpInstance->getWindowSystem().postEvent({message, window, 0, {}});
}

// Everything an application test touches outside the process goes into a
// fresh folder: the runtime folder of the instance lock, the user's
// settings folder and the settings file itself.
class AppRun : public testing::Test {
protected:
    AppRun()
        : mRuntime("XDG_RUNTIME_DIR", mFolder.path()), mConfig("XDG_CONFIG_HOME", mFolder / "config"),
          mSavedPath(KxRegistry::getInstance().getPath())
    {
        KxRegistry::getInstance().setup(KxRegistry::KIND_PATH, (mFolder / "config.ini").c_str(), false);
        AppTestMain::resetScript();
    }
    ~AppRun() override
    {
        AppTestMain::resetScript();
        KxRegistry::getInstance().setup(KxRegistry::KIND_PATH, mSavedPath.c_str(), false);
    }

    std::string configText() const { return readBytes(mFolder / "config.ini"); }
    void writeConfig(const std::string& text) { writeBytes(mFolder / "config.ini", text); }
    int32_t configInt(const char* section, const char* key)
    {
        return KxRegistry::getInstance().getInt(section, key, -1);
    }

    TempFolder mFolder;
    ScopedEnv mRuntime;
    ScopedEnv mConfig;
    std::string mSavedPath;
};

TEST_F(AppRun, HeadlessRunTakesTheGivenFramesAndReturnsZero)
{
    sApp app("test --headless --frames 5");
    ASSERT_TRUE(app.create("Test window", &AppTestMain::DTI()));

    platform::WindowSystem& windows = app.getWindowSystem();
    const platform::WindowId main = app.getMainWindow();
    int32_t x = 0, y = 0, width = 0, height = 0;
    ASSERT_TRUE(windows.getPosition(main, x, y));
    ASSERT_TRUE(windows.getClientSize(main, width, height));
    EXPECT_EQ(windows.getTitle(main), "Test window");
    EXPECT_TRUE(windows.isShown(main));
    EXPECT_EQ(x, 32);
    EXPECT_EQ(y, 32);
    EXPECT_EQ(width, 1280);
    EXPECT_EQ(height, 720);
    EXPECT_EQ(app.getSubWindow(), 0u);

    EXPECT_EQ(app.run(), 0);
    EXPECT_EQ(AppTestMain::sFrames.load(), 5u);
    EXPECT_TRUE(AppTestMain::sDestroyed.load());
    EXPECT_TRUE(app.isExiting());
    EXPECT_EQ(app.getItemCount(), 0u);
    EXPECT_EQ(sMain::mpInstance, nullptr);
}

TEST_F(AppRun, FirstStartWritesEveryRegisteredItem)
{
    sApp app("test --headless --frames 1");
    ASSERT_TRUE(app.create("Test", &AppTestMain::DTI()));
    EXPECT_EQ(app.run(), 0);

    const uint32_t jobs = sMain::jobThreadNumFor(platform::probeCpu().logicalCount);
    EXPECT_EQ(configText(), "[GAME]\r\nMouseBaseSpeed=1.000000\r\n"
                            "[GRAPHICS]\r\nTextureDetail=HIGH\r\n"
                            "[DISPLAY]\r\nVSYNC=OFF\r\n"
                            "[SOUNDS]\r\nVolume=5\r\n"
                            "[CPU]\r\nJobThread=" +
                                std::to_string(jobs) +
                                "\r\n"
                                "[Window]\r\nMainX=32\r\nMainY=32\r\n");
}

TEST_F(AppRun, StartTakesTheSettingsFile)
{
    writeConfig("[DISPLAY]\nResolution=1920_1080\nVSYNC=on\n[Window]\nMainX=100\nMainY=120\n"
                "[GRAPHICS]\nTextureDetail=low\n[SOUNDS]\nVolume=11\n");
    sApp app("test --headless --frames 2");
    ASSERT_TRUE(app.create("Test", &AppTestMain::DTI()));
    int32_t x = 0, y = 0, width = 0, height = 0;
    app.getWindowSystem().getPosition(app.getMainWindow(), x, y);
    app.getWindowSystem().getClientSize(app.getMainWindow(), width, height);
    EXPECT_EQ(x, 100);
    EXPECT_EQ(y, 120);
    EXPECT_EQ(width, 1920);
    EXPECT_EQ(height, 1080);

    EXPECT_EQ(app.run(), 0);
    EXPECT_TRUE(AppTestMain::sFirstVsync);
    EXPECT_EQ(AppTestMain::sFirstDetail, 3);
    EXPECT_EQ(AppTestMain::sFirstVolume, 5); // 11 is out of range
    const std::string text = configText();
    EXPECT_NE(text.find("VSYNC=ON"), std::string::npos);
    EXPECT_NE(text.find("TextureDetail=LOW"), std::string::npos);
    EXPECT_NE(text.find("Volume=5"), std::string::npos);
    EXPECT_NE(text.find("Resolution=1920_1080"), std::string::npos);
}

TEST_F(AppRun, CloseAsksTheMainSystemAndStoresThePosition)
{
    AppTestMain::sCloseRefusals = 1;
    AppTestMain::sOnFrame = [](AppTestMain&, uint32_t frame) {
        if (frame == 2) {
            sApp::mpInstance->requestCall(moveMainWindow, sApp::mpInstance);
            post(platform::WindowMessage::CloseRequest, sApp::mpInstance->getMainWindow());
        }
        if (frame == 6)
            post(platform::WindowMessage::CloseRequest, sApp::mpInstance->getMainWindow());
    };
    sApp app("test --headless --frames 100000");
    ASSERT_TRUE(app.create("Test", &AppTestMain::DTI()));
    EXPECT_EQ(app.run(), 0);

    EXPECT_EQ(AppTestMain::sCanCloseCalls.load(), 2u);
    EXPECT_GE(AppTestMain::sFrames.load(), 6u);
    EXPECT_LT(AppTestMain::sFrames.load(), 100000u);
    EXPECT_EQ(configInt("Window", "MainX"), 300);
    EXPECT_EQ(configInt("Window", "MainY"), 200);
}

TEST_F(AppRun, InterruptSignalClosesLikeTheCloseBox)
{
    AppTestMain::sOnFrame = [](AppTestMain&, uint32_t frame) {
        if (frame == 2)
            std::raise(SIGINT);
    };
    sApp app("test --headless --frames 100000");
    ASSERT_TRUE(app.create("Test", &AppTestMain::DTI()));
    EXPECT_EQ(app.run(), 0);
    EXPECT_EQ(AppTestMain::sCanCloseCalls.load(), 1u);
    EXPECT_LT(AppTestMain::sFrames.load(), 100000u);
    EXPECT_EQ(configInt("Window", "MainX"), 32);
}

TEST_F(AppRun, ClosingWhileMinimisedKeepsTheStoredPosition)
{
    writeConfig("[Window]\nMainX=50\nMainY=60\n");
    AppTestMain::sOnFrame = [](AppTestMain& main, uint32_t frame) {
        if (frame == 2) {
            sApp::mpInstance->requestCall(moveAndMinimise, sApp::mpInstance);
            main.quit();
        }
    };
    sApp app("test --headless --frames 100000");
    ASSERT_TRUE(app.create("Test", &AppTestMain::DTI()));
    EXPECT_EQ(app.run(), 0);
    EXPECT_EQ(configInt("Window", "MainX"), 50);
    EXPECT_EQ(configInt("Window", "MainY"), 60);
}

TEST_F(AppRun, KeysAltF4AndWindowsNotOursDoNotClose)
{
    AppTestMain::sOnFrame = [](AppTestMain&, uint32_t frame) {
        if (frame == 2) {
            const platform::WindowId main = sApp::mpInstance->getMainWindow();
            post(platform::WindowMessage::AltF4, main);
            post(platform::WindowMessage::KeyDown, main);
            post(platform::WindowMessage::DropFile, main);
            post(platform::WindowMessage::Expose, main);
            // The external region's window, for one, is the renderer's.
            post(platform::WindowMessage::CloseRequest, main + 40);
            post(platform::WindowMessage::Destroy, main + 41);
        }
    };
    sApp app("test --headless --frames 40");
    ASSERT_TRUE(app.create("Test", &AppTestMain::DTI()));
    EXPECT_EQ(app.run(), 0);
    EXPECT_EQ(AppTestMain::sFrames.load(), 40u);
    EXPECT_EQ(AppTestMain::sCanCloseCalls.load(), 0u);
}

TEST_F(AppRun, FramesStopWhileAnotherProgramHasTheFocus)
{
    static std::atomic<bool> focusBack;
    focusBack = false;
    AppTestMain::sOnFrame = [](AppTestMain& main, uint32_t frame) {
        if (frame == 2)
            post(platform::WindowMessage::FocusLost, sApp::mpInstance->getMainWindow());
        if (focusBack.load())
            main.quit();
    };
    sApp app("test --headless --frames 100000");
    ASSERT_TRUE(app.create("Test", &AppTestMain::DTI()));

    // A helper watches the frames stop, then gives the focus back.
    uint32_t early = 0;
    uint32_t late = 0;
    int32_t saverWhileInactive = -1;
    bool activeWhileInactive = true;
    std::thread helper([&] {
        while (AppTestMain::sFrames.load() < 2 || app.isActive())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // A frame under way when the focus went may still end.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        early = AppTestMain::sFrames.load();
        activeWhileInactive = app.isActive();
        saverWhileInactive = app.requestCall(screenSaverEnabled, &app);
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        late = AppTestMain::sFrames.load();
        focusBack = true;
        app.getWindowSystem().postEvent({platform::WindowMessage::FocusGained, app.getMainWindow(), 0, {}});
    });
    EXPECT_EQ(app.run(), 0);
    helper.join();

    EXPECT_EQ(early, late);
    EXPECT_FALSE(activeWhileInactive);
    EXPECT_EQ(saverWhileInactive, 1);
    EXPECT_GT(AppTestMain::sFrames.load(), late);
}

TEST_F(AppRun, BackgroundMoveKeepsFramesRunningWithoutTheFocus)
{
    AppTestMain::sOnFrame = [](AppTestMain& main, uint32_t frame) {
        if (frame == 2)
            post(platform::WindowMessage::FocusLost, sApp::mpInstance->getMainWindow());
        if (frame == 300)
            main.quit();
    };
    sApp app("test --headless --frames 100000");
    app.setBackgroundMove(true);
    ASSERT_TRUE(app.create("Test", &AppTestMain::DTI()));
    EXPECT_EQ(app.run(), 0);
    EXPECT_GE(AppTestMain::sFrames.load(), 300u);
}

TEST_F(AppRun, SecondInstanceIsRefusedWithoutAWindow)
{
    platform::InstanceGuard first;
    ASSERT_EQ(first.acquire("AppTestMain"), platform::InstanceGuard::Result::Acquired);
    sApp app("test --headless --frames 1");
    EXPECT_FALSE(app.create("Test", &AppTestMain::DTI()));
    EXPECT_EQ(app.getCreateFailure(), sApp::CreateFailure::AlreadyRunning);
    EXPECT_EQ(app.getMainWindow(), 0u);

    first.release();
    ASSERT_TRUE(app.create("Test", &AppTestMain::DTI()));
    EXPECT_EQ(app.run(), 0);
}

TEST_F(AppRun, DestructionEndsAMainThreadThatRunNeverSaw)
{
    {
        sApp app("test --headless");
        // Without run nobody hands the window the focus.
        app.setBackgroundMove(true);
        ASSERT_TRUE(app.create("Test", &AppTestMain::DTI()));
        while (AppTestMain::sFrames.load() < 3)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(AppTestMain::sDestroyed.load());
    EXPECT_NE(configText().find("Volume=5"), std::string::npos);
}

TEST_F(AppRun, CreateRefusesTypesThatAreNotMainSystems)
{
    sApp app("test --headless");
    EXPECT_FALSE(app.create("Test", nullptr));
    EXPECT_FALSE(app.create("Test", &KxObject::DTI()));
    EXPECT_FALSE(app.create("Test", &sApp::DTI()));
    EXPECT_EQ(app.getMainWindow(), 0u);
}

TEST_F(AppRun, RequestsRunOnTheUserInterfaceThread)
{
    struct Results {
        int32_t callThread = 0;
        platform::WindowId region = 0;
        int32_t regionWidth = 0;
        int32_t regionHeight = 0;
        std::string regionTitle;
        bool regionGone = false;
        platform::WindowId emptyRegion = 1;
    };
    static Results results;
    results = Results{};
    AppTestMain::sOnFrame = [](AppTestMain& main, uint32_t frame) {
        if (frame != 2)
            return;
        sApp& app = *sApp::mpInstance;
        results.callThread = app.requestCall(threadId, nullptr);
        results.region = app.requestCreateExternalRegion({10, 20, 110, 220}, false);
        app.requestCall(
            [](void* a) {
                sApp& self = *static_cast<sApp*>(a);
                self.getWindowSystem().getClientSize(results.region, results.regionWidth, results.regionHeight);
                results.regionTitle = self.getWindowSystem().getTitle(results.region);
                return 0;
            },
            &app);
        app.requestDestroyExternalRegion(results.region);
        app.requestCall(
            [](void* a) {
                results.regionGone = static_cast<sApp*>(a)->getWindowSystem().getTitle(results.region).empty();
                return 0;
            },
            &app);
        results.emptyRegion = app.requestCreateExternalRegion({5, 5, 5, 50}, true);
        app.setCursorVisible(false);
        main.quit();
    };
    sApp app("test --headless --frames 100000");
    ASSERT_TRUE(app.create("Test", &AppTestMain::DTI()));
    // Made on the user-interface thread itself, a request runs at once.
    EXPECT_EQ(app.requestCall(threadId, nullptr), static_cast<int32_t>(platform::currentThreadId()));
    EXPECT_EQ(app.requestCall(nullptr, nullptr), 0);
    EXPECT_EQ(app.run(), 0);

    EXPECT_EQ(results.callThread, static_cast<int32_t>(platform::currentThreadId()));
    EXPECT_NE(results.region, 0u);
    EXPECT_EQ(results.regionWidth, 100);
    EXPECT_EQ(results.regionHeight, 200);
    EXPECT_EQ(results.regionTitle, "ExternalRegion");
    EXPECT_TRUE(results.regionGone);
    EXPECT_EQ(results.emptyRegion, 0u);
    EXPECT_FALSE(app.getWindowSystem().isCursorVisible());
}

TEST_F(AppRun, MultiDisplayOpensTheSubWindowAndStoresItsPosition)
{
    writeConfig("[Window]\nSubX=200\nSubY=210\n[DISPLAY]\nResolution=800x600\n");
    sApp app("test --headless -multidisplay --frames 3");
    ASSERT_TRUE(app.create("Test", &AppTestMain::DTI()));
    platform::WindowSystem& windows = app.getWindowSystem();
    const platform::WindowId sub = app.getSubWindow();
    ASSERT_NE(sub, 0u);
    int32_t x = 0, y = 0, width = 0, height = 0;
    windows.getPosition(sub, x, y);
    windows.getClientSize(sub, width, height);
    EXPECT_EQ(windows.getTitle(sub), "SubDisplay");
    EXPECT_TRUE(windows.isShown(sub));
    EXPECT_EQ(x, 200);
    EXPECT_EQ(y, 210);
    EXPECT_EQ(width, 800);
    EXPECT_EQ(height, 600);
    windows.setPosition(sub, 400, 410);

    EXPECT_EQ(app.run(), 0);
    EXPECT_EQ(configInt("Window", "SubX"), 400);
    EXPECT_EQ(configInt("Window", "SubY"), 410);
}

TEST_F(AppRun, ClosingTheSubWindowEndsTheProgram)
{
    AppTestMain::sOnFrame = [](AppTestMain&, uint32_t frame) {
        if (frame == 2)
            post(platform::WindowMessage::CloseRequest, sApp::mpInstance->getSubWindow());
    };
    sApp app("test --headless -multidisplay --frames 100000");
    ASSERT_TRUE(app.create("Test", &AppTestMain::DTI()));
    EXPECT_EQ(app.run(), 0);
    EXPECT_EQ(AppTestMain::sCanCloseCalls.load(), 0u);
    EXPECT_LT(AppTestMain::sFrames.load(), 100000u);
    EXPECT_EQ(app.getSubWindow(), 0u);
}

TEST_F(AppRun, StoreClientRunsItsCallbacksAndClosesWithTheLoop)
{
    platform::online::FakeClient client("german");
    platform::online::setClient(0, &client);
    {
        sApp app("test --headless --frames 3");
        EXPECT_EQ(app.getLanguage(), 4);
        ASSERT_TRUE(app.create("Test", &AppTestMain::DTI()));
        EXPECT_EQ(app.run(), 0);
    }
    platform::online::setClient(0, nullptr);
    EXPECT_GT(client.getCallbackCount(), 0u);
    EXPECT_EQ(client.getShutdownCount(), 1u);
}

TEST_F(AppRun, UserInterfaceLoopDeliversHttpCompletionsWithoutAStoreClient)
{
    kxtest::HttpTestServer server;
    ASSERT_TRUE(server.running());
    struct Seen {
        std::atomic<bool> done{false};
        std::atomic<int32_t> status{0};
        std::thread::id thread;
    };
    static Seen seen;
    seen.done = false;
    static std::string url;
    url = server.base() + "/plain";
    static std::thread::id mainThread;
    AppTestMain::sOnFrame = [](AppTestMain&, uint32_t frame) {
        if (frame == 1) {
            mainThread = std::this_thread::get_id();
            platform::http::Request request;
            request.url = url;
            platform::http::send(
                request,
                [](void*, const platform::http::Response& response) {
                    seen.thread = std::this_thread::get_id();
                    seen.status = response.status;
                    seen.done = true;
                },
                nullptr);
        }
        // The main thread waits; only the other loop can deliver.
        for (int i = 0; frame == 2 && !seen.done && i < 1000; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    };
    sApp app("test --headless --frames 3");
    ASSERT_TRUE(app.create("Test", &AppTestMain::DTI()));
    EXPECT_EQ(app.run(), 0);
    EXPECT_TRUE(seen.done);
    EXPECT_EQ(seen.status, 200);
    EXPECT_NE(seen.thread, mainThread);
}

TEST_F(AppRun, ExitFlagEndsAMainThreadThatNeverHadTheFocus)
{
    // No frame runs before the focus arrives: the quit comes from outside.
    sApp app("test --headless --frames 100000");
    ASSERT_TRUE(app.create("Test", &AppTestMain::DTI()));
    app.getWindowSystem().postEvent({platform::WindowMessage::FocusLost, app.getMainWindow(), 0, {}});
    app.getWindowSystem().postEvent({platform::WindowMessage::Quit, 0, 3, {}});
    EXPECT_EQ(app.run(), 3);
    EXPECT_TRUE(AppTestMain::sDestroyed.load());
}

// The children end in exit() at a fatal error while the program's threads
// still run; the leak checker's stop-the-world at that exit has been seen
// to hang, and a process ending at a fatal error has nothing to check.
class AppRunDeathTest : public AppRun {
protected:
    AppRunDeathTest() : mLeakCheck("ASAN_OPTIONS", withoutLeakCheck()) {}

    static std::string withoutLeakCheck()
    {
        const char* options = std::getenv("ASAN_OPTIONS");
        return std::string(options ? options : "") + ":detect_leaks=0";
    }

    ScopedEnv mLeakCheck;
};

TEST_F(AppRunDeathTest, FatalErrorEndsTheProgramWithExitCodeOne)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            sApp app("test --headless");
            fatalError("Broken %d", 42);
        },
        testing::ExitedWithCode(1), "Broken 42");
    EXPECT_EXIT(
        {
            AppTestMain::sOnFrame = [](AppTestMain&, uint32_t frame) {
                if (frame == 3)
                    fatalError("Frame %u went wrong", frame);
            };
            sApp app("test --headless --frames 100000");
            if (app.create("Test", &AppTestMain::DTI()))
                app.run();
        },
        testing::ExitedWithCode(1), "Frame 3 went wrong");
}

TEST_F(AppRunDeathTest, ProcessorWithoutSse2EndsTheProgramWithExitCodeOne)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            platform::setCpuCapsOverride(platform::CPU_CAPS_MMX | platform::CPU_CAPS_SSE);
            sApp app("test --headless --frames 5");
            if (app.create("Test", &AppTestMain::DTI()))
                app.run();
        },
        testing::ExitedWithCode(1), "ERR02 : Could not use SSE2 instructions\\.");
}

} // namespace
