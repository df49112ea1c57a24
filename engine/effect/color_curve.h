#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "engine/effect/param_curve.h"

// Colour curves: the curve record with 12-byte keys of a time and two packed
// colours. Each particle's blend factor (0 colour A .. 256 colour B) picks a
// tint between them; channels are interpolated as bytes.

// Colour of the off kinds 4-7: every channel 255.
constexpr uint32_t kCurveOffColor = 0xFFFFFFFFu;

// Key search as findParamKey, the fraction held as 0..255 in fraction8.
void findColorKey(CurveKeySearch& outSearch, uint32_t count, std::span<const uint8_t> keys, uint32_t stride, bool loop,
                  uint32_t time);

// Colour at time; a single-colour curve ignores factor.
uint32_t& evalColorCurve(uint32_t& out, const ParamCurve& curve, uint32_t time, int32_t factor);
// The same for a two-colour key table held elsewhere.
uint32_t& evalColorKeys(uint32_t& out, uint32_t count, std::span<const uint8_t> keys, bool loop, uint32_t kind,
                        uint32_t time, int32_t factor);

// a + (((b - a) x f) >> 8) per byte, each channel mod 256.
uint32_t blendBytes(uint32_t a, uint32_t b, int32_t f);

// Key colour A blended towards B by factor, as bytes and as four floats.
uint32_t& mixColorKey(std::span<const uint8_t> key, uint32_t& out, int32_t factor);
std::array<float, 4>& mixColorKeyF(std::span<const uint8_t> key, std::array<float, 4>& out, int32_t factor);

// Each value truncated toward zero and clamped to 0..255, byte 0 first.
uint32_t& packColorF(uint32_t& out, const std::array<float, 4>& values);

uint32_t evalColorLinear(uint32_t count, std::span<const uint8_t> keys, bool loop, int32_t factor, uint32_t index,
                         uint32_t f8);
uint32_t evalColorHermite(uint32_t count, std::span<const uint8_t> keys, bool loop, int32_t factor, uint32_t index,
                          uint32_t f8);
uint32_t evalColorLagrange(uint32_t count, std::span<const uint8_t> keys, bool loop, int32_t factor, uint32_t index,
                           uint32_t f8);
uint32_t evalColorLinearSingle(uint32_t count, std::span<const uint8_t> keys, bool loop, uint32_t index, uint32_t f8);
uint32_t evalColorHermiteSingle(uint32_t count, std::span<const uint8_t> keys, bool loop, uint32_t index, uint32_t f8);
uint32_t evalColorLagrangeSingle(uint32_t count, std::span<const uint8_t> keys, bool loop, uint32_t index, uint32_t f8);
