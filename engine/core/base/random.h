#pragma once
#include <cstdint>

#include "engine/math/vector.h"

// The engine's xorshift generator of four 32-bit words. Each owner keeps its
// own; a generator is not shared between threads without a lock.
class KxRandom {
public:
    static constexpr int32_t kDefaultSeed = 4357;

    KxRandom() { seed(kDefaultSeed); }
    explicit KxRandom(int32_t s) { seed(s); }

    // Resets the words and mixes the seed in over 100 rounds.
    void seed(int32_t s);
    uint32_t rand();
    // rand() * 2^-32 in float: [0, 1), though the largest outputs round to 1.0.
    float randf();
    // Uniform on the unit sphere; draws two randf values.
    KxVector3 randUnitVector();

    uint32_t mX = 0;
    uint32_t mY = 0;
    uint32_t mZ = 0;
    uint32_t mW = 0;
};

// The program's one shared generator, seeded on first use with the low word
// of the calendar clock. Main thread only.
KxRandom& sharedRandom();
