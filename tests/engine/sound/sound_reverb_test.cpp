#include "engine/sound/sound_reverb.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

TEST(SoundReverb, SilenceStaysSilent)
{
    cSoundReverb reverb;
    SoundReverbParameters p;
    p.room = 0.0f;
    p.reverb = 0.0f;
    reverb.setParameters(p);
    std::vector<float> buffer(480 * 2, 0.0f);
    for (int pass = 0; pass < 10; ++pass) {
        bool valid = false;
        reverb.process(buffer.data(), 480, 2, valid);
        EXPECT_FALSE(valid);
        bool zerosValid = true; // a valid buffer of zeros makes no sound either
        reverb.process(buffer.data(), 480, 2, zerosValid);
    }
    EXPECT_EQ(buffer, std::vector<float>(480 * 2, 0.0f));
}

// An impulse falls about 60 dB in about the decay time.
TEST(SoundReverb, ImpulseFallsSixtyDecibelsInTheDecayTime)
{
    for (float decay : {0.5f, 1.0f, 2.5f}) {
        SCOPED_TRACE(decay);
        cSoundReverb reverb;
        SoundReverbParameters p;
        p.room = 0.0f;
        p.reverb = 0.0f;
        p.decayTime = decay;
        p.decayHFRatio = 1.0f;
        reverb.setParameters(p);
        const uint32_t passes = uint32_t(decay * 100.0f * 1.6f);
        std::vector<double> windowEnergy; // per 10 ms pass
        for (uint32_t pass = 0; pass < passes; ++pass) {
            std::vector<float> buffer(480, 0.0f);
            if (pass == 0) {
                buffer[0] = 1.0f;
            }
            bool valid = pass == 0;
            reverb.process(buffer.data(), 480, 1, valid);
            double e = 0.0;
            for (float v : buffer) {
                e += double(v) * v;
            }
            windowEnergy.push_back(e);
        }
        // Skip the build-up: the reference level is the loudest window.
        double peak = 0.0;
        size_t peakAt = 0;
        for (size_t i = 0; i < windowEnergy.size(); ++i) {
            if (windowEnergy[i] > peak) {
                peak = windowEnergy[i];
                peakAt = i;
            }
        }
        size_t below = windowEnergy.size();
        for (size_t i = peakAt; i < windowEnergy.size(); ++i) {
            if (windowEnergy[i] < peak * 1e-6) {
                below = i;
                break;
            }
        }
        const double seconds = double(below - peakAt) * 0.01;
        EXPECT_NEAR(seconds, decay, decay * 0.25);
    }
}
