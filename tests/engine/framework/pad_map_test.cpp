#include <cstring>
#include <memory>
#include <string>

#include "engine/core/io/registry.h"
#include "engine/framework/app.h"
#include "engine/framework/app_item.h"
#include "engine/framework/pad.h"
#include "tests/engine/framework/input_fixture.h"
#include "tests/platform/temp_folder.h"

namespace {

using Map = sPad::Map;

// A pad system on a clock the test moves.
class TestPad : public sPad {
public:
    uint64_t getTime() override { return mNow; }
    uint64_t mNow = 0;
};

// One raw controller bound to pad 0 through the given preset.
class RawPadTest : public InputFixture {
protected:
    void SetUp() override
    {
        InputFixture::SetUp();
        stick = devices.addJoystick(joystick(1, true, "Test Stick"));
    }
    void build()
    {
        pads = std::make_unique<TestPad>();
        pads->mNow = 10000;
    }
    void TearDown() override
    {
        pads.reset();
        InputFixture::TearDown();
    }
    sPad::Pad& pad() { return pads->getPad(0); }
    // Reads the state through the pad's map.
    uint32_t read(const platform::JoystickState& state)
    {
        devices.setJoystickState(stick, state);
        pads->mNow += 16;
        pads->move();
        return pad().mOn;
    }
    static platform::JoystickState centred()
    {
        platform::JoystickState state;
        state.setHat(0, -1);
        return state;
    }

    uint32_t stick = 0;
    std::unique_ptr<TestPad> pads;
};

// The slot value of a configuration name.
uint8_t valueOf(const std::string& name)
{
    static const char* const kAxes[] = {"X", "Y", "Z", "RX", "RY", "RZ"};
    const bool negative = name[0] == '-';
    const std::string base = negative ? name.substr(1) : name;
    uint8_t value = 0;
    if (base == "POV") {
        value = Map::kHat;
    } else if (base[0] >= '0' && base[0] <= '9') {
        value = uint8_t(Map::kButtonFirst + std::stoi(base));
    } else {
        for (uint8_t a = 0; a < 6; ++a) {
            if (base == kAxes[a])
                value = uint8_t(a * 4);
        }
    }
    return negative ? uint8_t(value | Map::kNegate) : value;
}

} // namespace

TEST(PadMap, PresetsSetEverySlot)
{
    struct Preset {
        void (Map::*apply)();
        const char* row[20];
        uint32_t triggerType;
    };
    const Preset presets[] = {
        {&Map::setPS4Pad,
         {"1", "2", "0", "3", "POV", "POV", "POV", "POV", "9",  "8",
          "6", "4", "7", "5", "10",  "Y",   "X",   "11",  "RZ", "Z"},
         0},
        {&Map::setPS2Pad,
         {"2", "1", "3", "0", "15", "13", "12", "14", "9", "8", "4", "6", "5", "7", "10", "Y", "X", "11", "Z", "RZ"},
         0},
        {&Map::setPS2Pad2,
         {"2", "1", "3", "0", "POV", "POV", "POV", "POV", "8",  "9",
          "4", "6", "5", "7", "10",  "Y",   "X",   "11",  "RZ", "Z"},
         0},
        {&Map::setXboxPad,
         {"0", "1", "2",  "3", "POV", "POV", "POV", "POV", "8",  "9",
          "Z", "5", "RZ", "4", "6",   "Y",   "X",   "7",   "RY", "RX"},
         1},
        {&Map::setX360Pad,
         {"0", "1", "2",  "3", "POV", "POV", "POV", "POV", "7",   "6",
          "Z", "4", "-Z", "5", "8",   "Y",   "X",   "9",   "-RY", "-RX"},
         1},
        {&Map::setElecom,
         {"2", "3", "0", "1", "POV", "POV", "POV", "POV", "11", "10",
          "4", "6", "5", "7", "8",   "Y",   "X",   "9",   "RZ", "Z"},
         0},
        {&Map::setNyko,
         {"0", "1", "2", "3", "POV", "POV", "POV", "POV", "9", "8",
          "6", "4", "7", "5", "11",  "Y",   "X",   "12",  "Z", "RZ"},
         0},
    };
    for (const Preset& preset : presets) {
        Map map;
        map.mTriggerType = 7;
        std::memset(map.mSlot, 0xEE, sizeof(map.mSlot));
        (map.*preset.apply)();
        for (uint32_t slot = 0; slot < 20; ++slot)
            EXPECT_EQ(map.mSlot[slot], valueOf(preset.row[slot])) << preset.row[0] << " slot " << slot;
        for (uint32_t slot = 20; slot < sPad::kMapSlots; ++slot)
            EXPECT_EQ(map.mSlot[slot], Map::kButtonFirst + slot) << slot;
        EXPECT_EQ(map.mTriggerType, preset.triggerType);
    }
}

TEST(PadMap, AxisReadsHatAxesAndNegations)
{
    Map map;
    map.mState.setAxis(0, 1234);      // X
    map.mState.setAxis(5, -32767);    // RZ
    map.mState.setAxis(7, 77);        // second slider
    map.mState.setAxis(1, INT32_MIN); // Y: negation wraps instead of overflowing
    EXPECT_EQ(map.getAxis(Map::kAxisX, Map::COMP_LEFT), 1234);
    EXPECT_EQ(map.getAxis(Map::kAxisX | Map::kNegate, Map::COMP_UP), -1234);
    EXPECT_EQ(map.getAxis(Map::kAxisRZ | Map::kNegate, Map::COMP_UP), 32767);
    EXPECT_EQ(map.getAxis(28, Map::COMP_UP), 77);
    EXPECT_EQ(map.getAxis(156, Map::COMP_UP), -77);
    EXPECT_EQ(map.getAxis(Map::kAxisY | Map::kNegate, Map::COMP_UP), INT32_MIN);
    EXPECT_EQ(map.getAxis(Map::kButtonFirst, Map::COMP_UP), 0);
    EXPECT_EQ(map.getAxis(3, Map::COMP_UP), 0);
    // Centred hat: 0 on every component.
    map.mState.setHat(0, -1);
    for (uint32_t c = 0; c < 4; ++c)
        EXPECT_EQ(map.getAxis(Map::kHat, c), 0) << c;
    map.mState.setHat(0, 9000); // right
    EXPECT_EQ(map.getAxis(Map::kHat, Map::COMP_RIGHT), 32767);
    EXPECT_EQ(map.getAxis(Map::kHat, Map::COMP_LEFT), -32767);
    EXPECT_EQ(map.getAxis(Map::kHat | Map::kNegate, Map::COMP_RIGHT), -32767);
    EXPECT_EQ(map.getAxis(Map::kHat, Map::COMP_UP), 0);
}

TEST_F(RawPadTest, BindsRawControllerAndNamesIt)
{
    build();
    EXPECT_EQ(pad().mKind, sPad::KIND_RAW);
    EXPECT_EQ(pad().mRno, 1);
    EXPECT_EQ(pad().mSocketNo, 0u);
    EXPECT_EQ(pad().mInputAttr, uint32_t(sPad::ATTACH_ALL));
    EXPECT_NE(pads->getDeviceHandle(0), 0u);
    // The pad's repeat defaults come with the binding.
    EXPECT_EQ(pad().getRepeatStartTime(), 240);
}

TEST_F(RawPadTest, RumbleCapableControllersAreTakenFirst)
{
    devices.addJoystick(joystick(2, false, "Plain"));
    devices.addJoystick(joystick(3, true, "Rumble"));
    build();
    // Pad 0 takes the first rumble-capable device, pad 1 the second, pad 2
    // the plain one.
    ASSERT_EQ(pads->getPad(2).mKind, sPad::KIND_RAW);
    EXPECT_EQ(devices.getOpenJoystickCount(), 3u);
    EXPECT_EQ(pads->getPad(3).mKind, sPad::KIND_NONE);
}

TEST_F(RawPadTest, HatDirectionsPressDirectionSlots)
{
    struct Case {
        int32_t hat;
        uint32_t on;
    };
    const uint32_t up = sPad::BUTTON_LUP, right = sPad::BUTTON_LRIGHT, down = sPad::BUTTON_LDOWN,
                   left = sPad::BUTTON_LLEFT;
    const Case cases[] = {
        {-1, 0},
        {0, up},
        {4500, up | right},
        {9000, right},
        {13500, right | down},
        {18000, down},
        {22500, down | left},
        {27000, left},
        {31500, up | left},
        {35999, up | left},
    };
    build();
    pad().mMap.setPS2Pad2();
    for (const Case& c : cases) {
        platform::JoystickState state = centred();
        state.setHat(0, c.hat);
        // The analog direction pad would also set the same bits; only the
        // digital test is under check here.
        pad().mAnalogCrossFree = 32767;
        EXPECT_EQ(read(state), c.on) << c.hat;
    }
    // "-POV" reads the opposite direction.
    pad().mMap.mSlot[Map::MAP_UP] = Map::kHat | Map::kNegate;
    platform::JoystickState state = centred();
    state.setHat(0, 18000);
    EXPECT_EQ(read(state), sPad::BUTTON_LUP | sPad::BUTTON_LDOWN);
}

TEST_F(RawPadTest, ConversionCases)
{
    struct Case {
        const char* name;
        void (Map::*preset)();
        void (*fill)(platform::JoystickState&);
        uint32_t on;
        int32_t ly;
        uint8_t lz;
    };
    const Case cases[] = {
        {"trigger axis low", &Map::setXboxPad, [](platform::JoystickState& s) { s.setAxis(2, -32767); }, 0, 0, 0},
        {"trigger axis high", &Map::setXboxPad, [](platform::JoystickState& s) { s.setAxis(2, 32767); },
         sPad::BUTTON_L2, 0, 255},
        {"trigger button", &Map::setPS2Pad, [](platform::JoystickState& s) { s.setButton(4, true); }, sPad::BUTTON_L2,
         0, 255},
        {"stick fully up", &Map::setPS2Pad, [](platform::JoystickState& s) { s.setAxis(1, -32767); },
         sPad::BUTTON_LSTICK_UP, 32767, 0},
        {"stick fully down", &Map::setPS2Pad, [](platform::JoystickState& s) { s.setAxis(1, 32767); },
         sPad::BUTTON_LSTICK_DOWN, -32767, 0},
        {"face and system buttons", &Map::setPS2Pad,
         [](platform::JoystickState& s) {
             for (uint32_t b : {0u, 1u, 2u, 3u, 6u, 7u, 8u, 9u, 10u, 11u})
                 s.setButton(b, true);
         },
         0xF30Fu, 0, 0},
        {"button 31 through slot value 79", &Map::setPS2Pad, [](platform::JoystickState& s) { s.setButton(31, true); },
         0, 0, 0},
    };
    build();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        (pad().mMap.*c.preset)();
        platform::JoystickState state = centred();
        c.fill(state);
        EXPECT_EQ(read(state), c.on);
        EXPECT_EQ(pad().mLy, c.ly);
        EXPECT_EQ(pad().mLz, c.lz);
    }
    // Extra slots: 20-26 feed bits 25-31; 27-31 nothing.
    pad().mMap.setPS2Pad();
    pad().mMap.mSlot[20] = 79;
    for (uint32_t slot = 27; slot < sPad::kMapSlots; ++slot)
        pad().mMap.mSlot[slot] = 79;
    platform::JoystickState state = centred();
    state.setButton(31, true);
    EXPECT_EQ(read(state), 1u << 25);
    state = centred();
    for (uint32_t b = 20; b < 32; ++b)
        state.setButton(b, true);
    pad().mMap.setPS2Pad();
    EXPECT_EQ(read(state), 0xFE000000u);
}

TEST_F(RawPadTest, LostInputRetriesAreBoundedAndUnplugCloses)
{
    build();
    ASSERT_EQ(pad().mKind, sPad::KIND_RAW);
    struct Case {
        const char* name;
        platform::DeviceResult acquire; // answered by every acquire
        uint32_t acquires;
        bool closed;
    };
    const Case cases[] = {
        {"lost", platform::DeviceResult::InputLost, 3, false},
        {"other failure", platform::DeviceResult::Failed, 1, false},
        {"already acquired", platform::DeviceResult::AlreadyAcquired, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (pad().mKind != sPad::KIND_RAW) {
            pads->mNow += 2000;
            pads->move();
        }
        ASSERT_EQ(pad().mKind, sPad::KIND_RAW);
        const uint32_t before = devices.getJoystickAcquireCount(stick);
        devices.queueJoystickPoll(stick, platform::DeviceResult::NotAcquired);
        // Past the queued answers an acquire succeeds, so an acquire more
        // than allowed would show in the count.
        for (uint32_t i = 0; i < c.acquires; ++i)
            devices.queueJoystickAcquire(stick, c.acquire);
        pads->mNow += 16;
        EXPECT_FALSE(pads->updatePad(pad()));
        EXPECT_EQ(devices.getJoystickAcquireCount(stick) - before, c.acquires);
        EXPECT_EQ(pad().mKind == sPad::KIND_NONE, c.closed);
    }
    // Unplugged: closed, the device slot emptied.
    pads->mNow += 2000;
    pads->move();
    ASSERT_EQ(pad().mKind, sPad::KIND_RAW);
    devices.unplugJoystick(stick);
    pads->mNow += 16;
    pads->move();
    EXPECT_EQ(pad().mKind, sPad::KIND_NONE);
    EXPECT_EQ(pads->getDeviceHandle(0), 0u);
    EXPECT_EQ(devices.getOpenJoystickCount(), 0u);
}

TEST(PadMapItems, FirstPadsSlotsAreReachedByIndex)
{
    platform::setInputDevices(nullptr);
    sPad pads;
    pads.setMapSlot(Map::MAP_A, 50);
    EXPECT_EQ(pads.getPad(0).mMap.mSlot[Map::MAP_A], 50);
    EXPECT_EQ(pads.getMapSlot(Map::MAP_A), 50);
    pads.setMapSlot(99, 1); // past the map: nothing
    EXPECT_EQ(pads.getMapSlot(99), 0);
}

namespace {

// The application (headless, never created) owning the configuration
// items, with a settings file of the test's own.
class PadItems : public InputFixture {
protected:
    PadItems() : mApp("test --headless")
    {
        mSavedPath = KxRegistry::getInstance().getPath();
        KxRegistry::getInstance().setup(KxRegistry::KIND_PATH, (mFolder / "config.ini").c_str(), false);
    }
    ~PadItems() override { KxRegistry::getInstance().setup(KxRegistry::KIND_PATH, mSavedPath.c_str(), false); }

    TempFolder mFolder;
    std::string mSavedPath;
    sApp mApp;
};

} // namespace

TEST_F(PadItems, JoypadItemsReachTheFirstPadsMap)
{
    // The application set its own devices; the test's replace them.
    platform::setInputDevices(&devices);
    devices.addJoystick(joystick(1, true, "Test Stick"));
    sPad pads;
    const char* keys[] = {"A",           "B",           "X",           "Y",           "LEFT",        "RIGHT",      "UP",
                          "DOWN",        "START",       "BACK",        "LT",          "LB",          "RT",         "RB",
                          "LSTICK_PUSH", "LSTICK_VERT", "LSTICK_HORZ", "RSTICK_PUSH", "RSTICK_VERT", "RSTICK_HORZ"};
    for (const char* key : keys)
        EXPECT_GE(mApp.findItem(key, sApp::GROUP_JOYPAD), 0) << key;
    sApp::Item* a = mApp.getItem(uint32_t(mApp.findItem("A", sApp::GROUP_JOYPAD)));
    a->setValueText("-POV");
    EXPECT_EQ(pads.getMapSlot(Map::MAP_A), Map::kHat | Map::kNegate);
    a->setValueText("nonsense"); // not a value name: unchanged
    EXPECT_EQ(pads.getMapSlot(Map::MAP_A), Map::kHat | Map::kNegate);
    char text[sApp::Item::kValueTextSize];
    mApp.getItem(uint32_t(mApp.findItem("LSTICK_VERT", sApp::GROUP_JOYPAD)))->getValueText(text);
    EXPECT_STREQ(text, "Y");
    // The raw controller bound by the constructor named the group.
    EXPECT_EQ(pads.getPad(0).mKind, sPad::KIND_RAW);
    EXPECT_STREQ(mApp.getGroupText(7), "Test Stick");
    EXPECT_STREQ(KxRegistry::getInstance().getString("JOYPAD", "ProductName", "").getText(), "Test Stick");
}
