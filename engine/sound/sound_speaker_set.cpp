#include "engine/sound/sound_speaker_set.h"

#include <cfloat>
#include <cmath>
#include <numbers>

#include "engine/sound/sound_curve_walk.h"
#include "engine/sound/sound_speaker_tables.h"

namespace {

constexpr float kSilenceLevel = -96.0f;

// Row i of the orientation built from angles about x, y and z.
KxVector3 orientationRow(const KxVector3& angle, int row)
{
    const float sx = std::sin(angle.x), cx = std::cos(angle.x);
    const float sy = std::sin(angle.y), cy = std::cos(angle.y);
    const float sz = std::sin(angle.z), cz = std::cos(angle.z);
    switch (row) {
        case 0:
            return {cz * cy, sz * cy, -sy};
        case 1:
            return {cz * sy * sx - sz * cx, sz * sy * sx + cz * cx, cy * sx};
        default:
            return {cz * sy * cx + sz * sx, sz * sy * cx - cz * sx, cy * cx};
    }
}

// v · the upper 3x3 of m (a direction).
KxVector3 rotate(const KxVector3& v, const KxMatrix44& m)
{
    const KxVector4 r = m.transform({v.x, v.y, v.z, 0.0f});
    return {r.x, r.y, r.z};
}

// v · the turn by phi about the vertical axis.
KxVector3 turn(const KxVector3& v, float phi)
{
    const float s = std::sin(phi), c = std::cos(phi);
    return {v.x * c + v.z * s, v.y, -v.x * s + v.z * c};
}

} // namespace

float soundLevelToGain(float decibels)
{
    return decibels <= kSilenceLevel ? 0.0f : std::pow(10.0f, decibels * 0.05f);
}

SoundSpeakerResult evaluateSpeakerSet(const SoundSpeakerSet* set, uint32_t index, const KxMatrix44& listener,
                                      const KxMatrix44& object, const KxVector3& listenerPosition)
{
    SoundSpeakerResult result;
    const SoundSpeaker* speaker = set ? set->getSpeaker(index) : nullptr;
    if (!speaker)
        return result;
    const KxVector3& position = speaker->mPosition;
    const KxVector3 forward = orientationRow(speaker->mAngle, 2);

    KxVector3 place;
    KxVector3 facing;
    switch (set->mCoordinate) {
        case 0:
            place = position;
            facing = {std::sin(speaker->mAngle.y), 0.0f, std::cos(speaker->mAngle.y)};
            result.mPosition = {-position.x, position.y, -position.z};
            break;
        case 1:
            place = listener.transformPoint(position);
            facing = rotate(forward, listener);
            result.mPosition = position;
            break;
        case 2: {
            const KxMatrix44 toListener = object * listener;
            place = toListener.transformPoint(position);
            facing = rotate(forward, toListener);
            result.mPosition = object.transformPoint(position);
            break;
        }
        default: {
            const KxVector3 origin(object.m[3][0], object.m[3][1], object.m[3][2]);
            const float phi = std::atan2(listenerPosition.x - origin.x, listenerPosition.z - origin.z);
            place = (origin - listenerPosition) + turn(position, phi);
            facing = turn(forward, phi);
            result.mPosition = place;
            break;
        }
    }
    const float lengthSquared = place.dot(place);
    if (speaker->mpCurve && lengthSquared >= FLT_EPSILON) {
        const KxVector3 toward = place * (1.0f / std::sqrt(lengthSquared));
        result.mGain = evaluateSpeakerDirectionalCurve(*speaker->mpCurve, facing.dot(-toward));
    }
    return result;
}

float evaluateSpeakerDirectionalCurve(const SoundSpeakerCurve& curve, float cosine)
{
    const float zeroGain = soundLevelToGain(curve.mZeroLevel);
    const float piGain = soundLevelToGain(curve.mPiLevel);
    if (cosine >= 1.0f)
        return zeroGain;
    if (cosine <= -1.0f)
        return piGain;
    const float angle = std::acos(cosine) / std::numbers::pi_v<float>;
    if (angle <= 0.0f)
        return zeroGain;
    if (angle >= 1.0f)
        return piGain;
    const auto points = curve.points();
    return walkSoundCurve(
        angle, zeroGain, static_cast<uint32_t>(points.size()),
        [&](uint32_t i) { return std::pair(points[i].mAngle, soundLevelToGain(points[i].mLevel)); }, piGain);
}
