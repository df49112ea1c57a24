#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "engine/core/io/memory_stream.h"
#include "engine/framework/keyboard.h"
#include "engine/framework/main_system.h"
#include "engine/framework/mouse.h"
#include "engine/framework/pad.h"
#include "engine/framework/vibration.h"
#include "engine/framework/vibration_resource.h"
#include "platform/input/input_headless.h"
#include "tests/engine/framework/vib_writer.h"

namespace {

// The devices and the input systems; the main system gives the clock.
class InputThreads : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::setInputDevices(&devices);
        devices.connectPad(0, {1, false});
        main = new sMain;
        main->setJobThreadNum(4);
        keyboard = new sKeyboard;
        pads = new sPad;
        mouse = new sMouse;
        vibration = new sVibration;
    }
    void TearDown() override
    {
        delete vibration;
        delete mouse;
        delete pads;
        delete keyboard;
        delete main;
        platform::setInputDevices(nullptr);
    }

    platform::HeadlessInputDevices devices;
    sMain* main = nullptr;
    sKeyboard* keyboard = nullptr;
    sPad* pads = nullptr;
    sMouse* mouse = nullptr;
    sVibration* vibration = nullptr;
};

// Requests and stops from job workers.
struct Requester {
    void request(uint32_t n)
    {
        const int32_t id = vibration->requestVibration(0, n % 4, 1 | (1u << 16));
        if (n % 3 == 0)
            vibration->stopVibration(id);
        if (id >= 0)
            accepted.fetch_add(1);
    }
    sVibration* vibration = nullptr;
    std::atomic<int> accepted{0};
};

} // namespace

// The user-interface thread deactivates and activates (stopping the
// motors, switching the shortcut keys), loses the focus (skipping mouse
// motion) and feeds device snapshots while the main thread steps.
TEST_F(InputThreads, UserInterfaceCallsWhileTheMainThreadSteps)
{
    std::atomic<bool> done{false};
    std::thread ui([&] {
        for (uint32_t i = 0; !done.load(); ++i) {
            const bool active = (i & 1) != 0;
            if (!active)
                pads->stopAllVibration();
            keyboard->setShortcutKeysAllowed(!active);
            mouse->skipMotion();
            devices.setKey(0x1E, active);
            devices.addMouseMotion(1, 1, 0);
            devices.setPadState(0, {uint16_t(active ? platform::PAD_A : 0), 0, 0, 0, 0, 0, 0});
            std::this_thread::yield();
        }
    });
    for (int frame = 0; frame < 2000; ++frame) {
        main->updateFrameTimer();
        keyboard->move();
        pads->getPad(0).vibrateHigh(1000, 2000, 5);
        pads->move();
        mouse->move();
        keyboard->getShortcutKeysAllowed();
    }
    done.store(true);
    ui.join();
    EXPECT_EQ(pads->getPad(0).mKind, sPad::KIND_GAMEPAD);
}

// The application's calls may come while the main thread builds or deletes
// the systems (start-up, shut-down).
TEST(InputSystemLifetime, UserInterfaceCallsWhileSystemsComeAndGo)
{
    platform::HeadlessInputDevices devices;
    platform::setInputDevices(&devices);
    std::atomic<bool> done{false};
    std::thread ui([&] {
        for (uint32_t i = 0; !done.load(); ++i) {
            sPad::stopAllVibrationOfInstance();
            sKeyboard::setShortcutKeysAllowedOfInstance((i & 1) != 0);
            sMouse::skipMotionOfInstance();
        }
    });
    for (int round = 0; round < 200; ++round) {
        auto* keyboard = new sKeyboard;
        auto* pads = new sPad;
        auto* mouse = new sMouse;
        pads->move();
        delete mouse;
        delete pads;
        delete keyboard;
    }
    done.store(true);
    ui.join();
    platform::setInputDevices(nullptr);
    EXPECT_EQ(sPad::mpInstance, nullptr);
}

TEST_F(InputThreads, VibrationRequestsFromJobWorkers)
{
    test_vib::Entry entry;
    entry.padKind = 1;
    entry.pad = {0, 0, 0, 1.0f, 1.0f, 100, 1.0f, 1.0f, 100};
    entry.cameraKind = 1;
    entry.camera.period = 50;
    entry.camera.duration = 100;
    std::string bytes = test_vib::file({entry});
    auto* resource = new rVibration;
    KxMemoryStream stream(bytes.data(), uint32_t(bytes.size()), KxMemoryStream::FLAG_READ);
    ASSERT_TRUE(resource->load(&stream));
    vibration->setVibration(resource);
    resource->release(); // the system holds its own reference
    Requester requester;
    requester.vibration = vibration;
    for (int frame = 0; frame < 50; ++frame) {
        main->updateFrameTimer();
        for (uint32_t n = 0; n < 64; ++n)
            main->addJob<&Requester::request>(&requester, n + uint32_t(frame) * 64);
        main->runJobs();
        vibration->move();
        pads->move();
    }
    EXPECT_GT(requester.accepted.load(), 0);
    vibration->stopAll();
    EXPECT_EQ(vibration->getPadVibrationNum(), 0u);
}
