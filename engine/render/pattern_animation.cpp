#include "engine/render/pattern_animation.h"

#include <cmath>

namespace {

constexpr uint16_t kPlaying = 0x1;
constexpr uint16_t kLoop = 0x2;
constexpr uint16_t kBackwards = 0x4;
constexpr uint16_t kStopAtEnd = 0x8;
constexpr float kBelowNextFrame = 0.99999f;

// A floored modulo: a step of several counts still lands in [0, count).
float wrapFrame(float frame, float count)
{
    if (count <= 0.0f)
        return 0.0f;
    const float wrapped = frame - std::floor(frame / count) * count;
    return wrapped < count ? wrapped : 0.0f;
}

} // namespace

bool stepPatternFrame(PatternAnimBlock& anim)
{
    if (!(anim.flags & kPlaying))
        return true;
    const float count = float(anim.frameCount);
    if (anim.flags & kBackwards) {
        anim.frame -= anim.step;
        if (anim.frame < 0.0f) {
            if (anim.flags & kLoop) {
                anim.frame = wrapFrame(anim.frame, count);
            } else {
                anim.frame = 0.0f;
                return !(anim.flags & kStopAtEnd);
            }
        }
        return true;
    }
    anim.frame += anim.step;
    if (anim.frame >= count) {
        if (anim.flags & kLoop) {
            anim.frame = wrapFrame(anim.frame, count);
        } else {
            anim.frame = float(anim.lastFrame) + kBelowNextFrame;
            return !(anim.flags & kStopAtEnd);
        }
    }
    return true;
}
