#include "engine/sound/sound_multi_band_eq.h"

#include <algorithm>

namespace {

constexpr float kMaxFreq = 23900.0f;

float omega(float hz)
{
    return std::min(hz, kMaxFreq) * 6.2831855f * 2.0833333e-5f;
}

} // namespace

cSoundMultiBandEQ::cSoundMultiBandEQ() = default;

bool cSoundMultiBandEQ::isActive() const
{
    return !mBypass && mEnable && mBandMask != 0;
}

void cSoundMultiBandEQ::setChannelCount(uint32_t channels)
{
    mChannels = std::min(channels, kMaxChannels);
}

void cSoundMultiBandEQ::setBypass(bool bypass)
{
    mBypass = bypass;
    if (!bypass) {
        clearHistory();
    }
}

void cSoundMultiBandEQ::setEnable(bool enable)
{
    mEnable = enable;
    if (!(enable && mBandMask != 0)) {
        clearHistory();
    }
}

void cSoundMultiBandEQ::setBandEnable(uint32_t band, bool on)
{
    if (band >= kBandNum) {
        return;
    }
    const uint32_t bit = 1u << band;
    const bool wasSingle = singleBand();
    bool clear = false;
    if (on && (mBandMask & bit) == 0) {
        mBandMask |= bit;
        computeBand(band);
        clear = true;
    } else if (!on && (mBandMask & bit) != 0) {
        mBandMask &= ~bit;
        mCoef[band] = SoundBiquad{};
    }
    // The single-band and four-band routines lay the history out
    // differently, so a change of routine must not reuse it.
    if (!mEnable || mBandMask == 0 || wasSingle != singleBand()) {
        clear = true;
    }
    if (clear) {
        clearHistory();
    }
}

void cSoundMultiBandEQ::setBandType(uint32_t band, uint32_t type)
{
    if (band == Low) {
        mLowType = type;
    } else if (band == High) {
        mHighType = type;
    } else {
        return;
    }
    computeBand(band);
}

void cSoundMultiBandEQ::setBandFreq(uint32_t band, float hz)
{
    if (band < kBandNum) {
        mFreq[band] = hz;
        computeBand(band);
    }
}

void cSoundMultiBandEQ::setBandGain(uint32_t band, float db)
{
    if (band < kBandNum) {
        mGain[band] = db;
        computeBand(band);
    }
}

void cSoundMultiBandEQ::setBandQ(uint32_t band, float q)
{
    if (band < kBandNum) {
        mQ[band] = q;
        computeBand(band);
    }
}

void cSoundMultiBandEQ::setBand(uint32_t band, bool on, float hz, float db, float q)
{
    setBandEnable(band, on);
    mFreq[band] = hz;
    mGain[band] = db;
    mQ[band] = q;
    computeBand(band);
}

void cSoundMultiBandEQ::setLowBand(bool on, uint32_t type, float hz, float db, float q)
{
    mLowType = type;
    setBand(Low, on, hz, db, q);
}

void cSoundMultiBandEQ::setHighBand(bool on, uint32_t type, float hz, float db, float q)
{
    mHighType = type;
    setBand(High, on, hz, db, q);
}

void cSoundMultiBandEQ::setMidLowBand(bool on, float hz, float db, float q)
{
    setBand(MidLow, on, hz, db, q);
}

void cSoundMultiBandEQ::setMidHighBand(bool on, float hz, float db, float q)
{
    setBand(MidHigh, on, hz, db, q);
}

void cSoundMultiBandEQ::computeBand(uint32_t band)
{
    if ((mBandMask & (1u << band)) == 0) {
        return;
    }
    const float w = omega(mFreq[band]);
    const uint32_t type = band == Low ? mLowType : band == High ? mHighType : uint32_t(Peaking);
    if (type == Peaking) {
        mCoef[band] = SoundBiquad::peaking(w, mGain[band], mQ[band]);
    } else if (band == Low && type == LowShelf) {
        mCoef[band] = SoundBiquad::lowShelf(w, mGain[band]);
    } else if (band == Low && type == HighPass) {
        mCoef[band] = SoundBiquad::highPass(w);
    } else if (band == High && type == HighShelf) {
        mCoef[band] = SoundBiquad::highShelf(w, mGain[band]);
    } else if (band == High && type == LowPass) {
        mCoef[band] = SoundBiquad::lowPass(w);
    }
}

void cSoundMultiBandEQ::clearHistory()
{
    for (auto& channel : mHistory) {
        for (auto& h : channel) {
            h = SoundBiquadHistory{};
        }
    }
}

void cSoundMultiBandEQ::processBand(float* frames, uint32_t frameCount, uint32_t band)
{
    if (band >= kBandNum) {
        return;
    }
    const SoundBiquad& c = mCoef[band];
    for (uint32_t f = 0; f < frameCount; ++f) {
        for (uint32_t ch = 0; ch < mChannels; ++ch) {
            float& s = frames[f * mChannels + ch];
            s = mHistory[ch][band].step(c, s);
        }
    }
}

void cSoundMultiBandEQ::processAll(float* frames, uint32_t frameCount)
{
    for (uint32_t f = 0; f < frameCount; ++f) {
        for (uint32_t ch = 0; ch < mChannels; ++ch) {
            float& s = frames[f * mChannels + ch];
            float v = s;
            for (uint32_t b = 0; b < kBandNum; ++b) {
                v = mHistory[ch][b].step(mCoef[b], v);
            }
            s = v;
        }
    }
}

void cSoundMultiBandEQ::process(float* frames, uint32_t frameCount, bool valid)
{
    if (!isActive()) {
        return;
    }
    if (!valid) {
        clearHistory();
        return;
    }
    if (singleBand()) {
        uint32_t band = 0;
        while ((mBandMask & (1u << band)) == 0) {
            ++band;
        }
        processBand(frames, frameCount, band);
    } else {
        processAll(frames, frameCount);
    }
}
