#pragma once

#include <cstdint>

// Value of the "oscillator" property: a periodic signal around a default
// value that objects use to animate a number, advanced by frame time (frames
// at the nominal 60 per second). A plain value held inside its owner.
// The enable flag, envelope mode, envelope time and envelope timer are stored
// and copied with the value but read by nothing here.
class KxOscillator {
public:
    enum Waveform : int32_t {
        SAWTOOTH = 0, // falling
        SQUARE = 1,
        TRIANGLE = 2,
        SINE = 3,
        RANDOM = 4,
    };

    // A sine of amplitude 1 and frequency 1 around 0.
    KxOscillator();

    // Stores the signal's parameters and resets time and offset; a waveform
    // different from the stored one is taken over and restarts the signal.
    void set(int32_t waveform, float defaultValue, float amplitude, float frequency);
    // In trigger mode the signal runs one cycle per trigger instead of freely.
    // Switching it on restarts and leaves the cycle done (waiting for a trigger).
    void setTriggerMode(bool on);

    // Advances by dt frames and updates offset and value.
    void step(float dt);

    int32_t mWaveform;
    float mDefaultValue;
    float mValue; // default value plus offset
    float mAmplitude;
    float mOffset;
    float mFramesPerSecond;
    float mFrequency; // cycles per second
    float mTime;      // frames since the current cycle began
    uint8_t mEnable;
    uint8_t mEnvMode;
    uint8_t mTriggerMode;
    uint8_t mCycleDone; // a cycle ended in trigger mode
    float mEnvTime;
    float mEnvTimer;

private:
    void resetFlags();
    // Value back to the default, time at the end of a period so that the next
    // step begins a cycle, and one step of no time.
    void restart();
    float randomOffset() const;
};
