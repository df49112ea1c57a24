#include "engine/framework/vibration.h"

#include <memory>
#include <vector>

#include "engine/framework/camera_list.h"
#include "engine/framework/coord.h"
#include "engine/framework/vibration_resource.h"
#include "engine/math/sin_table.h"
#include "tests/engine/framework/registered_properties.h"
#include "tests/engine/framework/resource_fixture.h"
#include "tests/engine/framework/vib_writer.h"

namespace {

// A vibration system on a clock the test moves.
class TestVibration : public sVibration {
public:
    uint64_t getTime() override { return mNow; }
    uint64_t mNow = 0;
};

constexpr uint32_t kPad0 = 1;
constexpr uint32_t kCamera0 = 1u << 16;

test_vib::Entry padEntry(float start, float end, uint32_t duration, uint32_t flags = 0, float nearD = 0.0f,
                         float farD = 0.0f)
{
    test_vib::Entry e;
    e.padKind = 1;
    e.pad = {flags, nearD, farD, start, end, duration, start, end, duration};
    return e;
}

test_vib::Entry cameraEntry(float amplitude, uint32_t period, uint32_t duration, uint32_t fadeOut)
{
    test_vib::Entry e;
    e.cameraKind = 1;
    e.camera.amplitude[1] = amplitude;
    e.camera.targetRatio = 0.5f;
    e.camera.period = period;
    e.camera.duration = duration;
    e.camera.fadeOut = fadeOut;
    return e;
}

class VibrationTest : public ResourceFixture {
protected:
    void TearDown() override
    {
        if (mpResource)
            mpResource->release();
        vibration.reset();
        ResourceFixture::TearDown();
    }
    // Loads the entries (60 units a second, as the frames, so one unit is a
    // millisecond) as the default resource and starts the clock.
    void load(const std::vector<test_vib::Entry>& entries)
    {
        writeNative("test.vib", test_vib::file(entries));
        mpResource = static_cast<rVibration*>(get(rVibration::DTI(), "test", sResource::FLAG_LOAD_NOW));
        ASSERT_NE(mpResource, nullptr);
        ASSERT_TRUE(mpResource->isLoaded());
        vibration = std::make_unique<TestVibration>();
        vibration->setVibration(mpResource);
        vibration->mNow = 1000;
        vibration->move();
    }
    void frame(uint32_t ms)
    {
        vibration->mNow += ms;
        vibration->move();
    }
    float left(uint32_t pad = 0) const { return vibration->getPadOutput(pad).mLeft; }

    rVibration* mpResource = nullptr;
    std::unique_ptr<TestVibration> vibration;
};

} // namespace

TEST_F(VibrationTest, HigherPriorityPadRequestMasksLowerUntilItEnds)
{
    load({padEntry(0.0f, 1.0f, 1000), padEntry(0.9f, 0.9f, 100)});
    ASSERT_EQ(vibration->requestVibration(0, 3, kPad0), 0);
    ASSERT_EQ(vibration->requestVibration(1, 5, kPad0), 1);
    frame(50);
    EXPECT_FLOAT_EQ(left(), 0.9f);
    frame(50);
    frame(50); // priority 5 done; freed in this step
    frame(50);
    // The priority 3 request played on underneath: the fourth step reads its
    // ramp 150 ms in (a step evaluates, then advances).
    EXPECT_NEAR(left(), 0.15f, 1e-4f);
    EXPECT_EQ(vibration->getPadVibrationNum(), 1u);
    EXPECT_TRUE(vibration->isPadVibrating(0));
    EXPECT_FALSE(vibration->isPadVibrating(1));
}

TEST_F(VibrationTest, RequestsAreRefusedWithMinusOne)
{
    test_vib::Entry empty;
    test_vib::Entry unknownKinds;
    unknownKinds.padKind = 2;
    unknownKinds.pad = {};
    unknownKinds.cameraKind = 3;
    load({padEntry(1.0f, 1.0f, 100000), empty, unknownKinds});
    EXPECT_EQ(vibration->requestVibration(3, 0, kPad0), sVibration::kRefused); // past the list
    EXPECT_EQ(vibration->requestVibration(1, 0, kPad0), sVibration::kRefused); // no part
    EXPECT_EQ(vibration->requestVibration(2, 0, kPad0), sVibration::kRefused); // no part it can play
    EXPECT_EQ(vibration->requestVibrationUnit(0, 0, nullptr, -1, kPad0), sVibration::kRefused);
    uCoord dying;
    dying.setState(cUnit::STATE_DYING);
    EXPECT_EQ(vibration->requestVibrationUnit(0, 0, &dying, -1, kPad0), sVibration::kRefused);
    for (int32_t i = 0; i < int32_t(sVibration::kSlotNum); ++i)
        EXPECT_EQ(vibration->requestVibration(0, 0, kPad0), i);
    EXPECT_EQ(vibration->requestVibration(0, 0, kPad0), sVibration::kRefused); // the ninth
    vibration->stopVibration(3);
    vibration->stopVibration(-1);
    EXPECT_EQ(vibration->requestVibration(0, 0, kPad0), 8);
    vibration->stopAll();
    EXPECT_EQ(vibration->getPadVibrationNum(), 0u);
    vibration->setVibration(nullptr);
    EXPECT_EQ(vibration->requestVibration(0, 0, kPad0), sVibration::kRefused); // no resource
    EXPECT_EQ(vibration->requestVibration(0, 0, kPad0, mpResource), 9);
    vibration->reset();
    EXPECT_EQ(vibration->getPadVibrationNum(), 0u);
    EXPECT_EQ(vibration->requestVibration(0, 0, kPad0, mpResource), 0);
}

TEST_F(VibrationTest, ZeroDurationsEndTheEnvelopesThenFreeTheSlot)
{
    load({padEntry(0.5f, 0.5f, 0)});
    ASSERT_EQ(vibration->requestVibration(0, 0, kPad0), 0);
    frame(16);
    const sVibration::Slot& slot = vibration->getSlot(0);
    EXPECT_EQ(slot.leftEnvelope(), uint32_t(sVibration::ENV_DONE));
    EXPECT_EQ(slot.rightEnvelope(), uint32_t(sVibration::ENV_DONE));
    EXPECT_NE(slot.mActiveParts, 0);
    frame(16);
    EXPECT_EQ(slot.mActiveParts, 0);
    EXPECT_EQ(slot.mpResource, nullptr);
}

TEST_F(VibrationTest, DistanceGainsAtNearAndFar)
{
    struct Case {
        float nearD, farD, distance, gain;
    };
    const Case cases[] = {
        {100.0f, 300.0f, 100.0f, 1.0f}, {100.0f, 300.0f, 200.0f, 0.5f}, {100.0f, 300.0f, 300.0f, 0.0f},
        {100.0f, 300.0f, 500.0f, 0.0f}, {300.0f, 100.0f, 300.0f, 1.0f}, {300.0f, 100.0f, 301.0f, 0.0f},
        {200.0f, 200.0f, 200.0f, 1.0f}, {200.0f, 200.0f, 200.5f, 0.0f},
    };
    std::vector<test_vib::Entry> entries;
    for (const Case& c : cases) {
        test_vib::Entry e = padEntry(1.0f, 1.0f, 100000, rVibration::kAttenuationFlag, c.nearD, c.farD);
        e.cameraKind = 1;
        e.camera = {rVibration::kAttenuationFlag, c.nearD, c.farD, {0, 1, 0}, 0, 100, 100000, 0};
        entries.push_back(e);
    }
    entries.push_back(padEntry(1.0f, 1.0f, 100000)); // no attenuation flag
    load(entries);
    for (uint32_t n = 0; n < std::size(cases); ++n) {
        const Case& c = cases[n];
        vibration->stopAll();
        ASSERT_GE(vibration->requestVibrationAt(n, 0, {0.0f, 0.0f, c.distance}, kPad0 | 4 | (kCamera0 << 2)), 0);
        const sVibration::Slot& slot = vibration->getSlot(0);
        EXPECT_FLOAT_EQ(slot.mGain[0], c.gain) << n;
        EXPECT_FLOAT_EQ(slot.mGain[2], c.gain) << n;
        EXPECT_FLOAT_EQ(slot.mGain[1], 1.0f) << n; // not a target
        EXPECT_FLOAT_EQ(slot.mGain[sVibration::kPadNum + 2], c.gain) << n;
        EXPECT_FLOAT_EQ(slot.mGain[sVibration::kPadNum], 1.0f) << n;
        frame(16);
        EXPECT_FLOAT_EQ(left(0), c.gain) << n;
    }
    vibration->stopAll();
    ASSERT_GE(vibration->requestVibrationAt(uint32_t(std::size(cases)), 0, {0.0f, 0.0f, 1e6f}, kPad0), 0);
    EXPECT_FLOAT_EQ(vibration->getSlot(0).mGain[0], 1.0f);
}

TEST_F(VibrationTest, UnitSourceFollowsTheUnitAndKeepsItsLastPlace)
{
    load({padEntry(1.0f, 1.0f, 100000, rVibration::kAttenuationFlag, 100.0f, 300.0f)});
    uCoord unit;
    unit.setState(cUnit::STATE_ACTIVE);
    unit.mPos = {0.0f, 200.0f, 0.0f};
    unit.updateLocalMatrix();
    unit.updateWorldMatrix();
    ASSERT_EQ(vibration->requestVibrationUnit(0, 0, &unit, -1, kPad0), 0);
    EXPECT_FLOAT_EQ(vibration->getSlot(0).mGain[0], 0.5f);
    unit.setState(cUnit::STATE_DYING);
    unit.mPos = {0.0f, 0.0f, 0.0f};
    unit.updateLocalMatrix();
    unit.updateWorldMatrix();
    frame(16);
    EXPECT_FLOAT_EQ(vibration->getSlot(0).mGain[0], 0.5f);
    EXPECT_EQ(vibration->getSlot(0).mPlacement >> 4, sVibration::SOURCE_POSITION);
}

TEST_F(VibrationTest, FinishFadesEveryRequestOut)
{
    load({padEntry(0.8f, 0.8f, 100000)});
    ASSERT_EQ(vibration->requestVibration(0, 0, kPad0), 0);
    frame(16);
    vibration->finish(0.001f); // too short: nothing
    EXPECT_FALSE(vibration->getSlot(0).isFinishing());
    vibration->finish(0.5f);
    EXPECT_EQ(vibration->getSlot(0).mFadeLength, 500);
    frame(250);
    EXPECT_NEAR(left(), 0.4f, 1e-5f);
    vibration->finish(2.0f); // already finishing: kept
    EXPECT_EQ(vibration->getSlot(0).mFadeLength, 500);
    frame(249);
    EXPECT_GT(left(), 0.0f);
    frame(1);
    EXPECT_EQ(vibration->getSlot(0).mActiveParts, 0);
    EXPECT_EQ(left(), 0.0f);

    // A fade whose length truncates to 0 units ends at the next step.
    ASSERT_GE(vibration->requestVibration(0, 0, kPad0), 0);
    vibration->finish(65.536f);
    EXPECT_EQ(vibration->getSlot(0).mFadeLength, 0);
    frame(0);
    EXPECT_EQ(vibration->getSlot(0).mActiveParts, 0);
}

TEST_F(VibrationTest, CameraShakeFollowsTheSineAndFadesAtTheEnd)
{
    load({cameraEntry(10.0f, 1000, 1000, 200), cameraEntry(10.0f, 0, 1000, 0)});
    ASSERT_EQ(vibration->requestVibration(0, 0, kCamera0), 0);
    ASSERT_EQ(vibration->requestVibration(1, 0, kCamera0 << 1), 1);
    frame(250); // t = 0
    EXPECT_NEAR(vibration->getCameraOutput(0).mEyeOffset.y, 0.0f, 1e-4f);
    frame(250); // t = 250
    EXPECT_NEAR(vibration->getCameraOutput(0).mEyeOffset.y, 10.0f, 1e-3f);
    EXPECT_NEAR(vibration->getCameraOutput(0).mTargetOffset.y, 5.0f, 1e-3f);
    frame(400); // t = 500
    frame(100); // t = 900: past duration - fade (800), scaled by 100 / 200
    const float s = sinTable[nearestSinTableIndex(0.9f * 4096.0f)];
    EXPECT_NEAR(vibration->getCameraOutput(0).mEyeOffset.y, 10.0f * s * 0.5f, 1e-3f);
    // A period of 0 shakes nothing, and the request still ends.
    EXPECT_TRUE(vibration->getCameraOutput(1).mActive);
    EXPECT_EQ(vibration->getCameraOutput(1).mEyeOffset.y, 0.0f);
    frame(16); // t = 1000: done
    frame(16);
    EXPECT_EQ(vibration->getCameraVibrationNum(), 0u);
    EXPECT_FALSE(vibration->getCameraOutput(0).mActive);
}

TEST_F(VibrationTest, PadViewportNumbersWrap)
{
    load({});
    const struct {
        uint32_t value, stored;
    } cases[] = {{0, 0}, {7, 7}, {8, 0}, {UINT32_MAX, 7}, {3, 3}};
    for (const auto& c : cases) {
        vibration->setPadViewportNo(2, c.value);
        EXPECT_EQ(vibration->getPadViewportNo(2), c.stored) << c.value;
    }
}

TEST_F(VibrationTest, MixingTakesTheLargerLevel)
{
    load({padEntry(0.5f, 0.5f, 100000), padEntry(1.5f, 1.5f, 100000)});
    ASSERT_EQ(vibration->requestVibration(0, 0, kPad0), 0);
    frame(16);
    EXPECT_EQ(vibration->mixPadLeft(0, 1000), 32767u);
    EXPECT_EQ(vibration->mixPadRight(0, 40000), 40000u);
    vibration->mPadVibrationEnable = false;
    EXPECT_FALSE(vibration->isPadVibrating(0));
    vibration->stopAll();
    ASSERT_GE(vibration->requestVibration(1, 0, kPad0), 0);
    frame(16);
    EXPECT_EQ(vibration->mixPadLeft(0, 0), 65535u); // authored past 1: saturates
}

TEST_F(VibrationTest, RegistersMembersInOrderAndRefusesOtherClasses)
{
    load({padEntry(1.0f, 1.0f, 10)});
    using P = KxProperty;
    const std::vector<test_props::Entry> expected = {
        {"mPadViewportNo", P::TYPE_U32},
        {"mVibReqType", P::TYPE_U32},
        {"mVibPad", P::TYPE_U32},
        {"mVibCamera", P::TYPE_U32},
        {"mVibListNo", P::TYPE_U32},
        {"mVibPriority", P::TYPE_U32},
        {"mVibPos", P::TYPE_VECTOR3},
        {"mpVibUnit", P::TYPE_CLASSREF},
        {"mVibUnitParentNo", P::TYPE_S32},
        {"mVibFinishTime", P::TYPE_F32},
        {"mPadVibrationEnable", P::TYPE_BOOL},
        {"mCameraVibrationEnable", P::TYPE_BOOL},
        {"mpVibration", P::TYPE_CLASSREF},
        {"mVibrationId", P::TYPE_U32},
        {"mDeltaTimeScale", P::TYPE_F32},
        {"mPadVibrationNum", P::TYPE_U32},
        {"mCameraVibrationNum", P::TYPE_U32},
        {"Request", P::TYPE_EVENT},
        {"Stop", P::TYPE_EVENT},
        {"Finish", P::TYPE_EVENT},
    };
    EXPECT_EQ(test_props::registeredAfter<cSystem>(*vibration), expected);
    test_props::expectUnitReference(*vibration, "mpVibUnit", vibration->mpVibUnit);

    test_props::expectResourceReference(*vibration, "mpVibration", &rVibration::DTI(), &rCameraList::DTI());
}
