#include "engine/framework/mouse.h"

#include <vector>

#include "tests/engine/framework/input_fixture.h"

namespace {

// A mouse system on a clock the test moves.
class TestMouse : public sMouse {
public:
    uint64_t getTime() override { return mNow; }
    uint64_t mNow = 1000;
};

class MouseTest : public InputFixture {
protected:
    void SetUp() override
    {
        InputFixture::SetUp();
        devices.setClientRect({0, 0, 1280, 720});
    }
    void frame(uint32_t ms)
    {
        mouse.mNow += ms;
        mouse.move();
    }
    TestMouse mouse;
};

} // namespace

TEST_F(MouseTest, CursorMapsFromThePresentRectangleToScreenSpace)
{
    struct Case {
        KxRect present;
        int32_t screenW, screenH;
        int32_t cx, cy;
        int32_t x, y;
    };
    const Case cases[] = {
        {{160, 0, 1120, 720}, 1280, 720, 640, 360, 640, 360},
        {{160, 0, 1120, 720}, 1280, 720, 160, 0, 0, 0},
        {{160, 0, 1120, 720}, 1280, 720, 1120, 720, 1280, 720},
        {{160, 0, 1120, 720}, 1280, 720, 0, 0, -213, 0},
        {{0, 0, 0, 0}, 1280, 720, 77, 55, 77, 55}, // no picture yet: client space
    };
    for (const Case& c : cases) {
        mouse.setPresentation(c.present, c.screenW, c.screenH, false);
        devices.setCursor(c.cx, c.cy);
        frame(16);
        EXPECT_EQ(mouse.mX, c.x) << c.cx;
        EXPECT_EQ(mouse.mY, c.y) << c.cy;
    }
}

TEST_F(MouseTest, MotionIsScaledAndSkippedOnceAfterFocusLoss)
{
    devices.addMouseMotion(10, -5, 120);
    frame(16);
    EXPECT_EQ(mouse.mDx, 20);
    EXPECT_EQ(mouse.mDy, -10);
    EXPECT_EQ(mouse.mWheel, 240);
    frame(16);
    EXPECT_EQ(mouse.mDx, 0);
    devices.addMouseMotion(10, 10, 0);
    mouse.skipMotion();
    frame(16);
    EXPECT_EQ(mouse.mDx, 0);
    EXPECT_EQ(mouse.mDy, 0);
    devices.addMouseMotion(3, 0, 0);
    mouse.mMouseBaseSpeed = 0.5f;
    frame(16);
    EXPECT_EQ(mouse.mDx, 1); // truncated
}

TEST_F(MouseTest, ButtonsHaveEdgesAndRepeat)
{
    devices.setMouseButton(1, true);
    devices.setMouseButton(7, true);
    std::vector<uint32_t> pulses;
    for (uint32_t t = 0; t <= 750; t += 50) {
        frame(t == 0 ? 0 : 50);
        EXPECT_EQ(mouse.mOn, 0x82u);
        if (mouse.mRep & 2)
            pulses.push_back(t);
    }
    EXPECT_EQ(pulses, (std::vector<uint32_t>{0, 500, 600, 700}));
    devices.setMouseButton(1, false);
    frame(16);
    EXPECT_EQ(mouse.mRel, 2u);
    EXPECT_EQ(mouse.mOn, 0x80u);
    mouse.mActive = false;
    frame(16);
    EXPECT_EQ(mouse.mOn, 0u);
}

TEST_F(MouseTest, OutsideFlagCountsRightAndBottomEdgesAsInside)
{
    mouse.mOutside = 0;
    devices.setCursor(1280, 720);
    frame(16);
    EXPECT_EQ(mouse.mOutside, 0);
    devices.setCursor(1281, 100);
    frame(16);
    EXPECT_EQ(mouse.mOutside, 1);
    mouse.mOutside = 0;
    devices.setCursor(100, -1);
    frame(16);
    EXPECT_EQ(mouse.mOutside, 1);
}

TEST_F(MouseTest, CursorIsFreeWithoutAnActiveApplication)
{
    mouse.mClipRequest = 1;
    frame(16);
    platform::InputRect clip;
    EXPECT_FALSE(devices.getClip(clip));
}
