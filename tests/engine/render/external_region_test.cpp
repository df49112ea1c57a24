#include "engine/render/external_region.h"

#include <gtest/gtest.h>

#include "engine/framework/keyboard.h"
#include "engine/render/texture_view.h"
#include "tests/fixtures/region_host.h"
#include "tests/fixtures/render_fixture.h"

using nDraw::ExternalRegion;
using platform::WindowMessage;

namespace {

class Region : public kx::test::RenderFixture {
protected:
    kx::test::HeadlessRegionHost host;
    sKeyboard keyboard;

    // Delivers one message the way the user-interface loop does.
    void send(platform::WindowId window, WindowMessage message, int32_t value = 0)
    {
        host.getWindowSystem()->postEvent({message, window, value, {}});
        platform::WindowEvent event;
        while (host.getWindowSystem()->pollEvent(event))
            mQueued.push_back(event);
    }
    std::vector<platform::WindowEvent> mQueued;
};

uint32_t presents(platform::gfx::ReferenceDevice& device)
{
    uint32_t n = 0;
    for (const std::string& command : device.getCommands())
        n += command.rfind("Present chain", 0) == 0;
    return n;
}

} // namespace

TEST_F(Region, EmptyRegionHasNoSwapChainAndPresentsNothing)
{
    ExternalRegion region(KxRect{100, 100, 100, 100}, true);
    EXPECT_EQ(region.getWindow(), 0u);
    EXPECT_EQ(region.getSwapChain(), nullptr);
    device().clearCommands();
    EXPECT_EQ(region.present(), platform::gfx::Result::Ok);
    EXPECT_EQ(presents(device()), 0u);
}

TEST_F(Region, PresentsItsChainIntoItsWindow)
{
    ExternalRegion region(KxRect{1280, 0, 1280 + 320, 240}, true);
    ASSERT_NE(region.getWindow(), 0u);
    EXPECT_EQ(host.getWindowSystem()->getProperty(region.getWindow(), ExternalRegion::kProperty),
              reinterpret_cast<uintptr_t>(&region));
    ASSERT_NE(region.getRenderTargetView(), nullptr);
    EXPECT_EQ(region.getRenderTargetView()->getWidth(), 320u);
    EXPECT_EQ(region.getRenderTargetView()->getHeight(), 240u);
    EXPECT_TRUE(region.getRenderTargetView()->isSRGB());
    EXPECT_EQ(region.getRenderTargetView()->getMiscFlags(), 0x500000u);
    device().clearCommands();
    EXPECT_EQ(region.present(), platform::gfx::Result::Ok);
    ASSERT_EQ(device().getCommands().size(), 1u);
    EXPECT_NE(device().getCommands()[0].find("window " + std::to_string(region.getWindow())), std::string::npos);
}

TEST_F(Region, CompositionTurnsKeyboardInputOffOnce)
{
    ExternalRegion region(KxRect{0, 0, 64, 64}, true);
    keyboard.setInputEnabled(true);
    send(region.getWindow(), WindowMessage::CompositionStart);
    EXPECT_FALSE(keyboard.isInputEnabled());
    send(region.getWindow(), WindowMessage::CompositionStart);
    send(region.getWindow(), WindowMessage::CompositionEnd);
    EXPECT_TRUE(keyboard.isInputEnabled());
    keyboard.setInputEnabled(false);
    send(region.getWindow(), WindowMessage::CompositionStart);
    send(region.getWindow(), WindowMessage::CompositionEnd);
    EXPECT_FALSE(keyboard.isInputEnabled()) << "restored to what it was";
    EXPECT_TRUE(mQueued.empty()) << "region messages never reach the queue";
}

TEST_F(Region, ActivationKeepsTheMainWindowActiveAndCloseIsIgnored)
{
    ExternalRegion region(KxRect{0, 0, 64, 64}, true);
    send(region.getWindow(), WindowMessage::CloseRequest);
    EXPECT_TRUE(mQueued.empty());
    EXPECT_NE(region.getWindow(), 0u);
    send(region.getWindow(), WindowMessage::Activate, 1);
    ASSERT_EQ(mQueued.size(), 1u);
    EXPECT_EQ(mQueued[0].window, host.getMainWindow());
    EXPECT_EQ(mQueued[0].message, WindowMessage::Activate);
    mQueued.clear();
    send(region.getWindow(), WindowMessage::Activate, 0);
    host.setSwitching(true);
    send(region.getWindow(), WindowMessage::Activate, 1);
    host.setSwitching(false);
    host.getWindowSystem()->setMinimized(host.getMainWindow(), true);
    send(region.getWindow(), WindowMessage::Activate, 1);
    EXPECT_TRUE(mQueued.empty());
}

TEST_F(Region, ResetGivesANewChainOfTheSameSize)
{
    ExternalRegion region(KxRect{10, 10, 138, 74}, true);
    platform::gfx::SwapChain* before = region.getSwapChain();
    ASSERT_NE(before, nullptr);
    ASSERT_EQ(render().resetDevice(kx::test::referenceParameters(640, 360)), platform::gfx::Result::Ok);
    ASSERT_NE(region.getSwapChain(), nullptr);
    EXPECT_EQ(region.getSwapChain()->getParameters().backBufferWidth, 128u);
    EXPECT_EQ(region.getRenderTargetView()->getHeight(), 64u);
    EXPECT_EQ(region.present(), platform::gfx::Result::Ok);
}

TEST_F(Region, DestructionRemovesTheWindowAndItsHandler)
{
    platform::WindowId window = 0;
    {
        ExternalRegion region(KxRect{0, 0, 32, 32}, false);
        window = region.getWindow();
    }
    EXPECT_EQ(host.getDestroyed(), 1u);
    EXPECT_FALSE(host.getWindowSystem()->hasProperty(window, ExternalRegion::kProperty));
    EXPECT_EQ(device().getDefaultPoolCount(), 0u);
}

TEST_F(Region, NoChainWhileTheDeviceIsLost)
{
    render().setDeviceLost(true);
    ExternalRegion region(KxRect{0, 0, 32, 32}, true);
    EXPECT_NE(region.getWindow(), 0u);
    EXPECT_EQ(region.getSwapChain(), nullptr);
    render().setDeviceLost(false);
}

TEST_F(Region, RenderSystemPresentsRegionsAfterEachFrameAndFromThePaintPath)
{
    ASSERT_TRUE(render().createFrameMemory(1u << 16));
    auto presentsInto = [&](platform::WindowId window) {
        uint32_t n = 0;
        for (const std::string& command : device().getCommands())
            n += command.rfind("Present", 0) == 0 && command.ends_with(" window " + std::to_string(window));
        return n;
    };
    platform::WindowId window = 0;
    {
        ExternalRegion region(KxRect{1280, 0, 1280 + 320, 240}, true);
        window = region.getWindow();
        ASSERT_NE(window, 0u);
        device().clearCommands();
        frame();
        EXPECT_EQ(presentsInto(window), 1u);
        render().present();
        EXPECT_EQ(presentsInto(window), 2u);
        EXPECT_EQ(presentsInto(0), 2u) << "the main chain, once each";
    }
    device().clearCommands();
    frame();
    render().present();
    EXPECT_EQ(presentsInto(window), 0u) << "a destroyed region is no longer presented";
}
