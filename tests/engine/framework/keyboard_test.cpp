#include "engine/framework/keyboard.h"

#include <vector>

#include "tests/engine/framework/input_fixture.h"

namespace {

// A keyboard system on a clock the test moves.
class TestKeyboard : public sKeyboard {
public:
    uint64_t getTime() override { return mNow; }
    uint64_t mNow = 1000;
};

class KeyboardTest : public InputFixture {
protected:
    void frame(uint32_t ms)
    {
        keyboard.mNow += ms;
        keyboard.move();
    }
    TestKeyboard keyboard;
};

constexpr uint32_t kScanA = 0x1E;
constexpr uint32_t kVkA = 0x41;

} // namespace

TEST_F(KeyboardTest, HeldKeyPulsesAtPressAfterStartAndEveryInterval)
{
    devices.setKey(kScanA, true);
    std::vector<uint32_t> pulses;
    for (uint32_t t = 0; t <= 750; t += 50) {
        frame(t == 0 ? 0 : 50);
        EXPECT_TRUE(keyboard.isOn(kVkA));
        EXPECT_EQ(keyboard.isTrg(kVkA), t == 0);
        if (keyboard.isRep(kVkA))
            pulses.push_back(t);
    }
    EXPECT_EQ(pulses, (std::vector<uint32_t>{0, 500, 600, 700}));
    devices.setKey(kScanA, false);
    frame(50);
    EXPECT_TRUE(keyboard.isRel(kVkA));
    EXPECT_TRUE(keyboard.isChg(kVkA));
    EXPECT_TRUE(keyboard.isOld(kVkA));
    EXPECT_FALSE(keyboard.isRep(kVkA));
}

TEST_F(KeyboardTest, ScanCodesTranslateByTheJapaneseLayout)
{
    const struct {
        uint32_t scanCode;
        uint8_t virtualKey;
    } cases[] = {
        {0x01, 0x1B}, {0x1E, 0x41}, {0x27, 0xBB}, {0x0D, 0},    {0x28, 0},    {0x29, 0},
        {0x70, 0x15}, {0x79, 0x1C}, {0x7D, 0xDC}, {0x90, 0xDE}, {0x91, 0xC0}, {0x92, 0xBA},
        {0x9C, 0x0D}, {0xB7, 0x2C}, {0xC8, 0x26}, {0xDF, 0x5F}, {0xFF, 0},    {0x100, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(keyboard.translate(c.scanCode), c.virtualKey) << std::hex << c.scanCode;
}

TEST_F(KeyboardTest, SidedModifiersSetTheGenericOnes)
{
    const struct {
        uint32_t scanCode;
        uint32_t sided, generic;
    } cases[] = {{0x2A, 0xA0, 0x10}, {0x36, 0xA1, 0x10}, {0x1D, 0xA2, 0x11},
                 {0x9D, 0xA3, 0x11}, {0x38, 0xA4, 0x12}, {0xB8, 0xA5, 0x12}};
    for (const auto& c : cases) {
        devices.setKey(c.scanCode, true);
        frame(16);
        EXPECT_TRUE(keyboard.isOn(c.sided)) << c.sided;
        EXPECT_TRUE(keyboard.isOn(c.generic)) << c.sided;
        uint32_t held = 0;
        for (uint32_t key = 0; key < sKeyboard::kKeyNum; ++key)
            held += keyboard.isOn(key);
        EXPECT_EQ(held, 2u) << c.sided;
        devices.setKey(c.scanCode, false);
    }
}

TEST_F(KeyboardTest, MouseButtonsAndMissingDeviceComeFromTheAsynchronousState)
{
    devices.setAsyncKey(0x01, true); // left button
    devices.setAsyncKey(0x41, true); // A: not read while the device exists
    frame(16);
    EXPECT_TRUE(keyboard.isOn(0x01));
    EXPECT_FALSE(keyboard.isOn(0x41));
    devices.setKeyboardPresent(false);
    devices.setAsyncKey(0xA1, true);
    frame(16);
    EXPECT_TRUE(keyboard.isOn(0x01));
    EXPECT_TRUE(keyboard.isOn(0x41));
    EXPECT_TRUE(keyboard.isOn(0x10)); // generic shift from right shift
}

TEST_F(KeyboardTest, InactiveOrLostKeyboardReadsNothing)
{
    devices.setKey(kScanA, true);
    keyboard.setInputEnabled(false);
    frame(16);
    EXPECT_FALSE(keyboard.isOn(kVkA));
    keyboard.setInputEnabled(true);
    // Lost for good: three acquires, then an empty frame.
    devices.queueKeyboardPoll(platform::DeviceResult::NotAcquired);
    for (int i = 0; i < 4; ++i)
        devices.queueKeyboardAcquire(platform::DeviceResult::InputLost);
    frame(16);
    EXPECT_EQ(devices.getKeyboardAcquireCount(), 3u);
    EXPECT_FALSE(keyboard.isOn(kVkA));
    // Lost once, then acquired: read.
    devices.queueKeyboardPoll(platform::DeviceResult::NotAcquired);
    frame(16);
    EXPECT_EQ(devices.getKeyboardAcquireCount(), 5u);
    EXPECT_TRUE(keyboard.isOn(kVkA));
    devices.queueKeyboardPoll(platform::DeviceResult::NotAcquired);
    devices.queueKeyboardAcquire(platform::DeviceResult::Unplugged);
    frame(16);
    EXPECT_FALSE(keyboard.isOn(kVkA));
}

TEST_F(KeyboardTest, ShortcutKeysAreSuppressedWhileTheSystemLives)
{
    EXPECT_FALSE(keyboard.getShortcutKeysAllowed());
    keyboard.setShortcutKeysAllowed(true);
    EXPECT_TRUE(keyboard.getShortcutKeysAllowed());
    EXPECT_TRUE(keyboard.getPrintScreen());
    keyboard.setPrintScreen(false);
    EXPECT_FALSE(keyboard.getPrintScreen());
}
