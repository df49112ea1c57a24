#pragma once

// Ease curve, the value of the "easecurve" property: the cubic Bezier with
// control values 0, a, b, 1 evaluated at parameter t. It runs from 0 at t = 0
// to 1 at t = 1; neither t nor the result is clamped.
struct KxEaseCurve {
    float a;
    float b;

    float evaluate(float t) const;
};
