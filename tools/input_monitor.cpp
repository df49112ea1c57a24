// Shows the live words of the pad, keyboard and mouse systems, to check
// real devices by hand: a window takes the keyboard focus, and one line per
// device is printed about ten times a second. Ends when the window closes
// or after the number of seconds given as the only argument (default 60).
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "engine/framework/keyboard.h"
#include "engine/framework/main_system.h"
#include "engine/framework/mouse.h"
#include "engine/framework/pad.h"
#include "platform/input/input_devices.h"
#include "platform/thread.h"
#include "platform/window.h"

int main(int argc, char** argv)
{
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
    std::unique_ptr<platform::WindowSystem> windows = platform::createWindowSystem(platform::WindowBackend::Automatic);
    platform::WindowDesc desc;
    desc.title = "Input monitor";
    desc.clientWidth = 640;
    desc.clientHeight = 360;
    const platform::WindowId window = windows->createWindow(desc);
    if (window)
        windows->showWindow(window, true);
    std::unique_ptr<platform::InputDevices> devices = platform::createInputDevices(
        windows->hasDisplay() ? platform::InputBackend::Automatic : platform::InputBackend::Headless);
    devices->setMainWindow(window);
    platform::setInputDevices(devices.get());

    auto* main = new sMain;
    auto* keyboard = new sKeyboard;
    auto* pads = new sPad;
    auto* mouse = new sMouse;
    bool open = true;
    for (uint32_t frame = 0; open && main->getTimer() < uint64_t(seconds) * 1000; ++frame) {
        platform::WindowEvent event;
        while (windows->pollEvent(event)) {
            if (event.message == platform::WindowMessage::CloseRequest ||
                event.message == platform::WindowMessage::Quit)
                open = false;
        }
        devices->pump();
        main->updateFrameTimer();
        keyboard->move();
        pads->move();
        mouse->move();
        if (frame % 6 != 0)
            continue;
        for (uint32_t n = 0; n < sPad::kPadNum; ++n) {
            const sPad::Pad& pad = pads->getPad(n);
            std::printf("pad %u kind %2u on %08X trg %08X rep %08X L %6d %6d R %6d %6d T %3u %3u\n", n, pad.mKind,
                        pad.mOn, pad.mTrg, pad.mRep, pad.mLx, pad.mLy, pad.mRx, pad.mRy, pad.mLz, pad.mRz);
        }
        std::printf("keys");
        for (uint32_t key = 0; key < sKeyboard::kKeyNum; ++key) {
            if (keyboard->isOn(key))
                std::printf(" %02X", key);
        }
        std::printf("\nmouse %5d %5d d %4d %4d wheel %4d buttons %02X outside %u\n\n", mouse->mX, mouse->mY, mouse->mDx,
                    mouse->mDy, mouse->mWheel, mouse->mOn, mouse->mOutside);
        std::fflush(stdout);
    }
    delete mouse;
    delete pads;
    delete keyboard;
    delete main;
    platform::setInputDevices(nullptr);
    devices.reset();
    if (window)
        windows->destroyWindow(window);
    return 0;
}
