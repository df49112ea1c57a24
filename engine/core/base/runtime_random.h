#pragma once

#include <cstdint>

// The runtime's shared 15-bit generator that the oscillator's random waveform
// draws from: the classic linear congruential rand() (multiplier 214013,
// increment 2531011, result bits 16-30), owned by the engine so that every
// platform draws the same sequence. Like the runtime it stands in for, each
// thread has its own state, seeded with 1.
void runtimeSrand(uint32_t seed);
// Next value, 0 to 32767.
int32_t runtimeRand();
