#pragma once
#include <cstdint>

#include "engine/effect/param_curve.h"

// Curves of effect elements evaluated between authored frames: at the
// clock plus the frame's steps and one frame later, blended by the
// effect's carried-over fraction, so a curve moves smoothly when updates
// fall between authored frames.
struct CurveBlendClock {
    // The clock value (already the frame before, see curveFrameOf).
    uint32_t time = 0;
    // Whole steps of the current update.
    uint32_t steps = 0;
    // Fraction of a frame carried over, [0, 1).
    float rate = 0.0f;
    // One evaluation at time (the effect timer under outside control).
    bool single = false;
};

// The clock less one frame unless the source is 1; 0 stays 0.
inline uint32_t curveFrameOf(uint32_t time, uint32_t source)
{
    return source == 1 || time == 0 ? time : time - 1;
}

float evalScalarBlended(const ParamCurve& curve, const CurveBlendClock& clock, float random);
KxVector4 evalVectorBlended(const ParamCurve& curve, const CurveBlendClock& clock, const KxVector3& random);
// Channels blended in 8 bits: a + (((b - a) x trunc(rate x 256)) >> 8).
uint32_t evalColorBlended(const ParamCurve& curve, const CurveBlendClock& clock, int32_t random);
