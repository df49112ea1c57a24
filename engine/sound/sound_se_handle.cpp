#include "engine/sound/sound_se_handle.h"

#include <cmath>

#include "engine/core/base/random.h"
#include "engine/math/ease_curve.h"
#include "engine/sound/sound_counted_slot.h"
#include "engine/sound/sound_source.h"

namespace {

using Entry = rSoundBank::Entry;

constexpr float kBankVolumeScale = 1.0f / 127.0f;
// Slopes are stored per 4096 and per millisecond.
constexpr float kSlopeScale = (1.0f / 4096.0f) * 0.001f;
constexpr float kFilterGainScale = 24.0f / 32767.0f;
constexpr float kFilterQScale = 1.0f / 25.5f;
constexpr uint32_t kNoWaveModeMask = 0xF;
constexpr uint32_t kNoteShift = 4;
constexpr uint32_t kRepeatShift = 12;
// No-wave mode whose notes sit on the second pitch base.
constexpr uint32_t kNoWaveLowMode = 7;
constexpr float kAttackFloor = 0.001f;

float rateOf(uint32_t lengthMs)
{
    return lengthMs == 0 ? 1.0f : 1.0f / float(lengthMs);
}

// low + u (high - low) with u in [0, 1).
float draw(KxRandom& random, float low, float high)
{
    return low + random.randf() * (high - low);
}

// The factor by which key tracking stretches an envelope's times.
float keyTrackFactor(const Entry& entry, uint32_t selector, int32_t tracking)
{
    const float semitones = float(int32_t(selector) - int32_t(entry.getU8(Entry::ROOT_KEY)));
    return std::exp2(semitones / 12.0f * float(tracking) / 32.0f);
}

} // namespace

void cSoundSeHandle::releaseReferences()
{
    holdCounted(mpResourceRef, static_cast<cResource*>(nullptr));
    holdCounted(mpBank, static_cast<rSoundBank*>(nullptr));
    holdCounted(mpSource, static_cast<rSoundSource*>(nullptr));
}

void cSoundSeHandle::holdResource(cResource* resource)
{
    holdCounted(mpResourceRef, resource);
}

void cSoundSeHandle::holdBank(rSoundBank* bank)
{
    holdCounted(mpBank, bank);
}

void cSoundSeHandle::holdSource(rSoundSource* source)
{
    holdCounted(mpSource, source);
}

void cSoundSeHandle::reset()
{
    releaseReferences();
    clear();
    mIsChanged = true;
    mBankRequestNo = 0;
    mBankEntryNo = 0;
    mKeyWord = 0x0FF0;
    mVolumeEnvelope = VolumeEnvelope{};
    mPitchEnvelope = PitchEnvelope{};
    mReleaseBits = 0;
    mReleaseStartMs = 0;
    mLevelAtRelease = 0.0f;
    mValueAtRelease = 0.0f;
    mIsVolumeEnvelope = false;
    mIsPitchEnvelope = false;
    mIsAttackSet = false;
    mBankLevel = 1.0f;
    mBankPitchCents = 0.0f;
}

const rSoundBank::Entry* cSoundSeHandle::getEntry() const
{
    return mpBank ? mpBank->getEntry(mBankEntryNo) : nullptr;
}

void cSoundSeHandle::setupFromBankEntry(const Entry& entry, const BankSetup& setup, KxRandom& random)
{
    mBankRequestNo = uint16_t(setup.bankRequestNo);
    mBankEntryNo = uint16_t(setup.entryNo);
    const uint32_t noWaveMode = entry.getU8(Entry::NO_WAVE_MODE) & kNoWaveModeMask;
    mKeyWord = (mKeyWord & ~kNoWaveModeMask) | noWaveMode;
    const uint8_t flags = entry.getU8(Entry::FLAGS);
    const bool keyTracking = (flags & Entry::FLAG_NO_KEY_TRACK) == 0;
    const uint32_t rootKey = entry.getU8(Entry::ROOT_KEY);
    auto setNote = [&](uint32_t note) {
        mKeyWord = (mKeyWord & ~(0xFFu << kNoteShift)) | ((note & 0xFF) << kNoteShift);
    };

    // Pitch: a tone without a wave sits on its note; a wave follows the key.
    if (noWaveMode != 0) {
        const uint32_t note = keyTracking ? setup.selector : rootKey;
        setNote(note);
        if (noWaveMode == kNoWaveLowMode) {
            mBankPitchCents = float(note) * 100.0f - 3300.0f + setup.pitchCentsB;
        } else {
            const float cents = note < 48   ? float(note) * 100.0f - 5700.0f
                                : note < 96 ? float(note % 12) * 100.0f - 900.0f
                                            : float(note) * 100.0f - 9300.0f;
            mBankPitchCents = cents + setup.pitchCentsA;
        }
    } else {
        if (!mpSource || !mpSource->isLoaded()) {
            return;
        }
        if (keyTracking) {
            mBankPitchCents = float(int32_t(setup.selector) - int32_t(rootKey)) * 100.0f;
            setNote(setup.selector);
        }
    }

    // Level across the key range, then the random share.
    float level = float(entry.getU8(Entry::VOLUME)) * kBankVolumeScale;
    float keyPosition = 1.0f;
    const uint32_t low = entry.getU8(Entry::KEY_LOW);
    const uint32_t high = entry.getU8(Entry::KEY_HIGH);
    const float lowVolume = float(entry.getU8(Entry::KEY_VOLUME));
    const float highVolume = float(entry.getU8(Entry::KEY_VOLUME + 1));
    if (low < high) {
        keyPosition = (float(setup.key) - float(low)) / float(high - low);
        const KxEaseCurve ease{entry.getF32(Entry::VOLUME_CURVE), entry.getF32(Entry::VOLUME_CURVE + 4)};
        level *= (ease.evaluate(keyPosition) * (highVolume - lowVolume) + lowVolume) * kBankVolumeScale;
    } else {
        level *= highVolume * kBankVolumeScale;
    }
    if (flags & Entry::FLAG_RANDOM_VOLUME) {
        level *=
            draw(random, entry.getU8(Entry::RANDOM_VOLUME), entry.getU8(Entry::RANDOM_VOLUME + 1)) * kBankVolumeScale;
    }

    mBankPitchCents += float(entry.getS16(Entry::PITCH));
    if (flags & Entry::FLAG_RANDOM_PITCH) {
        mBankPitchCents += draw(random, entry.getS16(Entry::RANDOM_PITCH), entry.getS16(Entry::RANDOM_PITCH + 2));
    }
    if (setup.bank) {
        const rSoundBank::Request* request = setup.bank->findRequest(setup.bankRequestNo);
        const rSoundBank::GroupParam* group = request ? setup.bank->findGroupParam(request->getGroupKey()) : nullptr;
        if (group) {
            level *= group->mGain;
            mBankPitchCents += float(group->mPitch);
        }
    }
    mBankLevel = level;
    mBaseLevel = level;
    mBasePitchCents = mBankPitchCents;

    mPanOffset = entry.getS8(Entry::PAN);
    if (flags & Entry::FLAG_RANDOM_PAN) {
        mPanOffset = int32_t(draw(random, entry.getS8(Entry::RANDOM_PAN), entry.getS8(Entry::RANDOM_PAN + 1)));
    }
    mKeyWord = (mKeyWord & ~(0xFFFu << kRepeatShift)) | (entry.getRepeatWindow() << kRepeatShift);

    const uint8_t flags2 = entry.getU8(Entry::FLAGS2);
    if ((flags2 & Entry::FLAG2_FILTER) && mOutputBus < 0) {
        const float tracking = float(entry.getS8(Entry::FILTER_KEY_TRACK)) * (keyPosition - 1.0f) * 100.0f;
        const float spread = (flags2 & Entry::FLAG2_RANDOM_FILTER)
                                 ? (2.0f * random.randf() - 1.0f) * float(entry.getU16(Entry::FILTER_RANDOM))
                                 : 0.0f;
        mFilter.on = 1;
        mFilter.type = entry.getU8(Entry::FILTER_TYPE);
        mFilterBaseFrequency =
            float(entry.getU16(Entry::FILTER_FREQUENCY)) * std::exp2((tracking + spread + mBankPitchCents) / 1200.0f);
        mFilter.frequency = mFilterBaseFrequency;
        mFilter.gain = float(entry.getS16(Entry::FILTER_SECOND)) * kFilterGainScale;
        mFilter.q = float(entry.getU8(Entry::FILTER_THIRD)) * kFilterQScale;
    }
    setupEnvelopes(entry, setup.selector);
}

void cSoundSeHandle::setupEnvelopes(const Entry& entry, uint32_t selector)
{
    const uint8_t flags = entry.getU8(Entry::FLAGS);
    const bool keyTracking = (flags & Entry::FLAG_NO_KEY_TRACK) == 0;
    if (flags & Entry::FLAG_VOLUME_ENVELOPE) {
        VolumeEnvelope& v = mVolumeEnvelope;
        if (!mIsAttackSet) {
            v.attackMs = entry.getU16(Entry::VOLUME_ENVELOPE);
        }
        v.decayMs = entry.getU16(Entry::VOLUME_ENVELOPE + 2);
        v.releaseMs = entry.getU16(Entry::VOLUME_ENVELOPE + 6);
        v.sustain = float(entry.getU8(Entry::SUSTAIN)) * kBankVolumeScale;
        v.slope = float(entry.getS16(Entry::VOLUME_ENVELOPE + 4)) * kSlopeScale;
        v.level = v.attackMs != 0 ? 0.0f : 1.0f;
        const int32_t tracking = entry.getS8(Entry::VOLUME_KEY_TRACK);
        if (keyTracking && tracking != 0) {
            const float f = keyTrackFactor(entry, selector, tracking);
            v.slope *= f;
            v.attackMs = uint32_t(float(v.attackMs) / f);
            v.decayMs = uint32_t(float(v.decayMs) / f);
        }
        v.attackRate = rateOf(v.attackMs);
        v.decayRate = rateOf(v.decayMs);
        v.releaseRate = rateOf(v.releaseMs);
        mIsVolumeEnvelope = true;
    }
    if (flags & Entry::FLAG_PITCH_ENVELOPE) {
        PitchEnvelope& p = mPitchEnvelope;
        p.lengthMs[0] = entry.getU16(Entry::PITCH_ENVELOPE);
        p.lengthMs[1] = entry.getU16(Entry::PITCH_ENVELOPE + 2);
        p.lengthMs[2] = entry.getU16(Entry::PITCH_ENVELOPE + 6);
        const float scale = float(entry.getS8(Entry::PITCH_SCALE)) * 100.0f;
        for (uint32_t i = 0; i < 4; ++i) {
            p.offset[i] = float(entry.getS8(Entry::PITCH_OFFSETS + i)) * scale / 127.0f;
        }
        p.value = p.offset[0];
        p.slope = float(entry.getS16(Entry::PITCH_ENVELOPE + 4)) * scale * kSlopeScale;
        const int32_t tracking = entry.getS8(Entry::PITCH_KEY_TRACK);
        if (keyTracking && tracking != 0) {
            const float f = keyTrackFactor(entry, selector, tracking);
            p.slope *= f;
            p.lengthMs[0] = uint32_t(float(p.lengthMs[0]) / f);
            p.lengthMs[1] = uint32_t(float(p.lengthMs[1]) / f);
        }
        for (uint32_t i = 0; i < 3; ++i) {
            p.rate[i] = rateOf(p.lengthMs[i]);
        }
        mIsPitchEnvelope = true;
    }
}

void cSoundSeHandle::setAttackLength(uint32_t ms)
{
    mVolumeEnvelope.attackMs = ms;
    mVolumeEnvelope.attackRate = rateOf(ms);
    mVolumeEnvelope.level = 0.0f;
    mIsAttackSet = true;
}

void cSoundSeHandle::setReleaseLength(uint32_t ms)
{
    mVolumeEnvelope.releaseMs = ms;
    mVolumeEnvelope.releaseRate = rateOf(ms);
}

bool cSoundSeHandle::updateEnvelopes(uint32_t nowMs)
{
    if ((mReleaseBits & RELEASE_REQUESTED) && !(mReleaseBits & RELEASE_RUNNING)) {
        mReleaseBits |= RELEASE_RUNNING;
        mReleaseStartMs = nowMs;
        mLevelAtRelease = mVolumeEnvelope.level;
        mValueAtRelease = mPitchEnvelope.value;
    }
    const bool releasing = (mReleaseBits & RELEASE_RUNNING) != 0;
    const float sinceRelease = float(int32_t(nowMs - mReleaseStartMs));
    const float t = std::max(0.0f, float(int32_t(nowMs - mStartTimeMs - mStartDelayMs)));
    if (mIsVolumeEnvelope) {
        VolumeEnvelope& v = mVolumeEnvelope;
        const float attack = float(v.attackMs);
        const float decay = float(v.decayMs);
        if (releasing) {
            v.level = (1.0f - sinceRelease * v.releaseRate) * mLevelAtRelease;
        } else if (t < attack) {
            v.level = v.attackRate * t;
            if (v.level == 0.0f) {
                v.level = kAttackFloor;
            }
        } else if (t - attack < decay) {
            v.level = 1.0f + (t - attack) * v.decayRate * (v.sustain - 1.0f);
        } else {
            v.level = v.sustain - (t - attack - decay) * v.slope;
        }
        if (v.level <= 0.0f) {
            v.level = 0.0f;
            return false;
        }
    }
    if (mIsPitchEnvelope) {
        PitchEnvelope& p = mPitchEnvelope;
        const float t1 = float(p.lengthMs[0]);
        const float t2 = float(p.lengthMs[1]);
        if (releasing) {
            p.value = mValueAtRelease + sinceRelease * p.rate[2] * (p.offset[3] - mValueAtRelease);
        } else if (t < t1) {
            p.value = p.offset[0] + t * p.rate[0] * (p.offset[1] - p.offset[0]);
        } else if (t - t1 < t2) {
            p.value = p.offset[1] + (t - t1) * p.rate[1] * (p.offset[2] - p.offset[1]);
        } else {
            p.value = p.offset[2] + (t - t1 - t2) * p.slope;
        }
    }
    return true;
}
