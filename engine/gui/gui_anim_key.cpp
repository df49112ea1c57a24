#include "engine/gui/gui_anim_key.h"

#include <cmath>
#include <cstring>
#include <numbers>

#include "engine/core/base/color.h"
#include "engine/core/base/string.h"
#include "engine/core/property/property.h"
#include "engine/math/hermite_curve.h"

namespace nGUI {

namespace {

struct Float4 {
    float v[4] = {};
};

struct Int4 {
    int32_t v[4] = {};
};

template <class T>
T valueAt(const AnimTrack& track, uint32_t index)
{
    T value;
    std::memcpy(&value, static_cast<const uint8_t*>(track.mpValues) + size_t(index) * getValueStride(track.mKind),
                sizeof value);
    return value;
}

// Integers are set only on properties that hold an integer of 32 bits or a
// byte.
void setInt(const KxProperty& property, int32_t value)
{
    switch (property.mType) {
        case KxProperty::TYPE_U8:
            property.setValue(static_cast<uint8_t>(value));
            break;
        case KxProperty::TYPE_U32:
        case KxProperty::TYPE_S32:
            property.setS32(value);
            break;
        default:
            break;
    }
}

void setFloat4(const KxProperty& property, const Float4& value)
{
    switch (property.mType) {
        case KxProperty::TYPE_COLOR: {
            KxColor colour;
            colour.r = static_cast<uint8_t>(toInt(value.v[0]));
            colour.g = static_cast<uint8_t>(toInt(value.v[1]));
            colour.b = static_cast<uint8_t>(toInt(value.v[2]));
            colour.a = static_cast<uint8_t>(toInt(value.v[3]));
            property.setColor(colour);
            break;
        }
        case KxProperty::TYPE_POINT:
        case KxProperty::TYPE_SIZE:
        case KxProperty::TYPE_RECT: {
            Int4 words;
            for (int k = 0; k < 4; ++k)
                words.v[k] = toInt(value.v[k]);
            property.setValue(words);
            break;
        }
        default:
            // The raw word types get the float bits, the same as passing the
            // floats on; setValue stops at the property's own size.
            property.setValue(value);
            break;
    }
}

void setText(const KxProperty& property, const char* text)
{
    property.setString(KxString(text ? text : ""));
}

void fireEvent(const KxProperty& property, uint32_t kind, uint32_t value)
{
    if (!property.mpEvent)
        return;
    if (property.mType == KxProperty::TYPE_EVENT)
        property.mpEvent(property.mpOwner, 0);
    else if (property.mType == KxProperty::TYPE_EVENT32)
        property.mpEvent(property.mpOwner, kind == VALUE_EVENT ? value : property.mCount);
}

// The blend weight of key b+1 at position r between the keys; false for a
// mode that holds.
bool blendWeight(uint32_t mode, float r, const AnimKey& key, float* weight)
{
    switch (mode) {
        case KEY_LINEAR:
            *weight = r;
            return true;
        case KEY_EASE_IN:
            *weight = std::sin(r * std::numbers::pi_v<float> * 0.5f + std::numbers::pi_v<float> * 1.5f) + 1.0f;
            return true;
        case KEY_EASE_OUT:
            *weight = std::sin(r * std::numbers::pi_v<float> * 0.5f);
            return true;
        case KEY_CURVE:
            if (!key.mpCurve)
                return false;
            *weight = key.mpCurve->evaluate(r);
            return true;
        default:
            return false;
    }
}

float hermite(float p0, float p1, float m0, float m1, float r)
{
    const float r2 = r * r;
    const float r3 = r2 * r;
    return (2.0f * r3 - 3.0f * r2 + 1.0f) * p0 + (r3 - 2.0f * r2 + r) * m0 + (-2.0f * r3 + 3.0f * r2) * p1 +
           (r3 - r2) * m1;
}

// Position of the evaluation between key b and key b+1.
struct Span {
    uint32_t b = 0;
    bool hold = true; // at or past the last key, before the first, or no gap
    float r = 0.0f;
    float sinceKey = 0.0f;
    uint32_t mode = 0;
};

// Float evaluation of component c; get(i) reads key i's component.
template <class Get>
float evaluateFloat(const AnimTrack& track, const Span& span, Get get)
{
    const float vb = get(span.b);
    if (span.hold)
        return vb;
    const float vn = get(span.b + 1);
    switch (span.mode) {
        case KEY_COUNTER:
        case KEY_COUNTER_4:
            return vb + span.sinceKey;
        case KEY_CUBIC: {
            const uint32_t last = track.mKeyNum - 1u;
            const float vp = get(span.b == 0 ? 0 : span.b - 1);
            const float vnn = get(span.b + 2 > last ? last : span.b + 2);
            return hermite(vb, vn, (vn - vp) * 0.5f, (vnn - vb) * 0.5f, span.r);
        }
        default: {
            float s;
            if (!blendWeight(span.mode, span.r, track.mpKeys[span.b], &s))
                return vb;
            return (1.0f - s) * vb + s * vn;
        }
    }
}

// Integers: false when the mode sets nothing.
bool evaluateInt(const AnimTrack& track, const Span& span, int32_t* out)
{
    if (span.mode >= KEY_CURVE)
        return false;
    const int32_t vb = valueAt<int32_t>(track, span.b);
    if (span.hold) {
        *out = vb;
        return true;
    }
    const float fb = static_cast<float>(vb);
    const float fn = static_cast<float>(valueAt<int32_t>(track, span.b + 1));
    switch (span.mode) {
        case KEY_HOLD:
        case KEY_TRIGGER:
            *out = vb;
            return true;
        case KEY_COUNTER:
        case KEY_COUNTER_4:
            *out = toInt(fb + span.sinceKey);
            return true;
        default: {
            // Modes 3 and 5 are both linear for integers.
            float s = span.r;
            if (span.mode != KEY_LINEAR && span.mode != KEY_CUBIC)
                blendWeight(span.mode, span.r, track.mpKeys[span.b], &s);
            *out = toInt((1.0f - s) * fb + s * fn);
            return true;
        }
    }
}

} // namespace

uint32_t getValueStride(uint32_t kind)
{
    switch (kind) {
        case VALUE_BOOL:
            return 1;
        case VALUE_VECTOR:
            return 16;
        case VALUE_TEXT:
            return sizeof(const char*);
        default:
            return 4;
    }
}

int32_t toInt(float value)
{
    // Exactly representable bounds: [-2^31, 2^31).
    if (!(value >= -2147483648.0f && value < 2147483648.0f))
        return INT32_MIN;
    return static_cast<int32_t>(value);
}

void applyTrack(float time, float previous, TrackPlayback& playback, bool force)
{
    const AnimTrack* track = playback.mpTrack;
    if (!track || track->mKeyNum == 0 || !playback.mpProperty)
        return;
    const uint32_t kind = track->mKind;
    const bool event = kind == VALUE_EVENT || kind == VALUE_EVENT_NO_VALUE;
    if (track->mKeyNum == 1 && !force && !event)
        return;
    if (kind == VALUE_IGNORED_5 || kind == VALUE_BYTE || kind == VALUE_WORD)
        return;
    // A layout leaves the values of kinds it does not know unresolved.
    if (!track->mpValues && kind != VALUE_EVENT_NO_VALUE)
        return;

    const AnimKey* keys = track->mpKeys;
    const int64_t frame = toInt(time);
    uint32_t b = playback.mKeyIndex;
    if (b >= track->mKeyNum || frame < int64_t(keys[b].getFrame()))
        b = 0;
    while (b + 1u < track->mKeyNum && int64_t(keys[b + 1].getFrame()) <= frame)
        ++b;
    playback.mKeyIndex = b;

    Span span;
    span.b = b;
    span.mode = keys[b].getMode();
    const float keyFrame = static_cast<float>(keys[b].getFrame());
    if (span.mode == KEY_TRIGGER && ((time >= keyFrame) == (previous >= keyFrame)))
        return;
    // Equal or falling frames and times before the first key hold key b.
    if (b + 1u < track->mKeyNum && time >= keyFrame && keys[b + 1].getFrame() > keys[b].getFrame()) {
        span.hold = false;
        span.sinceKey = time - keyFrame;
        span.r = span.sinceKey / (static_cast<float>(keys[b + 1].getFrame()) - keyFrame);
    }

    const KxProperty& property = *playback.mpProperty;
    switch (kind) {
        case VALUE_INT: {
            int32_t value;
            if (evaluateInt(*track, span, &value))
                setInt(property, value);
            break;
        }
        case VALUE_FLOAT:
            property.setF32(evaluateFloat(*track, span, [&](uint32_t i) { return valueAt<float>(*track, i); }));
            break;
        case VALUE_BOOL:
            property.setBool(valueAt<uint8_t>(*track, b));
            break;
        case VALUE_VECTOR: {
            Float4 value;
            for (int c = 0; c < 4; ++c)
                value.v[c] = evaluateFloat(*track, span, [&](uint32_t i) { return valueAt<Float4>(*track, i).v[c]; });
            setFloat4(property, value);
            break;
        }
        case VALUE_TEXT:
            setText(property, valueAt<const char*>(*track, b));
            break;
        case VALUE_EVENT:
            fireEvent(property, kind, valueAt<uint32_t>(*track, b));
            break;
        case VALUE_EVENT_NO_VALUE:
            fireEvent(property, kind, 0);
            break;
        default:
            property.setValue(valueAt<uint32_t>(*track, b));
            break;
    }
}

void applyValue(const KxProperty& target, const ValueRecord& record)
{
    if (!record.mpValue)
        return;
    uint32_t word = 0;
    if (record.mKind != VALUE_VECTOR && record.mKind != VALUE_TEXT)
        std::memcpy(&word, record.mpValue, sizeof word);
    switch (record.mKind) {
        case VALUE_INT:
        case VALUE_WORD:
            setInt(target, static_cast<int32_t>(word));
            break;
        case VALUE_FLOAT:
        case 7:
        case 8:
        case 9:
        case 10:
        case 11:
        case 13:
        case 14:
        case 16:
        case 19:
            target.setValue(word);
            break;
        case VALUE_BOOL:
            target.setBool(static_cast<uint8_t>(word & 1));
            break;
        case VALUE_VECTOR: {
            Float4 value;
            std::memcpy(&value, record.mpValue, sizeof value);
            setFloat4(target, value);
            break;
        }
        case VALUE_TEXT: {
            const char* text;
            std::memcpy(&text, record.mpValue, sizeof text);
            setText(target, text);
            break;
        }
        case VALUE_BYTE:
            target.setValue(static_cast<uint8_t>(word));
            break;
        default:
            break;
    }
}

uint32_t getFrameRate(uint32_t frameMode)
{
    return frameMode == 1 ? 30 : 60;
}

} // namespace nGUI
