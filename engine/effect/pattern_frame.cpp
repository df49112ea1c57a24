#include "engine/effect/pattern_frame.h"

#include <cmath>

namespace {

// Truncation toward zero as unsigned 32-bit; out-of-range values saturate
// instead of converting undefinedly.
uint32_t truncU32(float v)
{
    if (!(v > -2147483648.0f))
        return v < 0.0f ? 0x80000000u : 0u;
    if (v >= 4294967296.0f)
        return 0xFFFFFFFFu;
    return uint32_t(int64_t(v));
}

float ratio(uint32_t a, uint32_t b)
{
    return float(a) / float(b);
}

} // namespace

uint32_t selectPatternFrame(const PatternAnim& anim, float previous, float current, float t)
{
    if ((anim.flags & kPatternAnimated) == 0 || (anim.flags & kPatternNoBlend) != 0)
        return truncU32(previous);
    const float a = previous;
    const float b = current;
    const float blended = a * (1.0f - t) + b * t;
    const float jump = t < 0.5f ? a : b;
    float v;
    if ((anim.flags & kPatternFromCurve) != 0)
        v = blended;
    else if ((anim.flags & kPatternBackwards) != 0)
        v = a > b ? blended : jump;
    else
        v = b > a ? blended : jump;
    const uint32_t last = anim.lastFrame;
    const float whole = std::trunc(v);
    // Negative positions compare above every frame as unsigned.
    const uint32_t i = whole >= 0.0f && whole < float(last) ? uint32_t(whole) : last;
    const uint32_t next = i < last ? i + 1 : (anim.flags & kPatternLoops) != 0 ? 0 : last;
    return v - float(i) >= 0.5f ? next : i;
}

float gradientWeight(uint32_t mode, uint32_t knee, uint32_t last, uint32_t i)
{
    if (i == 0 || mode == 0)
        return 0.0f;
    switch (mode) {
        case 1:
            return i < last ? ratio(i, last) : 1.0f;
        case 2:
            if (i == last)
                return 0.0f;
            if (i < knee)
                return ratio(i, knee);
            // At the knee and past the last point there is nothing to fade.
            if (i == knee || i > last)
                return 1.0f;
            return ratio(last - i, last - knee);
        case 3:
            if (i <= knee)
                return 0.0f;
            // i > knee: a last index at or before i is the strip's full end.
            return i >= last ? 1.0f : ratio(i - knee, last - knee);
        case 4:
            return i < knee ? ratio(i, knee) : 1.0f;
        default:
            return 1.0f;
    }
}
