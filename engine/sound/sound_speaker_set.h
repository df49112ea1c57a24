#pragma once
#include "engine/math/matrix44.h"
#include "engine/math/vector.h"

struct SoundSpeakerCurve;
struct SoundSpeakerSet;

// Where a speaker of a set stands for the spatialisation, and how loud it
// sounds towards the listener.
struct SoundSpeakerResult {
    KxVector3 mPosition;
    float mGain = 1.0f;
};

// A level in decibels as a gain; -96 dB or less is silence.
float soundLevelToGain(float decibels);

// Speaker index of the set placed by its coordinate mode. listener takes
// world coordinates into the listener's space; object is the sounding
// object's world matrix; listenerPosition is in world coordinates. Without
// a set, or for an index not below its count: the origin and gain 1.
SoundSpeakerResult evaluateSpeakerSet(const SoundSpeakerSet* set, uint32_t index, const KxMatrix44& listener,
                                      const KxMatrix44& object, const KxVector3& listenerPosition);

// The curve's gain at the cosine of the angle between the speaker's facing
// and the direction to the listener.
float evaluateSpeakerDirectionalCurve(const SoundSpeakerCurve& curve, float cosine);
