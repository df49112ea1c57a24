#pragma once

// Sine wave whose amplitude changes irregularly from one period to the next
// by the logistic map; the wind varies its direction and speed with three of
// these instead of a random number generator. Plain record.
struct KxChaosWave {
    float amplitude; // current amplitude and the logistic map's state (0..1 stays bounded)
    float rate;      // the logistic map's factor r (chaotic near 4)
    float phase;     // position within the current period, 0..1
    float cycle;     // periods per unit of delta time; negative runs backwards

    // Advances by dt and returns amplitude × sin(2π·phase) from the sine table.
    // Crossing a period boundary steps the amplitude once, however far the
    // phase went; a phase of exactly 0 or 1 does not wrap.
    float update(float dt);
};
