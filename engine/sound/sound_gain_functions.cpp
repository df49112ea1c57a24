#include "engine/sound/sound_gain_functions.h"

#include <cmath>

namespace {

constexpr float kDiffuse2[2] = {0.5f, 0.5f};
constexpr float kDiffuse6[6] = {1.0f / 6, 1.0f / 6, 1.0f / 6, 0.0f, 0.25f, 0.25f};
constexpr float kDiffuse8[8] = {1.0f / 9, 1.0f / 9, 1.0f / 9, 0.0f, 1.0f / 6, 1.0f / 6, 1.0f / 6, 1.0f / 6};
constexpr uint32_t kSanitisedGainNum = 8;
constexpr float kMaxGain = 2.0f;

// The weight the quieter side keeps: rises slowly near an even split.
float sideWeight(float share)
{
    if (share > 0.25f) {
        const float t = (share - 0.25f) * 4.0f;
        return (t * t + 1.0f) / 4.0f;
    }
    return std::sqrt(4.0f * share) / 4.0f;
}

void sanitise(float& value)
{
    if (value == 0.0f) {
        return;
    }
    if (!std::isfinite(value)) {
        value = 0.0f;
    } else if (value > kMaxGain) {
        value = kMaxGain;
    }
}

} // namespace

bool spreadCentre(uint32_t layout, float* lcr, float keep)
{
    if (!lcr) {
        return false;
    }
    if (layout != 6 && layout != 8) {
        return true;
    }
    const float l = lcr[0];
    const float r = lcr[1];
    const float c = lcr[2];
    const float left = l + c / 2;
    const float right = r + c / 2;
    const float n = left + right == 0.0f ? 1.0f : 1.0f / (left + right);
    const float a = n * left;
    const float b = n * right;
    float wL;
    float wR;
    if (b > a) {
        wL = sideWeight(a);
        wR = 1.0f - wL;
    } else {
        wR = sideWeight(b);
        wL = 1.0f - wR;
    }
    const float rest = c - c * keep;
    lcr[2] = c * keep;
    lcr[0] = l + rest * wL;
    lcr[1] = r + rest * wR;
    return true;
}

bool blendTowardDiffuse(float a, float b, uint32_t n, float* gains)
{
    if (b == 0.0f) {
        return true;
    }
    if (!gains) {
        return false;
    }
    const float* diffuse = n == 2 ? kDiffuse2 : n == 6 ? kDiffuse6 : kDiffuse8;
    const uint32_t count = n == 2 ? 2 : n == 6 ? 6 : 8;
    const float t = a / b;
    for (uint32_t i = 0; i < n && i < count; ++i) {
        gains[i] = diffuse[i] * (1.0f - t) + gains[i] * t;
    }
    return true;
}

bool powerToAmplitude(uint32_t n, float* gains)
{
    if (!gains) {
        return false;
    }
    for (uint32_t i = 0; i < n; ++i) {
        gains[i] = std::sqrt(gains[i]);
    }
    return true;
}

void sanitiseGains(float* gains, float* extra)
{
    for (uint32_t i = 0; i < kSanitisedGainNum; ++i) {
        sanitise(gains[i]);
    }
    sanitise(*extra);
}
