#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>

#include "engine/core/io/registry.h"
#include "engine/framework/app.h"
#include "engine/framework/main_system.h"
#include "platform/process.h"
#include "tests/platform/temp_folder.h"
#include "tests/support/env_guard.h"

namespace {

// A main system whose frames keep the user-interface thread busy: each
// frame makes a request, and one item is registered so that the final
// save reads its member after the last frame.
class BusyMain : public sMain {
    KX_DTI_DECLARE(BusyMain)

public:
    BusyMain()
    {
        sApp::mpInstance->addIntItem(
            sApp::GROUP_ETC, KxProperty::member<KxProperty::TYPE_S32>(this, "Counter", mCounter), 0, 1 << 30, nullptr);
    }

    void move() override
    {
        sMain::move();
        ++mCounter; // the item's member, changed every frame
        if (sApp::mpInstance->requestCall(uiThread, nullptr) != sUiThread.load())
            sWrongThread.fetch_add(1);
        sApp::mpInstance->setCursorVisible((mCounter & 1) != 0);
        if (sFrames.fetch_add(1) + 1 == kFrames)
            quit();
    }

    static int32_t uiThread(void*) { return static_cast<int32_t>(platform::currentThreadId()); }

    static constexpr uint32_t kFrames = 200;
    static std::atomic<int32_t> sUiThread;
    static std::atomic<uint32_t> sFrames;
    static std::atomic<uint32_t> sWrongThread;

    int32_t mCounter = 0;
};

KX_DTI_DEFINE(BusyMain, sMain, 0, 0)

std::atomic<int32_t> BusyMain::sUiThread{0};
std::atomic<uint32_t> BusyMain::sFrames{0};
std::atomic<uint32_t> BusyMain::sWrongThread{0};

TEST(AppThreads, MainThreadAndHelpersShareTheUserInterfaceThreadSafely)
{
    TempFolder folder;
    ScopedEnv runtime("XDG_RUNTIME_DIR", folder.path());
    const std::string savedPath = KxRegistry::getInstance().getPath();
    KxRegistry::getInstance().setup(KxRegistry::KIND_PATH, (folder / "config.ini").c_str(), false);
    BusyMain::sUiThread = static_cast<int32_t>(platform::currentThreadId());

    std::atomic<uint32_t> helperWrong{0};
    {
        sApp app("test --headless --frames 100000");
        ASSERT_TRUE(app.create("Test", &BusyMain::DTI()));
        // A second requester beside the main thread, flipping the flags the
        // main thread reads.
        std::thread helper([&] {
            while (!app.isExiting()) {
                if (app.requestCall(BusyMain::uiThread, nullptr) != BusyMain::sUiThread.load())
                    helperWrong.fetch_add(1);
                app.setBackgroundMove(!app.getBackgroundMove());
                (void)app.isActive();
            }
        });
        EXPECT_EQ(app.run(), 0);
        helper.join();
    }

    EXPECT_GE(BusyMain::sFrames.load(), BusyMain::kFrames);
    EXPECT_EQ(BusyMain::sWrongThread.load(), 0u);
    EXPECT_EQ(helperWrong.load(), 0u);
    // The final save came after the last frame.
    EXPECT_EQ(KxRegistry::getInstance().getInt("ETC", "Counter", -1), static_cast<int32_t>(BusyMain::sFrames.load()));

    KxRegistry::getInstance().setup(KxRegistry::KIND_PATH, savedPath.c_str(), false);
}

} // namespace
