#pragma once
#include <cstdint>

#include "engine/sound/sound_biquad.h"

// The four-band equaliser the audio back end runs in its EQ, zone and reverb
// submixes: a low band (peaking, low shelf or high-pass), two peaking middle
// bands and a high band (peaking, high shelf or low-pass), in place on
// interleaved f32 frames at 48000 Hz. The back end owns it and changes its
// parameters under its own effect lock; this class has no lock.
class cSoundMultiBandEQ {
public:
    static constexpr uint32_t kBandNum = 4;
    static constexpr uint32_t kMaxChannels = 8;

    enum Band : uint32_t { Low = 0, MidLow = 1, MidHigh = 2, High = 3 };
    enum BandType : uint32_t { Peaking = 0, LowShelf = 1, HighPass = 2, HighShelf = 3, LowPass = 4 };

    cSoundMultiBandEQ();

    // Not bypassed, enabled and at least one band on.
    bool isActive() const;
    void setChannelCount(uint32_t channels);

    void setBypass(bool bypass);
    void setEnable(bool enable);
    // Turns a band on or off; turning it on computes its coefficients, off
    // restores the pass-through set. Clears the history when the filtering
    // routine or the band set changes (see the .cpp).
    void setBandEnable(uint32_t band, bool on);
    void setBandType(uint32_t band, uint32_t type);
    void setBandFreq(uint32_t band, float hz);
    void setBandGain(uint32_t band, float db);
    void setBandQ(uint32_t band, float q);

    void setLowBand(bool on, uint32_t type, float hz, float db, float q);
    void setHighBand(bool on, uint32_t type, float hz, float db, float q);
    void setMidLowBand(bool on, float hz, float db, float q);
    void setMidHighBand(bool on, float hz, float db, float q);

    // The four bands in series (bands that are off pass through).
    void processAll(float* frames, uint32_t frameCount);
    // Only the given band.
    void processBand(float* frames, uint32_t frameCount, uint32_t band);
    // What the back end's effect does with one buffer: nothing when
    // inactive, the history cleared for a silent buffer, else the single
    // band routine when exactly one band is on and the full chain otherwise.
    void process(float* frames, uint32_t frameCount, bool valid);

    const SoundBiquad& getCoefficients(uint32_t band) const { return mCoef[band]; }
    uint32_t getBandMask() const { return mBandMask; }
    bool getBypass() const { return mBypass; }
    bool getEnable() const { return mEnable; }
    float getBandFreq(uint32_t band) const { return mFreq[band]; }
    float getBandGain(uint32_t band) const { return mGain[band]; }
    float getBandQ(uint32_t band) const { return mQ[band]; }

private:
    void setBand(uint32_t band, bool on, float hz, float db, float q);
    void computeBand(uint32_t band);
    void clearHistory();
    bool singleBand() const { return mBandMask != 0 && (mBandMask & (mBandMask - 1)) == 0; }

    SoundBiquad mCoef[kBandNum];
    SoundBiquadHistory mHistory[kMaxChannels][kBandNum];
    float mFreq[kBandNum] = {100.0f, 400.0f, 1000.0f, 4000.0f};
    float mGain[kBandNum] = {};
    float mQ[kBandNum] = {0.70710677f, 0.70710677f, 0.70710677f, 0.70710677f};
    uint32_t mChannels = 2;
    bool mBypass = false;
    bool mEnable = false;
    uint32_t mBandMask = 0;
    uint32_t mLowType = Peaking;
    uint32_t mHighType = Peaking;
};
