#include "game/utility/two_track_blend.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "game/utility/qo_math.h"

namespace {

constexpr uint32_t kStateBit[cTwoTrackBlend::kTrackCount] = {cTwoTrackBlend::FIRST_SET, cTwoTrackBlend::SECOND_SET};

float wrapEnd(float start, float end)
{
    if (!std::isfinite(start) || !std::isfinite(end))
        return end;
    return start + qoMath::adjustAngle(end - start);
}

} // namespace

void cTwoTrackBlend::setTrack(uint32_t track, const KxVector3& start, const KxVector3& end, float duration, Ease ease,
                              bool wrapAngles)
{
    if (track >= kTrackCount)
        return;
    Track& t = mTrack[track];
    t.mStart = start;
    t.mEnd = end;
    if (wrapAngles)
        t.mEnd = {wrapEnd(start.x, end.x), wrapEnd(start.y, end.y), wrapEnd(start.z, end.z)};
    t.mElapsed = 0.0f;
    t.mDuration = duration;
    t.mpEase = ease;
    mLast[track] = start;
    mState |= kStateBit[track];
}

bool cTwoTrackBlend::isSet(uint32_t track) const
{
    return track < kTrackCount && (mState & kStateBit[track]) != 0;
}

bool cTwoTrackBlend::hasTimeLeft(uint32_t track) const
{
    return isSet(track) && mTrack[track].mElapsed < mTrack[track].mDuration;
}

void cTwoTrackBlend::advance(float dt)
{
    for (uint32_t i = 0; i < kTrackCount; ++i) {
        if (!hasTimeLeft(i))
            continue;
        mLast[i] = sample(i);
        Track& t = mTrack[i];
        t.mElapsed = std::min(t.mElapsed + dt, t.mDuration);
    }
}

KxVector3 cTwoTrackBlend::sample(uint32_t track) const
{
    if (!isSet(track))
        return KxVector3::ZERO;
    const Track& t = mTrack[track];
    float u = 1.0f;
    if (t.mDuration > FLT_EPSILON)
        u = std::clamp(t.mElapsed / t.mDuration, 0.0f, 1.0f);
    const float e = t.mpEase ? t.mpEase(u) : u;
    return t.mStart + (t.mEnd - t.mStart) * e;
}

KxVector3 cTwoTrackBlend::sampleRelative(uint32_t track) const
{
    if (!isSet(track))
        return KxVector3::ZERO;
    return sample(track) - mLast[track];
}

bool cTwoTrackBlend::isRunning() const
{
    return hasTimeLeft(0) || hasTimeLeft(1);
}
