#pragma once

// One second-order section in direct form I, divided by a0, with the two
// feedback coefficients stored negated: y = b0 x + b1 x1 + b2 x2 + na1 y1 + na2 y2.
// The factories are the audio-EQ cookbook's shapes at angular frequency w
// (radians per sample); the shelves use slope 1 and the pass filters Q 1/sqrt(2).
struct SoundBiquad {
    float b0 = 1.0f;
    float b1 = 0.0f;
    float b2 = 0.0f;
    float na1 = 0.0f;
    float na2 = 0.0f;

    static SoundBiquad peaking(float w, float gainDb, float q);
    static SoundBiquad lowShelf(float w, float gainDb);
    static SoundBiquad highShelf(float w, float gainDb);
    static SoundBiquad highPass(float w);
    static SoundBiquad lowPass(float w);
};

// History of one channel of one section.
struct SoundBiquadHistory {
    float x1 = 0.0f;
    float x2 = 0.0f;
    float y1 = 0.0f;
    float y2 = 0.0f;

    // One sample through the section; outputs below 1e-6 in magnitude become
    // exactly 0 so the recursion never runs into denormals.
    float step(const SoundBiquad& c, float x)
    {
        float y = c.b0 * x + c.b1 * x1 + c.b2 * x2 + c.na1 * y1 + c.na2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        if (y < 1e-6f && y > -1e-6f) {
            y = 0.0f;
        }
        y1 = y;
        return y;
    }
};
