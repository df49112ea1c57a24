#pragma once
#include <cstdint>

#include "engine/sound/sound_bank.h"
#include "engine/sound/sound_handle.h"

class KxRandom;

// A playing sound effect: the common handle plus the bank entry it plays,
// that entry's level and pitch and the two envelopes that shape them over
// time. Owned by sSound's SE table (handle i drives SE voice i); the
// update thread drives it under the sound system's update lock.
class cSoundSeHandle : public cSoundHandle {
public:
    enum ReleaseBit : uint32_t { RELEASE_REQUESTED = 1u << 0, RELEASE_RUNNING = 1u << 1 };

    // What the start hands the set-up besides the entry.
    struct BankSetup {
        rSoundBank* bank = nullptr;
        uint32_t bankRequestNo = 0;
        uint32_t entryNo = 0;
        uint32_t key = 0;
        uint32_t selector = 0;
        float pitchCentsA = 0.0f;
        float pitchCentsB = 0.0f;
    };

    // Levels over time: attack to 1, decay to the sustain level, then a
    // slope; a release falls to 0 from the level it began at.
    struct VolumeEnvelope {
        float level = 1.0f;
        uint32_t attackMs = 0;
        uint32_t decayMs = 0;
        uint32_t releaseMs = 0;
        float attackRate = 1.0f;
        float decayRate = 1.0f;
        float releaseRate = 1.0f;
        float sustain = 1.0f;
        float slope = 0.0f;
    };
    // A pitch offset in cents through three points, then a slope; a release
    // moves towards the fourth point.
    struct PitchEnvelope {
        float value = 0.0f;
        uint32_t lengthMs[3] = {};
        float rate[3] = {1.0f, 1.0f, 1.0f};
        float offset[4] = {};
        float slope = 0.0f;
    };

    cSoundSeHandle() = default;
    ~cSoundSeHandle() { releaseReferences(); }
    cSoundSeHandle(const cSoundSeHandle&) = delete;
    cSoundSeHandle& operator=(const cSoundSeHandle&) = delete;

    // Every field to its default, the references dropped; the table index
    // stays.
    void reset();
    // Drops the request, bank and source references.
    void releaseReferences();
    // Takes counted references; a null pointer clears the slot.
    void holdResource(cResource* resource);
    void holdBank(rSoundBank* bank);
    void holdSource(rSoundSource* source);

    // Level, pitch, pan offset, repeat window, filter and envelopes from the
    // bank entry, the random ranges drawn from `random`. A wave entry whose
    // source is missing or not loaded keeps the defaults past the pitch.
    void setupFromBankEntry(const rSoundBank::Entry& entry, const BankSetup& setup, KxRandom& random);

    // Runs the envelopes at the sound clock `nowMs`: the volume envelope
    // first; false when its level reached 0 (the sound has ended).
    bool updateEnvelopes(uint32_t nowMs);
    // Asks the envelope's release to begin at the next update.
    void requestRelease() { mReleaseBits |= RELEASE_REQUESTED; }
    // Parameter code 1: the attack restarts from level 0 over `ms`; the
    // bank set-up keeps it.
    void setAttackLength(uint32_t ms);
    // A fade-out's length in place of the release's.
    void setReleaseLength(uint32_t ms);
    bool isReleasing() const { return mReleaseBits != 0; }
    bool hasVolumeEnvelope() const { return mIsVolumeEnvelope; }
    bool hasPitchEnvelope() const { return mIsPitchEnvelope; }

    // The bank entry the handle plays, null without a bank.
    const rSoundBank::Entry* getEntry() const;
    uint32_t getRepeatWindowMs() const { return (mKeyWord >> 12) & 0xFFF; }
    uint32_t getNote() const { return (mKeyWord >> 4) & 0xFF; }
    uint32_t getNoWaveMode() const { return mKeyWord & 0xF; }

    rSoundBank* mpBank = nullptr;
    uint16_t mBankRequestNo = 0;
    uint16_t mBankEntryNo = 0;
    uint32_t mKeyWord = 0x0FF0;
    VolumeEnvelope mVolumeEnvelope;
    PitchEnvelope mPitchEnvelope;
    uint32_t mReleaseBits = 0;
    uint32_t mReleaseStartMs = 0;
    float mLevelAtRelease = 0.0f;
    float mValueAtRelease = 0.0f;
    bool mIsVolumeEnvelope = false;
    bool mIsPitchEnvelope = false;
    bool mIsAttackSet = false;
    float mBankLevel = 1.0f;
    float mBankPitchCents = 0.0f;
    cResource* mpResourceRef = nullptr;

private:
    void setupEnvelopes(const rSoundBank::Entry& entry, uint32_t selector);
};
