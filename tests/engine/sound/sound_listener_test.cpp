#include <gtest/gtest.h>

#include <cmath>

#include "engine/sound/sound_curve_set.h"
#include "engine/sound/sound_system.h"
#include "tests/engine/sound/sound_curve_set_builder.h"

namespace {

KxMatrix44 translation(float x, float y, float z)
{
    KxMatrix44 m;
    m.m[3][0] = x;
    m.m[3][1] = y;
    m.m[3][2] = z;
    return m;
}

TEST(SoundListener, MatrixKeepsItsInverseAndRefusesAFifthListener)
{
    sSound sound;
    EXPECT_TRUE(sound.setListenerMatrix(translation(1, 2, 3), 2));
    const KxVector4 origin = sound.getListenerInverse(2).transform(KxVector4(1, 2, 3, 1));
    EXPECT_NEAR(origin.x, 0.0f, 1e-6f);
    EXPECT_NEAR(origin.y, 0.0f, 1e-6f);
    EXPECT_NEAR(origin.z, 0.0f, 1e-6f);
    EXPECT_FLOAT_EQ(sound.getListenerMatrix(2).m[3][1], 2.0f);

    EXPECT_FALSE(sound.setListenerMatrix(translation(9, 9, 9), 4));
    for (uint32_t i = 0; i < sSound::kListenerNum; ++i) {
        EXPECT_NE(sound.getListenerMatrix(i).m[3][0], 9.0f);
    }

    KxMatrix44 flat;
    flat.m[1][1] = 0.0f; // no Y axis: singular
    flat.m[3][0] = 5.0f;
    EXPECT_TRUE(sound.setListenerMatrix(flat, 1));
    const KxMatrix44 inverse = sound.getListenerInverse(1);
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            EXPECT_EQ(inverse.m[r][c], r == c ? 1.0f : 0.0f);
        }
    }

    sound.reset();
    EXPECT_EQ(sound.getListenerMatrix(2).m[3][0], 0.0f);
}

TEST(SoundListener, DistanceGainThroughTheCurveSet)
{
    sSound sound;
    sound.setListenerMatrix(translation(0, 0, 50), 1);
    const KxVector3 point(0, 0, 100);
    // Without a curve set every distance is at unity.
    EXPECT_FLOAT_EQ(sound.getDistanceGain(0, 0, point, 1, false), 1.0f);
    EXPECT_FLOAT_EQ(sound.getDistanceGain(0, 0, point, 1, true), 0.0f);

    auto* set = new rSoundCurveSet;
    ASSERT_TRUE(loadBytes(*set, buildCurveSet({{0, -1, -1}}, {{100.0f, 1.0f, 0.0f, {{0.5f, 0.8f}}}}).bytes()));
    sound.setCurveSet(set);
    set->release(); // the system holds its own reference

    struct Case {
        uint32_t kind;
        int32_t index;
        uint32_t listener;
        float gain;
        float db;
    };
    const Case cases[] = {
        {0, 0, 1, 0.8f, 20.0f * std::log10(0.8f)}, // 50 from listener 1
        {0, 0, 0, 0.0f, -96.0f},                   // 100 from listener 0
        {0, -1, 1, 1.0f, 0.0f},
        {3, 0, 1, 0.0f, -96.0f},
        {0, 0, 4, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.kind << " " << c.index << " " << c.listener);
        EXPECT_NEAR(sound.getDistanceGain(c.kind, c.index, point, c.listener, false), c.gain, 1e-5f);
        EXPECT_NEAR(sound.getDistanceGain(c.kind, c.index, point, c.listener, true), c.db, 1e-4f);
    }

    sound.reset();
    EXPECT_EQ(sound.getCurveSet(), nullptr);
}

} // namespace
