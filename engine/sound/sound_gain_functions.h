#pragma once
#include <cstdint>

// Shapers of per-speaker gains used when a handle's output matrix is built.

// Moves the part (1 - keep) of the centre share of `lcr` (left, right,
// centre) to the sides, weighted towards the louder side; only for 6- and
// 8-channel layouts. False for a null array.
bool spreadCentre(uint32_t layout, float* lcr, float keep);
// gains[i] := D[i]·(1 - a/b) + gains[i]·a/b with D the diffuse power table
// of n channels (2, 6, else 8). True and unchanged when b is 0; false for a
// null array.
bool blendTowardDiffuse(float a, float b, uint32_t n, float* gains);
// Square root of each power share; false for a null array.
bool powerToAmplitude(uint32_t n, float* gains);
// Each non-zero value of the 8 gains and of *extra: 0 when not finite, 2.0
// when above 2.0.
void sanitiseGains(float* gains, float* extra);
