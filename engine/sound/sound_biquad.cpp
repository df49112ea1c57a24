#include "engine/sound/sound_biquad.h"

#include <cmath>

namespace {

constexpr float kSlopeAlpha = 0.70710677f;

} // namespace

SoundBiquad SoundBiquad::peaking(float w, float gainDb, float q)
{
    const float a = std::pow(10.0f, gainDb / 40.0f);
    const float c = std::cos(w);
    const float alpha = std::sin(w) / (2.0f * q);
    const float a0 = 1.0f + alpha / a;
    return {(1.0f + alpha * a) / a0, -2.0f * c / a0, (1.0f - alpha * a) / a0, 2.0f * c / a0, -(1.0f - alpha / a) / a0};
}

SoundBiquad SoundBiquad::lowShelf(float w, float gainDb)
{
    const float a = std::pow(10.0f, gainDb / 40.0f);
    const float c = std::cos(w);
    const float beta = 2.0f * std::sqrt(a) * std::sin(w) * kSlopeAlpha;
    const float a0 = (a + 1.0f) + (a - 1.0f) * c + beta;
    return {a * ((a + 1.0f) - (a - 1.0f) * c + beta) / a0, 2.0f * a * ((a - 1.0f) - (a + 1.0f) * c) / a0,
            a * ((a + 1.0f) - (a - 1.0f) * c - beta) / a0, 2.0f * ((a - 1.0f) + (a + 1.0f) * c) / a0,
            -((a + 1.0f) + (a - 1.0f) * c - beta) / a0};
}

SoundBiquad SoundBiquad::highShelf(float w, float gainDb)
{
    const float a = std::pow(10.0f, gainDb / 40.0f);
    const float c = std::cos(w);
    const float beta = 2.0f * std::sqrt(a) * std::sin(w) * kSlopeAlpha;
    const float a0 = (a + 1.0f) - (a - 1.0f) * c + beta;
    return {a * ((a + 1.0f) + (a - 1.0f) * c + beta) / a0, -2.0f * a * ((a - 1.0f) + (a + 1.0f) * c) / a0,
            a * ((a + 1.0f) + (a - 1.0f) * c - beta) / a0, -2.0f * ((a - 1.0f) - (a + 1.0f) * c) / a0,
            -((a + 1.0f) - (a - 1.0f) * c - beta) / a0};
}

SoundBiquad SoundBiquad::highPass(float w)
{
    const float c = std::cos(w);
    const float alpha = std::sin(w) * kSlopeAlpha;
    const float a0 = 1.0f + alpha;
    return {(1.0f + c) / 2.0f / a0, -(1.0f + c) / a0, (1.0f + c) / 2.0f / a0, 2.0f * c / a0, -(1.0f - alpha) / a0};
}

SoundBiquad SoundBiquad::lowPass(float w)
{
    const float c = std::cos(w);
    const float alpha = std::sin(w) * kSlopeAlpha;
    const float a0 = 1.0f + alpha;
    return {(1.0f - c) / 2.0f / a0, (1.0f - c) / a0, (1.0f - c) / 2.0f / a0, 2.0f * c / a0, -(1.0f - alpha) / a0};
}
