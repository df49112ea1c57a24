#pragma once

#include <span>

#include "engine/math/vector.h"

// Projection of lights into second-order spherical-harmonic coefficients,
// nine per colour channel (c0..c8), so that the light units can add many
// lights into one irradiance set. Pure functions of their inputs.
struct KxSphericalHarmonics {
    // A directional light of the given colour (red, green, blue) along direction.
    static void projectDirectional(const KxVector3& direction, std::span<const float, 3> colour,
                                   std::span<float, 9> red, std::span<float, 9> green, std::span<float, 9> blue);
    // A hemisphere light: upper colour along axis, lower colour against it.
    static void projectHemisphere(const KxVector3& axis, std::span<const float, 3> upper,
                                  std::span<const float, 3> lower, std::span<float, 9> red, std::span<float, 9> green,
                                  std::span<float, 9> blue);
};
