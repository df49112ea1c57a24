#include "engine/math/chaos_wave.h"

#include <cmath>

#include "engine/math/sin_table.h"

float KxChaosWave::update(float dt)
{
    phase = phase + cycle * dt;
    if (phase < 0.0f) {
        const float back = -phase;
        phase = 1.0f - (back - std::trunc(back));
        amplitude = rate * amplitude * (1.0f - amplitude);
    } else if (phase > 1.0f) {
        phase = phase - std::trunc(phase);
        amplitude = rate * amplitude * (1.0f - amplitude);
    }
    return amplitude * sinTable[nearestSinTableIndex(phase * float(kSinTableSize))];
}
