#include "engine/effect/curve_blend.h"

#include "engine/effect/color_curve.h"

float evalScalarBlended(const ParamCurve& curve, const CurveBlendClock& clock, float random)
{
    if (clock.single)
        return evalParamCurve(curve, clock.time, random);
    const uint32_t t = clock.time + clock.steps;
    const float a = evalParamCurve(curve, t, random);
    const float b = evalParamCurve(curve, t + 1, random);
    return a + (b - a) * clock.rate;
}

KxVector4 evalVectorBlended(const ParamCurve& curve, const CurveBlendClock& clock, const KxVector3& random)
{
    KxVector4 a;
    evalParamCurveVec(a, curve, clock.single ? clock.time : clock.time + clock.steps, random);
    if (clock.single)
        return {a.x, a.y, a.z, 0.0f};
    KxVector4 b;
    evalParamCurveVec(b, curve, clock.time + clock.steps + 1, random);
    const float f = clock.rate;
    return {a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f, a.z + (b.z - a.z) * f, 0.0f};
}

uint32_t evalColorBlended(const ParamCurve& curve, const CurveBlendClock& clock, int32_t random)
{
    uint32_t a = 0;
    evalColorCurve(a, curve, clock.single ? clock.time : clock.time + clock.steps, random);
    if (clock.single)
        return a;
    uint32_t b = 0;
    evalColorCurve(b, curve, clock.time + clock.steps + 1, random);
    return blendBytes(a, b, int32_t(clock.rate * 256.0f));
}
