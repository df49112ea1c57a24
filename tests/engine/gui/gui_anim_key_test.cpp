#include "engine/gui/gui_anim_key.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <vector>

#include "engine/core/base/color.h"
#include "engine/core/base/rect.h"
#include "engine/core/base/string.h"
#include "engine/core/property/property.h"
#include "engine/math/hermite_curve.h"
#include "engine/math/vector.h"

namespace {

using namespace nGUI;

constexpr float kPi = std::numbers::pi_v<float>;
constexpr int32_t kUntouched = 0x5A5A5A5A;

AnimKey key(uint32_t frame, uint32_t mode, const KxHermiteCurve* curve = nullptr)
{
    return AnimKey{frame | (mode << 24), curve};
}

std::vector<uint32_t> gEvents;

void recordEvent(KxObject*, uint32_t argument)
{
    gEvents.push_back(argument);
}

// A track whose keys all share one mode, over a value table of raw bytes.
struct TrackFixture {
    std::vector<AnimKey> keys;
    std::vector<uint8_t> values;
    AnimTrack track;

    template <class T>
    TrackFixture(uint8_t kind, const std::vector<uint32_t>& frames, uint32_t mode, const std::vector<T>& v,
                 const KxHermiteCurve* curve = nullptr)
    {
        for (uint32_t frame : frames)
            keys.push_back(key(frame, mode, curve));
        values.resize(v.size() * sizeof(T));
        if (!v.empty())
            std::memcpy(values.data(), v.data(), values.size());
        track = AnimTrack{kind, static_cast<uint8_t>(keys.size()), keys.data(), values.data()};
    }
};

KxHermiteCurve easeCurve()
{
    KxHermiteCurve c{};
    const float x[8] = {0, 0.2f, 0.5f, 1, 1, 1, 1, 1};
    const float y[8] = {0, 0.6f, 0.8f, 1, 1, 1, 1, 1};
    std::memcpy(c.x, x, sizeof x);
    std::memcpy(c.y, y, sizeof y);
    return c;
}

// What the key modes give between key 1 and key 2 of a four-key track, as
// the interpolation formulas say.
float expectedFloat(uint32_t mode, const float v[4], float since, float r, const KxHermiteCurve& curve)
{
    auto blend = [&](float s) { return (1 - s) * v[1] + s * v[2]; };
    switch (mode) {
        case 1:
        case 4:
            return v[1] + since;
        case 3:
            return blend(r);
        case 5: {
            const float m0 = (v[2] - v[0]) * 0.5f, m1 = (v[3] - v[1]) * 0.5f;
            const float r2 = r * r, r3 = r2 * r;
            return (2 * r3 - 3 * r2 + 1) * v[1] + (r3 - 2 * r2 + r) * m0 + (-2 * r3 + 3 * r2) * v[2] + (r3 - r2) * m1;
        }
        case 6:
            return blend(std::sin(r * kPi / 2 + 3 * kPi / 2) + 1);
        case 7:
            return blend(std::sin(r * kPi / 2));
        case 8:
            return blend(curve.evaluate(r));
        default:
            return v[1];
    }
}

TEST(GUIAnimKey, EveryModeForIntegerFloatAndFourFloatTracks)
{
    const KxHermiteCurve curve = easeCurve();
    const std::vector<uint32_t> frames = {0, 10, 20, 30};
    const float fv[4] = {2, 6, -4, 8};
    const float time = 14.5f, since = 4.5f, r = 0.45f;
    for (uint32_t mode = 0; mode <= 9; ++mode) {
        SCOPED_TRACE(mode);
        const float expected = expectedFloat(mode, fv, since, r, curve);

        float f = -1000;
        const KxProperty fp = KxProperty::initF32(nullptr, "f", &f);
        TrackFixture ft(VALUE_FLOAT, frames, mode, std::vector<float>(fv, fv + 4), &curve);
        TrackPlayback fpb{&ft.track, 0, &fp};
        applyTrack(time, 9.5f, fpb, false);
        EXPECT_NEAR(f, expected, 1e-5f);
        EXPECT_EQ(fpb.mKeyIndex, 1u);

        // Integers: modes 8 and above set nothing, the rest truncate.
        int32_t i = kUntouched;
        const KxProperty ip = KxProperty::initS32(nullptr, "i", &i);
        TrackFixture it(VALUE_INT, frames, mode, std::vector<int32_t>{2, 6, -4, 8}, &curve);
        TrackPlayback ipb{&it.track, 0, &ip};
        applyTrack(time, 9.5f, ipb, false);
        const float intExpected = mode == 5 ? expectedFloat(3, fv, since, r, curve) : expected;
        EXPECT_EQ(i, mode >= 8 ? kUntouched : static_cast<int32_t>(intExpected));

        // Four floats: each component on its own.
        std::vector<float> vv;
        for (float value : fv)
            for (int c = 0; c < 4; ++c)
                vv.push_back(value * float(c + 1) + float(c));
        KxVector4 v4{};
        const KxProperty vp = KxProperty::initMember(nullptr, KxProperty::TYPE_VECTOR4, "v", &v4);
        TrackFixture vt(VALUE_VECTOR, frames, mode, vv, &curve);
        TrackPlayback vpb{&vt.track, 0, &vp};
        applyTrack(time, 9.5f, vpb, false);
        const float got[4] = {v4.x, v4.y, v4.z, v4.w};
        for (int c = 0; c < 4; ++c) {
            float comp[4];
            for (int k = 0; k < 4; ++k)
                comp[k] = fv[k] * float(c + 1) + float(c);
            EXPECT_NEAR(got[c], expectedFloat(mode, comp, since, r, curve), 1e-4f) << "component " << c;
        }
    }
}

TEST(GUIAnimKey, LinearTrackHoldsItsEndsAndRestartsTheSearchWhenTimeGoesBack)
{
    float f = -1;
    const KxProperty fp = KxProperty::initF32(nullptr, "f", &f);
    TrackFixture t(VALUE_FLOAT, {10, 20, 30}, KEY_LINEAR, std::vector<float>{0, 10, 30});
    TrackPlayback pb{&t.track, 0, &fp};
    struct Step {
        float time;
        float value;
        uint32_t key;
    };
    const Step steps[] = {
        {5, 0, 0},      // before the first key: held, not extrapolated
        {15, 5, 0},     // halfway
        {20, 10, 1},    // on a key
        {29, 28, 1},    //
        {30, 30, 2},    // the last key holds
        {100, 30, 2},   //
        {12, 2, 0},     // backwards: the search starts again
        {26.5f, 23, 1}, //
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.time);
        applyTrack(s.time, s.time - 1, pb, false);
        EXPECT_FLOAT_EQ(f, s.value);
        EXPECT_EQ(pb.mKeyIndex, s.key);
    }

    // Equal and falling key frames hold key b instead of dividing by zero
    // or running backwards.
    for (const std::vector<uint32_t>& frames : {std::vector<uint32_t>{0, 10, 10}, std::vector<uint32_t>{0, 10, 4}}) {
        TrackFixture same(VALUE_FLOAT, frames, KEY_LINEAR, std::vector<float>{0, 7, 9});
        TrackPlayback spb{&same.track, 0, &fp};
        applyTrack(10, 9, spb, false);
        EXPECT_TRUE(f == 7 || f == 9) << f;
        EXPECT_FALSE(std::isnan(f));
    }
}

TEST(GUIAnimKey, TriggerKeysApplyOnlyInTheFrameThePlayheadPassesThem)
{
    gEvents.clear();
    const KxProperty ev = KxProperty::initEvent(nullptr, KxProperty::TYPE_EVENT32, "e", &recordEvent, 99);
    TrackFixture t(VALUE_EVENT, {5, 8}, KEY_TRIGGER, std::vector<uint32_t>{41, 42});
    TrackPlayback pb{&t.track, 0, &ev};
    const float sweep[][2] = {{3, 4.5f}, {4.5f, 5.5f}, {5.5f, 6.5f}, {6.5f, 7.9f}, {7.9f, 8}, {8, 9}, {9, 12}};
    for (const auto& s : sweep)
        applyTrack(s[1], s[0], pb, false);
    EXPECT_EQ(gEvents, (std::vector<uint32_t>{41, 42}));

    // A long track played forward in small steps fires every key once.
    gEvents.clear();
    std::vector<uint32_t> frames, values;
    for (uint32_t k = 0; k < 200; ++k) {
        frames.push_back(k * 3);
        values.push_back(k);
    }
    TrackFixture longTrack(VALUE_EVENT, frames, KEY_TRIGGER, values);
    TrackPlayback lpb{&longTrack.track, 0, &ev};
    for (float time = -1; time < 600; time += 0.25f)
        applyTrack(time + 0.25f, time, lpb, false);
    EXPECT_EQ(gEvents, values);

    // Kind 15 passes the property's own argument; a plain event gets none.
    gEvents.clear();
    TrackFixture noValue(VALUE_EVENT_NO_VALUE, {0}, KEY_HOLD, std::vector<uint32_t>{7});
    TrackPlayback npb{&noValue.track, 0, &ev};
    applyTrack(1, 0, npb, false); // single-key event tracks apply unforced
    const KxProperty plain = KxProperty::initEvent(nullptr, KxProperty::TYPE_EVENT, "p", &recordEvent, 55);
    TrackFixture valued(VALUE_EVENT, {0}, KEY_HOLD, std::vector<uint32_t>{7});
    TrackPlayback vpb{&valued.track, 0, &plain};
    applyTrack(1, 0, vpb, false);
    EXPECT_EQ(gEvents, (std::vector<uint32_t>{99, 0}));
}

TEST(GUIAnimKey, SingleKeysNeedForceAndIntegersReachOnlyIntegerProperties)
{
    float f = -1;
    const KxProperty fp = KxProperty::initF32(nullptr, "f", &f);
    TrackFixture single(VALUE_FLOAT, {4}, KEY_LINEAR, std::vector<float>{3});
    TrackPlayback pb{&single.track, 0, &fp};
    applyTrack(10, 9, pb, false);
    EXPECT_EQ(f, -1);
    applyTrack(10, 9, pb, true);
    EXPECT_EQ(f, 3);

    TrackFixture ints(VALUE_INT, {0, 10}, KEY_HOLD, std::vector<int32_t>{0x1234, 5});
    f = -1;
    TrackPlayback onFloat{&ints.track, 0, &fp};
    applyTrack(1, 0, onFloat, false);
    EXPECT_EQ(f, -1);

    uint8_t u8 = 0;
    uint16_t u16 = 7;
    uint32_t u32 = 0;
    const KxProperty p8 = KxProperty::initMember(nullptr, KxProperty::TYPE_U8, "b", &u8);
    const KxProperty p16 = KxProperty::initMember(nullptr, KxProperty::TYPE_U16, "h", &u16);
    const KxProperty p32 = KxProperty::initU32(nullptr, "w", &u32);
    for (const KxProperty* p : {&p8, &p16, &p32}) {
        TrackPlayback ipb{&ints.track, 0, p};
        applyTrack(1, 0, ipb, false);
    }
    EXPECT_EQ(u8, 0x34);
    EXPECT_EQ(u16, 7);
    EXPECT_EQ(u32, 0x1234u);

    TrackFixture empty(VALUE_FLOAT, {}, KEY_HOLD, std::vector<float>{});
    TrackPlayback epb{&empty.track, 0, &fp};
    applyTrack(1, 0, epb, true); // no keys: nothing, no read
    EXPECT_EQ(f, -1);

    // A kind whose values a layout left unresolved sets nothing.
    const AnimKey unresolvedKeys[] = {key(0, KEY_HOLD), key(5, KEY_HOLD)};
    const AnimTrack unresolved{20, 2, unresolvedKeys, nullptr};
    TrackPlayback upb{&unresolved, 0, &fp};
    applyTrack(1, 0, upb, true);
    EXPECT_EQ(f, -1);
}

TEST(GUIAnimKey, FloatsBecomeIntegersWithTheOutOfRangeValueForNaNAndOverflow)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float in;
        int32_t out;
    };
    const Case cases[] = {{1.9f, 1},
                          {-1.9f, -1},
                          {2147483520.0f, 2147483520},
                          {-2147483648.0f, INT32_MIN},
                          {2147483648.0f, INT32_MIN},
                          {-3e9f, INT32_MIN},
                          {nan, INT32_MIN},
                          {INFINITY, INT32_MIN}};
    for (const Case& c : cases)
        EXPECT_EQ(toInt(c.in), c.out) << c.in;

    // Colours take each component's low byte; integer pairs and rectangles
    // the truncated words.
    const float four[4] = {1.9f, 263, -1, nan};
    KxColor colour{};
    KxRect rect{};
    KxPropertyValue::Point point{};
    const KxProperty pc = KxProperty::initMember(nullptr, KxProperty::TYPE_COLOR, "c", &colour);
    const KxProperty pr = KxProperty::initMember(nullptr, KxProperty::TYPE_RECT, "r", &rect);
    const KxProperty pp = KxProperty::initMember(nullptr, KxProperty::TYPE_POINT, "p", &point);
    for (const KxProperty* p : {&pc, &pr, &pp})
        applyValue(*p, ValueRecord{VALUE_VECTOR, four});
    EXPECT_EQ(colour, (KxColor{1, 7, 0xFF, 0}));
    EXPECT_EQ(rect.left, 1);
    EXPECT_EQ(rect.top, 263);
    EXPECT_EQ(rect.right, -1);
    EXPECT_EQ(rect.bottom, INT32_MIN);
    EXPECT_EQ(point.x, 1);
    EXPECT_EQ(point.y, 263);
}

TEST(GUIAnimKey, ValueRecordsByKind)
{
    float f = 0;
    bool b = false;
    int32_t s = kUntouched;
    uint8_t u8 = 0;
    KxString text;
    const KxProperty pf = KxProperty::initF32(nullptr, "f", &f);
    const KxProperty pb = KxProperty::initBool(nullptr, "b", &b);
    const KxProperty ps = KxProperty::initS32(nullptr, "s", &s);
    const KxProperty p8 = KxProperty::initMember(nullptr, KxProperty::TYPE_U8, "u", &u8);
    const KxProperty pt = KxProperty::initString(nullptr, "t", &text);

    const float half = 0.5f;
    const uint32_t even = 0x102, odd = 0x203, word = 0xFFFFFFF9;
    const char* hello = "hello";
    applyValue(pf, {VALUE_FLOAT, &half});
    EXPECT_EQ(f, 0.5f);
    applyValue(pb, {VALUE_BOOL, &odd});
    EXPECT_TRUE(b);
    applyValue(pb, {VALUE_BOOL, &even}); // only the low bit counts
    EXPECT_FALSE(b);
    applyValue(ps, {VALUE_WORD, &word});
    EXPECT_EQ(s, -7);
    applyValue(p8, {VALUE_BYTE, &odd});
    EXPECT_EQ(u8, 3);
    applyValue(pt, {VALUE_TEXT, &hello});
    EXPECT_STREQ(text.getText(), "hello");
    s = kUntouched;
    for (uint8_t ignored : {0, 5, 12, 15, 20})
        applyValue(ps, {ignored, &word});
    EXPECT_EQ(s, kUntouched);

    EXPECT_EQ(getFrameRate(1), 30u);
    EXPECT_EQ(getFrameRate(0), 60u);
    EXPECT_EQ(getFrameRate(2), 60u);
}

} // namespace
