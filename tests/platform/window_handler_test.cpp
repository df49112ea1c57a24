#include <gtest/gtest.h>

#include <vector>

#include "platform/window.h"

using namespace platform;

TEST(WindowHandler, MessagesOfAHandledWindowSkipTheQueue)
{
    std::unique_ptr<WindowSystem> windows = createHeadlessWindowSystem();
    const WindowId region = windows->createWindow({"region", 0, 0, 8, 8, true});
    const WindowId other = windows->createWindow({"other", 0, 0, 8, 8, false});
    std::vector<WindowMessage> seen;
    windows->setHandler(
        region,
        [](const WindowEvent& event, void* user) {
            static_cast<std::vector<WindowMessage>*>(user)->push_back(event.message);
        },
        &seen);
    windows->postEvent({WindowMessage::Activate, region, 1, {}});
    windows->postEvent({WindowMessage::CloseRequest, region, 0, {}});
    windows->postEvent({WindowMessage::FocusGained, other, 0, {}});
    windows->postEvent({WindowMessage::CompositionStart, region, 0, {}});
    windows->postEvent({WindowMessage::CompositionEnd, region, 0, {}});
    WindowEvent event;
    ASSERT_TRUE(windows->pollEvent(event));
    EXPECT_EQ(event.window, other);
    EXPECT_FALSE(windows->pollEvent(event));
    const std::vector<WindowMessage> expected = {WindowMessage::Activate, WindowMessage::CloseRequest,
                                                 WindowMessage::CompositionStart, WindowMessage::CompositionEnd};
    EXPECT_EQ(seen, expected);
    windows->setHandler(region, nullptr, nullptr);
    windows->postEvent({WindowMessage::Activate, region, 1, {}});
    EXPECT_TRUE(windows->pollEvent(event));
}

TEST(WindowHandler, PropertiesAreNamedPerWindow)
{
    std::unique_ptr<WindowSystem> windows = createHeadlessWindowSystem();
    windows->setProperty(1, "ExtRgnHandle", 0x1234);
    EXPECT_TRUE(windows->hasProperty(1, "ExtRgnHandle"));
    EXPECT_EQ(windows->getProperty(1, "ExtRgnHandle"), 0x1234u);
    EXPECT_FALSE(windows->hasProperty(2, "ExtRgnHandle"));
    EXPECT_EQ(windows->getProperty(1, "Other"), 0u);
    windows->removeProperty(1, "ExtRgnHandle");
    EXPECT_FALSE(windows->hasProperty(1, "ExtRgnHandle"));
}
