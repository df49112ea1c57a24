#pragma once
#include <cstdint>

// The fourteen I3DL2 values of a reverb preset in table order: levels in
// hundredths of a decibel, times in seconds.
struct SoundI3DL2Parameters {
    static constexpr uint32_t kValueNum = 14;

    int32_t room = -10000;
    int32_t roomHF = 0;
    float decayTime = 1.0f;
    float decayHFRatio = 0.5f;
    int32_t reflections = -10000;
    float reflectionsDelay = 0.02f;
    int32_t reverb = -10000;
    float reverbDelay = 0.04f;
    float diffusion = 100.0f;
    float density = 100.0f;
    float hfReference = 5000.0f;
    float earlyReflectionScaler = 100.0f;
    float lfReference = 20000.0f;
    float roomLF = -400.0f;

    // Value i in table order; the integer ones as floats.
    float get(uint32_t i) const;
    // Sets value i; integer ones are truncated.
    void set(uint32_t i, float value);
};

// An equaliser preset's fifteen values: the band mask (bit 0 lowest band
// ... bit 3 highest; non-zero = equaliser on), the two shelf types, then
// frequency, gain and Q of the four bands from the lowest.
struct SoundEqValues {
    static constexpr uint32_t kBandValueNum = 12;

    uint32_t enable = 0;
    uint32_t lowType = 0;
    uint32_t highType = 0;
    float band[kBandValueNum] = {100.0f,  0.0f, 0.707107f, 400.0f,  0.0f, 0.707107f,
                                 1000.0f, 0.0f, 0.707107f, 4000.0f, 0.0f, 0.707107f};
};

// What the preset fades hand to the back end: kind Eq sets equaliser
// `index` (0-8) from `eq`, kind Reverb sets reverb slot `index` (0-3) from
// `reverb` and the linear `outputLevel`.
struct SoundEffectBlock {
    enum Kind : int32_t { Reverb = 0, Eq = 1 };

    int32_t kind = Eq;
    int32_t index = 0;
    SoundEqValues eq;
    float outputLevel = 1.0f;
    SoundI3DL2Parameters reverb;
};
