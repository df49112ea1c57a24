#pragma once
#include <cstdint>

#include "engine/math/vector.h"

// The two-track blend player actions move a character by: each track runs
// from a start to an end vector over a duration through an ease function;
// each frame the action samples it and moves by the share since the last
// sample.
class cTwoTrackBlend {
public:
    using Ease = float (*)(float t);
    enum State : uint32_t { IDLE = 0, FIRST_SET = 1, SECOND_SET = 256 };
    static constexpr uint32_t kTrackCount = 2;

    // Track 0 or 1; a null ease is linear. With wrapAngles every component
    // whose start and end are finite takes the short way round.
    void setTrack(uint32_t track, const KxVector3& start, const KxVector3& end, float duration, Ease ease = nullptr,
                  bool wrapAngles = false);
    // Samples each track with time left into its last value, then adds dt
    // to its elapsed time, up to its duration.
    void advance(float dt);
    // The track's value now; the zero vector for a track not set.
    KxVector3 sample(uint32_t track) const;
    // The value now minus the last sampled one.
    KxVector3 sampleRelative(uint32_t track) const;
    // Either track has time left.
    bool isRunning() const;
    uint32_t getState() const { return mState; }

private:
    struct Track {
        KxVector3 mStart;
        KxVector3 mEnd;
        float mElapsed = 0.0f;
        float mDuration = 0.0f;
        Ease mpEase = nullptr;
    };

    bool isSet(uint32_t track) const;
    bool hasTimeLeft(uint32_t track) const;

    Track mTrack[kTrackCount];
    KxVector3 mLast[kTrackCount];
    uint32_t mState = IDLE;
};
