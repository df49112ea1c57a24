#pragma once

// Hermite curve, the value of the "hermitecurve" property: eight keys (x0..x7
// rising, then y0..y7) through which a piecewise cubic runs; the curve ends at
// the first key whose x is exactly 1.0. Values are clamped to [0, 1].
struct KxHermiteCurve {
    static constexpr int kKeyCount = 8;

    float x[kKeyCount];
    float y[kKeyCount];

    float evaluate(float t) const;
};
