#pragma once
#include <cstdint>

class cParticleManager;
struct Particle;

// Per-particle envelopes: a small block in the particle pool yielding one
// fade value per effect step and deciding when the particle expires. The
// element's envelope type (bits 12-15 of the manager's type word) picks the
// form; the element's second record holds the parameters. Emission starts
// one, the update steps it; a step's false means the particle expired.

// Fade in, hold, fade out (types 1, 2), after a delay (types 5, 6).
struct FadeEnvelope {
    float value;
    uint16_t fadeIn;
    uint16_t hold;
    uint16_t fadeOut;
    uint16_t counter;
    uint16_t sustain;
    uint8_t state;
    uint8_t holdFlags;
};
static_assert(sizeof(FadeEnvelope) == 16);

// A life with a value curve (types 3, 4).
struct CurveEnvelope {
    float value;
    float random;
    uint16_t life;
    uint16_t counter;
    uint8_t state;
};
static_assert(sizeof(CurveEnvelope) == 16);

// A life with a periodic four-key fade curve (types 7, 8).
struct PeriodicEnvelope {
    float value;
    uint16_t counter;
    uint8_t state;
    uint16_t life;
    uint16_t period;
    uint16_t time;
    // t0, t1, t2, loop word, y0 .. y3 (the loop word read as its bits).
    float curve[8];
};
static_assert(sizeof(PeriodicEnvelope) == 48);

enum : uint8_t {
    ENVELOPE_DELAY = 0,
    ENVELOPE_FADE_IN = 1,
    ENVELOPE_HOLD = 2,
    ENVELOPE_FADE_OUT = 3,
    ENVELOPE_EXPIRED = 4,
};

// Particle frame-flag bits the envelope steps read and raise.
constexpr uint16_t kEnvelopeStopBit = 0x2;
constexpr uint16_t kEnvelopeChangedBit = 0x40;

uint32_t getEnvelopeSize(uint32_t type);
// Steps left, -1 while held or for the types without a count.
int32_t getEnvelopeRemaining(const cParticleManager& m, const void* block);
void initFadeEnvelope(cParticleManager& m, Particle& p, FadeEnvelope& e);
void initDelayedFadeEnvelope(cParticleManager& m, Particle& p, FadeEnvelope& e);
bool stepFadeEnvelope(cParticleManager& m, Particle& p, FadeEnvelope& e);
bool stepDelayedFadeEnvelope(cParticleManager& m, Particle& p, FadeEnvelope& e);
void initCurveEnvelope(cParticleManager& m, Particle& p, CurveEnvelope& e);
bool stepCurveEnvelope(cParticleManager& m, Particle& p, CurveEnvelope& e);
void initPeriodicEnvelope(cParticleManager& m, Particle& p, PeriodicEnvelope& e);
bool stepPeriodicEnvelope(cParticleManager& m, Particle& p, PeriodicEnvelope& e);
// Starts the envelope of the manager's type; the start value (squared
// when the type word asks).
float startEnvelope(cParticleManager& m, Particle& p, void* block);
// One step; false when the particle expired. Type 0 and 9-15 keep 1.0.
bool stepEnvelope(cParticleManager& m, Particle& p, void* block);

// The four-key fade record (t0, t1, t2, loop, y0 .. y3) at x: a cubic
// through the neighbouring keys clamped to [0, 1]; the ends give y0, or y3
// when not looping.
float evalFadeKeys(const float (&record)[8], float x);
inline float evalFadeCurve(const float (&record)[8], float x)
{
    return evalFadeKeys(record, x);
}
