#pragma once

#include <cstdint>

// Texture pattern frames and strip end fades shared by the particle kinds
// that write textured vertices.

// Pattern animation state of a particle, written by the kinds' birth code.
struct PatternAnim {
    uint16_t flags = 0;
    uint16_t pattern = 0;
    uint16_t frameCount = 0;
    uint16_t lastFrame = 0;
};

constexpr uint16_t kPatternAnimated = 1u << 0;
constexpr uint16_t kPatternLoops = 1u << 1;
constexpr uint16_t kPatternBackwards = 1u << 2;
constexpr uint16_t kPatternNoBlend = 1u << 13;
constexpr uint16_t kPatternFromCurve = 1u << 15;

// Frame to draw at fraction t (0 previous step, 1 current step) between the
// previous and current frame positions.
uint32_t selectPatternFrame(const PatternAnim& anim, float previous, float current, float t);

// Weight in [0, 1] of point i of a strip whose last index is last, for fade
// mode 0-15 with knee k.
float gradientWeight(uint32_t mode, uint32_t knee, uint32_t last, uint32_t i);
