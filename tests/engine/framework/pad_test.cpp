#include "engine/framework/pad.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/framework/main_system.h"
#include "tests/engine/framework/input_fixture.h"
#include "tests/engine/framework/registered_properties.h"

namespace {

// A pad system on a clock the test moves.
class TestPad : public sPad {
public:
    uint64_t getTime() override { return mNow; }
    uint64_t mNow = 0;
};

class PadTest : public InputFixture {
protected:
    void TearDown() override
    {
        pads.reset();
        InputFixture::TearDown();
    }
    // Builds the system (which tries every pad once) at time 0, then
    // starts the clock.
    void build()
    {
        pads = std::make_unique<TestPad>();
        pads->mNow = 10000;
        pads->move();
    }
    void frame(uint32_t ms)
    {
        pads->mNow += ms;
        pads->move();
    }
    sPad::Pad& pad(uint32_t n) { return pads->getPad(n); }

    std::unique_ptr<TestPad> pads;
};

platform::PadState pressing(uint16_t buttons)
{
    platform::PadState state;
    state.buttons = buttons;
    return state;
}

} // namespace

// ---- Edges and repeat ----

TEST_F(PadTest, RepeatPulsesAtPressThenAfterStartThenEveryInterval)
{
    struct Case {
        const char* name;
        uint16_t repeatTime; // 0xFFFF: keep the bound defaults (240/24)
        std::vector<int> pulses;
    };
    // 8 ms frames: 240 ms is frame 30, 24 ms three frames.
    const Case cases[] = {
        {"defaults", 0xFFFF, {1, 30, 33, 36, 39}},
        {"interval not below start", 300, {1, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        devices.connectPad(0, gamepad());
        build();
        ASSERT_EQ(pad(0).mKind, sPad::KIND_GAMEPAD);
        EXPECT_EQ(pad(0).getRepeatStartTime(), 240);
        if (c.repeatTime != 0xFFFF) {
            pad(0).setRepeatTime(c.repeatTime);
        } else {
            EXPECT_EQ(pad(0).getRepeatTime(), 24);
        }
        devices.setPadState(0, pressing(platform::PAD_A));
        std::vector<int> pulses;
        for (int f = 1; f <= 40; ++f) {
            frame(8);
            EXPECT_EQ(pad(0).mOn, uint32_t(sPad::BUTTON_RDOWN));
            EXPECT_EQ(pad(0).mTrg, f == 1 ? uint32_t(sPad::BUTTON_RDOWN) : 0u);
            if (pad(0).mRep & sPad::BUTTON_RDOWN)
                pulses.push_back(f);
        }
        EXPECT_EQ(pulses, c.pulses);
        devices.setPadState(0, {});
        frame(8);
        EXPECT_EQ(pad(0).mRel, uint32_t(sPad::BUTTON_RDOWN));
        EXPECT_EQ(pad(0).mChg, uint32_t(sPad::BUTTON_RDOWN));
        EXPECT_EQ(pad(0).mOld, uint32_t(sPad::BUTTON_RDOWN));
        EXPECT_EQ(pad(0).mRep, 0u);
        pads.reset();
    }
}

TEST_F(PadTest, RepeatPropertiesKeepIntervalWithinStart)
{
    sPad::Pad p;
    p.setRepeatStartTime(240);
    p.setRepeatTime(24);
    EXPECT_EQ(p.getRepeatTime(), 24);
    p.setRepeatStartTime(500); // larger than the interval: interval kept
    EXPECT_EQ(p.getRepeatStartTime(), 500);
    EXPECT_EQ(p.getRepeatTime(), 24);
    p.setRepeatStartTime(10); // not larger: interval 0
    EXPECT_EQ(p.getRepeatTime(), 0);
    p.setRepeatTime(10); // not smaller than start: interval 0
    EXPECT_EQ(p.getRepeatTime(), 0);
}

TEST_F(PadTest, MappedPadConversionAppliesThresholds)
{
    struct Case {
        const char* name;
        platform::PadState state;
        uint32_t on;
    };
    auto thumbs = [](int16_t lx, int16_t ly, int16_t rx, int16_t ry) {
        platform::PadState s;
        s.thumbLX = lx;
        s.thumbLY = ly;
        s.thumbRX = rx;
        s.thumbRY = ry;
        return s;
    };
    auto triggers = [](uint8_t l, uint8_t r) {
        platform::PadState s;
        s.leftTrigger = l;
        s.rightTrigger = r;
        return s;
    };
    const Case cases[] = {
        {"face and shoulders", pressing(0xF3FF), 0xF3FFu},
        {"triggers at threshold", triggers(128, 128), 0},
        {"triggers past threshold", triggers(129, 255), sPad::BUTTON_L2 | sPad::BUTTON_R2},
        {"sticks at threshold", thumbs(16383, -16383, -16383, 16383), 0},
        {"left stick up right", thumbs(16384, 16384, 0, 0), sPad::BUTTON_LSTICK_UP | sPad::BUTTON_LSTICK_RIGHT},
        {"left stick down left", thumbs(-16384, -32768, 0, 0), sPad::BUTTON_LSTICK_DOWN | sPad::BUTTON_LSTICK_LEFT},
        {"right stick", thumbs(0, 0, 32767, -32768), sPad::BUTTON_RSTICK_RIGHT | sPad::BUTTON_RSTICK_DOWN},
        {"right stick other way", thumbs(0, 0, -20000, 20000), sPad::BUTTON_RSTICK_LEFT | sPad::BUTTON_RSTICK_UP},
    };
    devices.connectPad(0, gamepad());
    build();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        devices.setPadState(0, c.state);
        frame(16);
        EXPECT_EQ(pad(0).mOn, c.on);
        EXPECT_EQ(pad(0).mLx, c.state.thumbLX);
        EXPECT_EQ(pad(0).mLy, c.state.thumbLY);
        EXPECT_EQ(pad(0).mRx, c.state.thumbRX);
        EXPECT_EQ(pad(0).mRy, c.state.thumbRY);
        EXPECT_EQ(pad(0).mLz, c.state.leftTrigger);
        EXPECT_EQ(pad(0).mRz, c.state.rightTrigger);
    }
}

TEST_F(PadTest, InactiveSystemClearsWordsOfBoundPads)
{
    devices.connectPad(0, gamepad());
    build();
    platform::PadState state = pressing(platform::PAD_A);
    state.thumbLX = 30000;
    state.leftTrigger = 200;
    devices.setPadState(0, state);
    frame(16);
    ASSERT_NE(pad(0).mOn, 0u);
    pads->setActive(false);
    frame(16);
    EXPECT_EQ(pad(0).mKind, sPad::KIND_GAMEPAD);
    EXPECT_EQ(pad(0).mOn | pad(0).mOld | pad(0).mTrg | pad(0).mRel | pad(0).mChg | pad(0).mRep, 0u);
    EXPECT_EQ(pad(0).mLx, 0);
    EXPECT_EQ(pad(0).mLz, 0);
}

// ---- Binding ----

TEST_F(PadTest, OnlyControllerIsBoundToPadZero)
{
    build();
    EXPECT_EQ(pad(0).mKind, sPad::KIND_NONE);
    EXPECT_EQ(pad(0).mBeFlag, 1); // asked for a device: keeps retrying
    devices.connectPad(2, gamepad());
    frame(1000);
    EXPECT_EQ(pad(0).mKind, sPad::KIND_GAMEPAD);
    EXPECT_EQ(pad(0).mSocketNo, 2u);
    EXPECT_EQ(pad(0).mRno, 1);
    EXPECT_EQ(pad(0).mAbility, 3u);
    for (int f = 0; f < 5; ++f)
        frame(1000);
    for (uint32_t n = 1; n < sPad::kPadNum; ++n)
        EXPECT_EQ(pad(n).mKind, sPad::KIND_NONE) << n;
}

TEST_F(PadTest, SubTypesGiveKindsAndUnlistedOnesAreNotBound)
{
    const struct {
        uint8_t subType;
        uint8_t kind;
    } cases[] = {{1, sPad::KIND_GAMEPAD},  {3, sPad::KIND_ARCADE_STICK}, {4, sPad::KIND_FLIGHT_STICK},
                 {2, sPad::KIND_WHEEL},    {5, sPad::KIND_DANCE_PAD},    {6, sPad::KIND_GUITAR},
                 {8, sPad::KIND_DRUM_KIT}, {0, sPad::KIND_UNKNOWN},      {7, sPad::KIND_NONE}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.subType));
        devices.connectPad(0, {c.subType, true});
        build();
        EXPECT_EQ(pad(0).mKind, c.kind);
        if (c.kind != sPad::KIND_NONE) {
            EXPECT_EQ(pad(0).mAbility, (c.kind == sPad::KIND_GAMEPAD ? 3u : 0u) | 0x20u);
        }
        pads.reset();
    }
}

TEST_F(PadTest, UnpluggingClosesThePadWithoutReleaseEdge)
{
    devices.connectPad(0, gamepad());
    build();
    platform::PadState state = pressing(platform::PAD_A | platform::PAD_START);
    state.thumbLY = 32767;
    state.rightTrigger = 255;
    devices.setPadState(0, state);
    frame(16);
    frame(16);
    ASSERT_NE(pad(0).mOn, 0u);
    devices.disconnectPad(0);
    frame(16);
    EXPECT_EQ(pad(0).mKind, sPad::KIND_NONE);
    EXPECT_EQ(pad(0).mOn | pad(0).mOld | pad(0).mTrg | pad(0).mRel | pad(0).mChg | pad(0).mRep, 0u);
    EXPECT_EQ(pad(0).mLy, 0);
    EXPECT_EQ(pad(0).mRz, 0);
    EXPECT_EQ(pad(0).mBeFlag, 1);
}

TEST_F(PadTest, AttachAttemptsArePacedPerPad)
{
    build();
    devices.connectPad(0, gamepad());
    // Building's first update tried pad 0 at the current time.
    const struct {
        uint32_t after;
        bool attached;
    } steps[] = {{0, false}, {999, false}, {1, true}, {500, false}, {500, true}};
    for (const auto& step : steps) {
        pads->mNow += step.after;
        EXPECT_EQ(pads->attachPad(0, sPad::ATTACH_ALL), step.attached) << step.after;
    }
    EXPECT_FALSE(pads->attachPad(4, sPad::ATTACH_ALL));
    EXPECT_FALSE(pads->attachPad(0xFFFFFFFF, sPad::ATTACH_ALL));
}

TEST_F(PadTest, MappedPadIsNeverBoundASecondTime)
{
    devices.connectPad(0, gamepad());
    devices.addJoystick(joystick(7, false));
    build();
    for (int f = 0; f < 4; ++f)
        frame(1000);
    EXPECT_EQ(pad(0).mKind, sPad::KIND_GAMEPAD);
    EXPECT_EQ(pad(1).mKind, sPad::KIND_RAW);
    EXPECT_EQ(pad(2).mKind, sPad::KIND_NONE);
    EXPECT_EQ(pad(3).mKind, sPad::KIND_NONE);
    EXPECT_EQ(devices.getOpenJoystickCount(), 1u);
}

// ---- Rumble ----

TEST_F(PadTest, RampArithmetic)
{
    struct Case {
        const char* name;
        float fps;
        uint16_t start, end, frames;
        int32_t duration, level, rate;
    };
    const Case cases[] = {
        {"one second up", 60.0f, 0, 65535, 60, 1000, 0, 16776},
        {"down", 60.0f, 65535, 0, 30, 500, 65535 * 256, -33553},
        {"truncated duration", 30.0f, 100, 200, 1, 33, 25600, 775},
        {"under a millisecond lasts one", 4000.0f, 0, 1000, 1, 1, 0, 256000},
        {"no frames", 60.0f, 100, 200, 0, 0, 0, 0},
    };
    sMain main;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        main.setFps(c.fps);
        sPad::Ramp table[sPad::kRampNum];
        sPad::addVibration(table, c.start, c.end, c.frames);
        EXPECT_EQ(table[0].mActive, c.frames != 0);
        EXPECT_EQ(table[0].mRemaining, c.duration);
        EXPECT_EQ(table[0].mLevel, c.level);
        EXPECT_EQ(table[0].mRate, c.rate);
    }
}

TEST_F(PadTest, LevelIsLargestRampAndRampsEnd)
{
    sPad::Ramp table[sPad::kRampNum];
    sPad::addVibration(table, 1000, 1000, 6);      // 100 ms flat
    sPad::addVibration(table, 0, 60000, 60);       // 1000 ms rising
    EXPECT_EQ(sPad::getVibLevel(table, 50), 3000); // rising: 60 per ms
    EXPECT_EQ(sPad::getVibLevel(table, 40), 5400);
    EXPECT_EQ(sPad::getVibLevel(table, 20), 6600);
    EXPECT_EQ(table[0].mActive, 0); // 110 ms passed
    EXPECT_EQ(table[0].mRemaining, 0);
    EXPECT_EQ(sPad::getVibLevel(table, 890), 60000);
    EXPECT_EQ(table[1].mActive, 0);
    EXPECT_EQ(sPad::getVibLevel(table, 10), 0);
}

TEST_F(PadTest, NinthRampReplacesTheOneEndingSoonestOnlyWhenItEndsSooner)
{
    sPad::Ramp table[sPad::kRampNum];
    for (uint16_t i = 0; i < sPad::kRampNum; ++i)
        sPad::addVibration(table, i, i, uint16_t(60 + (i == 5 ? -30 : 6 * i))); // ramp 5: 500 ms
    // Shorter than every remaining time: dropped.
    sPad::addVibration(table, 999, 999, 24);
    for (uint32_t i = 0; i < sPad::kRampNum; ++i)
        EXPECT_NE(table[i].mLevel, 999 * 256) << i;
    // Equal to the soonest: still dropped.
    sPad::addVibration(table, 999, 999, 30);
    EXPECT_EQ(table[5].mLevel, 5 * 256);
    // Longer: replaces ramp 5.
    sPad::addVibration(table, 999, 999, 31);
    EXPECT_EQ(table[5].mLevel, 999 * 256);
    EXPECT_EQ(table[5].mRemaining, 516);
}

TEST_F(PadTest, IdleMotorsResendZeroEvery121stUpdate)
{
    devices.connectPad(0, gamepad());
    build();
    const uint32_t before = devices.getPadRumble(0).sends;
    std::vector<uint32_t> sendFrames;
    for (uint32_t f = 1; f <= 250; ++f) {
        const uint32_t sends = devices.getPadRumble(0).sends;
        frame(16);
        if (devices.getPadRumble(0).sends != sends)
            sendFrames.push_back(f);
    }
    EXPECT_EQ(before, 0u);
    // Building took the first update.
    EXPECT_EQ(sendFrames, (std::vector<uint32_t>{120, 241}));
    EXPECT_EQ(devices.getPadRumble(0).left, 0);
}

TEST_F(PadTest, TriggeredRampDrivesLeftMotorAndStopsOnRequest)
{
    devices.connectPad(0, gamepad());
    build();
    pad(0).mVibStartValue = 40000;
    pad(0).mVibEndValue = 40000;
    pad(0).mTriggerVibHigh = true; // the "VibHigh" names drive the left motor
    frame(16);
    EXPECT_FALSE(pad(0).mTriggerVibHigh);
    EXPECT_EQ(devices.getPadRumble(0).left, 40000);
    EXPECT_EQ(devices.getPadRumble(0).right, 0);
    pad(0).vibrateLow(1000, 1000, 60);
    frame(16);
    EXPECT_EQ(devices.getPadRumble(0).right, 1000);
    pads->stopAllVibration();
    frame(16);
    EXPECT_EQ(devices.getPadRumble(0).left, 0);
    EXPECT_EQ(devices.getPadRumble(0).right, 0);
    EXPECT_EQ(pad(0).mMotorsRunning, 0);
    EXPECT_EQ(pad(0).mLeftRamps[0].mActive, 0);
}

TEST_F(PadTest, FailedSendHoldsOffTwoUpdatesThenResends)
{
    devices.connectPad(0, gamepad());
    build();
    devices.setPadRumbleFails(0, true);
    pad(0).vibrateHigh(30000, 30000, 600);
    std::vector<uint32_t> attempts;
    for (int f = 0; f < 4; ++f) {
        frame(16);
        attempts.push_back(devices.getPadRumble(0).attempts);
    }
    EXPECT_EQ(attempts, (std::vector<uint32_t>{1, 1, 1, 2}));
    devices.setPadRumbleFails(0, false);
    frame(16);
    frame(16);
    frame(16);
    EXPECT_EQ(devices.getPadRumble(0).left, 30000);
}

TEST_F(PadTest, NoVibrationAttributeFreezesRamps)
{
    devices.connectPad(0, gamepad());
    build();
    pad(0).mInputAttr |= sPad::ATTR_NO_VIBRATION;
    pad(0).vibrateHigh(30000, 30000, 60);
    frame(16);
    frame(16);
    EXPECT_EQ(devices.getPadRumble(0).attempts, 0u);
    EXPECT_EQ(pad(0).mLeftRamps[0].mRemaining, 1000);
}

// ---- Registration ----

TEST_F(PadTest, RegistersSystemAndPadMembersInOrder)
{
    build();
    using P = KxProperty;
    const std::vector<test_props::Entry> system = {
        {"mXInput", P::TYPE_BOOL},
        {"mDecideButton", P::TYPE_U32},
        {"mCancelButton", P::TYPE_U32},
        {"mSysRepeadStDefault", P::TYPE_U32},
        {"mSysRepeadNxDefault", P::TYPE_U32},
        {"mPad", P::TYPE_CLASS},
        {"mActive", P::TYPE_BOOL},
    };
    EXPECT_EQ(test_props::registeredAfter<cSystem>(*pads), system);
    KxPropertyList list;
    pads->registerProperties(&list);
    KxProperty* array = list.find("mPad");
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(array->getCount(), 4u);
    EXPECT_TRUE(array->acceptsClass(&sPad::Pad::DTI()));

    const std::vector<test_props::Entry> record = {
        {"Be_flag", P::TYPE_U8},
        {"Rno", P::TYPE_U8},
        {"Pad_no", P::TYPE_S8},
        {"Kind", P::TYPE_U8},
        {"Ability", P::TYPE_U32},
        {"Input_attr", P::TYPE_U32},
        {"Socket_no", P::TYPE_U32},
        {"Press_free", P::TYPE_S8},
        {"Trigger_free", P::TYPE_U8},
        {"Analog_free", P::TYPE_S16},
        {"Analog_cross_free", P::TYPE_S16},
        {"RepeatStartTime", P::TYPE_U16},
        {"RepeatTime", P::TYPE_U16},
        {"On", P::TYPE_U32},
        {"Old", P::TYPE_U32},
        {"Trg", P::TYPE_U32},
        {"Rel", P::TYPE_U32},
        {"Chg", P::TYPE_U32},
        {"Rep", P::TYPE_U32},
        {"Raw dump", P::TYPE_U32},
        {"Rx", P::TYPE_S32},
        {"Ry", P::TYPE_S32},
        {"Lx", P::TYPE_S32},
        {"Ly", P::TYPE_S32},
        {"Rz/RT", P::TYPE_U8},
        {"Lz/LT", P::TYPE_U8},
        {"mTriggerVibLow", P::TYPE_BOOL},
        {"mTriggerVibHigh", P::TYPE_BOOL},
        {"mVibStartValue", P::TYPE_U16},
        {"mVibEndValue", P::TYPE_U16},
        {"mVibTime", P::TYPE_U16},
        {"JoyPadMapping", P::TYPE_CLASS},
        {"detect", P::TYPE_EVENT},
        {"VibLow", P::TYPE_EVENT},
        {"VibHigh", P::TYPE_EVENT},
        {"VibStop", P::TYPE_EVENT},
    };
    EXPECT_EQ(test_props::registeredAfter<KxObject>(pad(2)), record);

    // "Raw dump" is a second view of the held word.
    KxPropertyList words;
    pad(2).registerProperties(&words);
    words.find("Raw dump")->setU32(0x4010);
    EXPECT_EQ(pad(2).mOn, 0x4010u);
}
