#include "game/game_systems/pad.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <memory>
#include <vector>

#include "game/game_systems/vyr_pad.h"
#include "tests/engine/framework/input_fixture.h"

namespace {

constexpr float kFrame = 1.0f / 60.0f;

class PadWrapperTest : public InputFixture {
protected:
    void SetUp() override
    {
        InputFixture::SetUp();
        pads = std::make_unique<sVyrPad>();
        pad.mEnable = true;
    }
    void TearDown() override
    {
        pads.reset();
        InputFixture::TearDown();
    }
    sPad::Pad& port(uint32_t n = 0) { return pads->getPad(n); }
    void frame(uint32_t on)
    {
        port().mOn = on;
        pad.step(1.0f, kFrame);
    }

    std::unique_ptr<sVyrPad> pads;
    cPad pad;
};

// No press is reported on the update that enables the wrapper or while the
// pad system holds input; presses and releases show once.
TEST_F(PadWrapperTest, EdgesSkipEnablingAndHeldInput)
{
    pad.mEnable = false;
    frame(0x1);
    EXPECT_EQ(pad.mOn, 0u);
    pad.mEnable = true;
    frame(0x1);
    EXPECT_EQ(pad.mOn, 0x1u);
    EXPECT_EQ(pad.mTrg, 0u) << "held from before the enable";
    frame(0x3);
    EXPECT_EQ(pad.mTrg, 0x2u);
    EXPECT_EQ(pad.mDeviceTrg, 0x2u);
    frame(0x2);
    EXPECT_EQ(pad.mTrg, 0u);
    EXPECT_EQ(pad.mRel, 0x1u);
    pads->setInputHold(true);
    frame(0x6);
    EXPECT_EQ(pad.mTrg, 0u);
    EXPECT_EQ(pad.mDeviceTrg, 0u);
    pads->setInputHold(false);
    frame(0x0);
    EXPECT_EQ(pad.mRel, 0x6u);
}

// The first repeat comes on the tenth held frame, then every fourth; hold
// and release times restart at each edge.
TEST_F(PadWrapperTest, RepeatsAndHoldTimes)
{
    frame(0);
    std::vector<int> repeats;
    for (int f = 1; f <= 22; ++f) {
        frame(0x10);
        if (pad.mRep & 0x10)
            repeats.push_back(f);
        EXPECT_EQ(pad.mRepTrg & 0x10, (pad.mRep | pad.mTrg) & 0x10) << f;
    }
    EXPECT_EQ(repeats, (std::vector<int>{10, 14, 18, 22}));
    EXPECT_NEAR(pad.mHoldTime[4], 21 * kFrame, 1e-5f) << "zero on the press frame";
    EXPECT_EQ(pad.mReleaseTime[4], 0.0f);
    frame(0);
    EXPECT_EQ(pad.mHoldTime[4], 0.0f);
    EXPECT_EQ(pad.mRepeatTimer[4], 0.0f);
    frame(0);
    EXPECT_NEAR(pad.mReleaseTime[4], kFrame, 1e-6f);
}

// Sticks: 0 up, -90 right, +90 left; powers of 0.3 or less read as none;
// over-long vectors are cut to 1.
TEST_F(PadWrapperTest, StickDirectionsPowersAndDeadZone)
{
    const struct {
        int32_t x, y;
        float dir, pow;
    } cases[] = {
        {0, 32767, 0.0f, 1.0f},       {32767, 0, -90.0f, 1.0f},
        {-32767, 0, 90.0f, 1.0f},     {-32767, -32767, 135.0f, 1.0f},
        {9830, 0, 0.0f, 0.0f},        {9831, 0, -90.0f, 9831.0f / 32767.0f},
        {32767, 32767, -45.0f, 1.0f}, {0, 16384, 0.0f, 16384.0f / 32767.0f},
    };
    for (const auto& c : cases) {
        port().mLx = c.x;
        port().mLy = c.y;
        port().mRx = -c.x;
        port().mRy = c.y;
        frame(0);
        EXPECT_NEAR(pad.mStickDirL, c.dir, 1e-3f) << c.x << "," << c.y;
        EXPECT_NEAR(pad.mStickPowL, c.pow, 1e-5f) << c.x << "," << c.y;
        EXPECT_NEAR(pad.mStickDirR, -c.dir, 1e-3f) << c.x << "," << c.y;
        EXPECT_EQ(pad.mStickAbsDirL, pad.mStickDirL);
        EXPECT_EQ(pad.mStickAbsPowR, pad.mStickPowR);
        if (c.pow > 0.0f) {
            const cPad::Vector2 back = cPad::dirToVector(pad.mStickDirL, pad.mStickPowL);
            const float length = std::hypot(float(c.x), float(c.y));
            EXPECT_NEAR(back.x, float(c.x) / length * c.pow, 1e-4f);
            EXPECT_NEAR(back.y, float(c.y) / length * c.pow, 1e-4f);
        }
    }
}

// Layout mode 3 exchanges the sticks when its flag is set; without it (and
// in mode 4) a stronger left x takes the right stick's x.
TEST_F(PadWrapperTest, StickModesMoveTheLeftStick)
{
    const struct {
        int32_t mode;
        uint8_t flag;
        int32_t padMode;
        float dirL, dirR;
    } cases[] = {
        {0, 0, 1, -90.0f, 0.0f},   {3, 1, 1, 0.0f, -90.0f}, {3, 0, 1, -90.0f, -45.0f},
        {4, 0, 1, -90.0f, -45.0f}, {4, 1, 1, -90.0f, 0.0f}, {3, 1, 0, -90.0f, 0.0f}, // no layout options
    };
    for (const auto& c : cases) {
        pad.mLayoutMode = c.mode;
        pad.mStickMode = c.flag;
        pad.mPadMode = c.padMode;
        port().mLx = 32767;
        port().mLy = 0;
        port().mRx = 0;
        port().mRy = 32767;
        frame(0);
        EXPECT_NEAR(pad.mStickDirL, c.dirL, 1e-3f) << c.mode << "/" << int(c.flag) << "/" << c.padMode;
        EXPECT_NEAR(pad.mStickDirR, c.dirR, 1e-3f) << c.mode << "/" << int(c.flag) << "/" << c.padMode;
    }
}

TEST_F(PadWrapperTest, TriggersHaveAFloorAndACeiling)
{
    const struct {
        uint8_t raw;
        float value;
    } cases[] = {{0, 0.0f},    {76, 0.0f},   {77, 77.0f / 255.0f}, {128, 128.0f / 255.0f}, {242, 242.0f / 255.0f},
                 {243, 0.95f}, {250, 0.95f}, {255, 0.95f}};
    for (const auto& c : cases) {
        port().mLz = c.raw;
        port().mRz = uint8_t(255 - c.raw);
        frame(0);
        EXPECT_NEAR(pad.mTriggerL, c.value, 1e-6f) << int(c.raw);
    }
}

// The layout options exchange face buttons and shoulder buttons; device
// buttons stay as the port gave them. Modes other than 1 take none.
TEST_F(PadWrapperTest, LayoutOptionsExchangeButtons)
{
    const struct {
        int32_t padMode, layout, assignment;
        uint32_t in, out;
    } cases[] = {
        {1, 0, 1, 0x0F05, 0x0F05}, {1, 2, 1, 0x1, 0x4},     {1, 2, 1, 0x5, 0x5},     {1, 2, 1, 0x6, 0x3},
        {1, 0, 0, 0x100, 0x400},   {1, 0, 0, 0x200, 0x800}, {1, 0, 0, 0xC00, 0x300}, {1, 2, 0, 0x1101, 0x1404},
        {0, 2, 0, 0x101, 0x101},   {7, 2, 0, 0x101, 0x101},
    };
    for (const auto& c : cases) {
        pad.mPadMode = c.padMode;
        pad.mLayoutMode = c.layout;
        pad.mAssignment = c.assignment;
        frame(c.in);
        EXPECT_EQ(pad.mOn, c.out) << std::hex << c.in << " mode " << c.padMode;
        EXPECT_EQ(pad.mDeviceOn, c.in);
    }
}

// Raw mode reads exactly the seven words; a port past 3 reads nothing.
TEST_F(PadWrapperTest, RawWordsAndPortsOutOfRange)
{
    port().mOn = 0xFF;
    pad.mPadMode = cPad::MODE_RAW;
    pad.setRawInput(0x8008, std::bit_cast<uint32_t>(12.5f), std::bit_cast<uint32_t>(-90.0f),
                    std::bit_cast<uint32_t>(0.25f), std::bit_cast<uint32_t>(1.0f), std::bit_cast<uint32_t>(0.1f),
                    std::bit_cast<uint32_t>(0.99f));
    pad.step(1.0f, kFrame);
    EXPECT_EQ(pad.mOn, 0x8008u);
    EXPECT_EQ(pad.mDeviceOn, 0x8008u);
    EXPECT_EQ(pad.mStickDirL, 12.5f);
    EXPECT_EQ(pad.mStickDirR, -90.0f);
    EXPECT_EQ(pad.mStickPowL, 0.25f);
    EXPECT_EQ(pad.mStickPowR, 1.0f);
    EXPECT_EQ(pad.mTriggerL, 0.1f);
    EXPECT_EQ(pad.mTriggerR, 0.99f);

    pad.mPadMode = 1;
    pad.setPort(4);
    EXPECT_EQ(pad.mRaw[cPad::RAW_BUTTONS], 0u) << "setting the port clears";
    pad.step(1.0f, kFrame);
    EXPECT_EQ(pad.mOn, 0u);
    pad.setPort(0);
    pad.step(1.0f, kFrame);
    EXPECT_EQ(pad.mOn, 0xFFu);
}

} // namespace
