#pragma once
#include <cstdint>

// A texture pattern animation: flags (bit 0 playing, bit 1 loop, bit 2
// backwards, bit 3 stop with a false result at the end), the pattern, the
// frame count and last frame, the frame position and its step.
struct PatternAnimBlock {
    uint16_t flags = 0;
    uint16_t pattern = 0;
    uint16_t frameCount = 0;
    uint16_t lastFrame = 0;
    float frame = 0.0f;
    float step = 0.0f;
};

// Advances the frame by one step; false when a non-looping animation with
// bit 3 ran past an end. A frame past the last stays just below the next
// whole frame.
bool stepPatternFrame(PatternAnimBlock& anim);
