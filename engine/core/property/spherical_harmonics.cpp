#include "engine/core/property/spherical_harmonics.h"

namespace {

// Basis constants as the renderer's shaders expect them.
constexpr float kY0 = 0.2820949852f;               // 1 / (2√π)
constexpr float kY1 = 0.4886029959f;               // √3 / (2√π)
constexpr float kY2a = 1.0952547789f;              // xy, yz, zx
constexpr float kY2b = 0.3153919876f;              // 3z² − 1
constexpr float kY2c = 0.5462740064f;              // x² − y²
constexpr float kDirectionalScale = 2.9567930698f; // 16π/17
constexpr float kHemisphereA = 2.0466513634f;
constexpr float kHemisphereB = 1.5000013113f;
constexpr float kHemisphereAmbient = 5.3173627853f;

} // namespace

void KxSphericalHarmonics::projectDirectional(const KxVector3& direction, std::span<const float, 3> colour,
                                              std::span<float, 9> red, std::span<float, 9> green,
                                              std::span<float, 9> blue)
{
    // The light arrives against its direction; z keeps its sign in this basis.
    const float x = -direction.x, y = -direction.y, z = direction.z;
    const float k = kDirectionalScale;
    const std::span<float, 9> out[3] = {red, green, blue};
    for (int ch = 0; ch < 3; ++ch) {
        const float c = colour[ch];
        std::span<float, 9> o = out[ch];
        o[0] = c * kY0 * k;
        o[1] = c * (kY1 * y) * k;
        o[2] = c * (kY1 * z) * k;
        o[3] = c * (kY1 * x) * k;
        o[4] = c * (kY2a * y * x) * k;
        o[5] = c * (kY2a * y * z) * k;
        o[6] = c * (kY2b * (3.0f * z * z - 1.0f)) * k;
        o[7] = c * (kY2a * z * x) * k;
        o[8] = c * (kY2c * (x * x - y * y)) * k;
    }
}

void KxSphericalHarmonics::projectHemisphere(const KxVector3& axis, std::span<const float, 3> upper,
                                             std::span<const float, 3> lower, std::span<float, 9> red,
                                             std::span<float, 9> green, std::span<float, 9> blue)
{
    const float x = -axis.x * kHemisphereA * kHemisphereB;
    const float y = -axis.y * kHemisphereA * kHemisphereB;
    const float z = axis.z * kHemisphereA * kHemisphereB;
    const std::span<float, 9> out[3] = {red, green, blue};
    for (int ch = 0; ch < 3; ++ch) {
        const float sum = (upper[ch] + lower[ch]) * 0.5f;
        const float diff = (upper[ch] - lower[ch]) * 0.5f;
        std::span<float, 9> o = out[ch];
        o[0] = sum * kHemisphereAmbient;
        o[1] = diff * y;
        o[2] = diff * z;
        o[3] = diff * x;
        for (int i = 4; i < 9; ++i)
            o[i] = 0.0f;
    }
}
