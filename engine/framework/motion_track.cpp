#include "engine/framework/motion_track.h"

#include <cmath>

#include "engine/framework/little_endian.h"

namespace nMotionTrack {

namespace {

namespace le = nLittleEndian;

const KxVector4 kEmpty{0.0f, 0.0f, 0.0f, 1.0f};

// Key sizes by vector format; per-frame formats 8 and 9 included.
constexpr uint8_t kKeySize[kVectorFormatNum] = {0, 0, 0, 16, 8, 4, 8, 4, 12, 16, 0, 4, 4, 4, 6, 5};
constexpr uint8_t kFloatKeySize[kFloatFormatNum] = {0, 4, 0, 8, 4, 2};

struct Dequant {
    float scale[4];
    float bias[4];
};

Dequant readDequant(const uint8_t* block)
{
    Dequant d{};
    if (!block)
        return d;
    for (int i = 0; i < 4; ++i) {
        d.scale[i] = le::readF32(block + 4 * i);
        d.bias[i] = le::readF32(block + 16 + 4 * i);
    }
    return d;
}

// (q - 8) / (2^n - 16) x scale + bias.
float dequantize(uint32_t q, float divisor, const Dequant& d, int axis)
{
    return float(int32_t(q) - 8) / divisor * d.scale[axis] + d.bias[axis];
}

// A quaternion scaled to unit length; a zero one (degenerate key data) is
// the identity rather than a division by zero.
KxVector4 normalized(const KxVector4& q)
{
    const float lengthSq = q.lengthSq();
    if (!(lengthSq > 0.0f))
        return kEmpty;
    const float inv = 1.0f / std::sqrt(lengthSq);
    return q * inv;
}

KxVector4 lerp(const KxVector4& a, const KxVector4& b, float t)
{
    return a + (b - a) * t;
}

// Rotations: the second key negated when the pair points apart, so the
// blend takes the shorter arc.
KxVector4 nlerp(const KxVector4& a, KxVector4 b, float t)
{
    if (a.dot(b) < 0.0f)
        b = b * -1.0f;
    return normalized(lerp(a, b, t));
}

int32_t signed14(uint64_t field)
{
    return int32_t(field & 0x3FFF) - ((field & 0x2000) ? 0x4000 : 0);
}

// A key before normalisation.
KxVector4 decodeRaw(uint8_t format, const uint8_t* key, const Dequant& d)
{
    switch (format) {
        case 3:
            return {le::readF32(key), le::readF32(key + 4), le::readF32(key + 8), 0.0f};
        case 4:
            return {dequantize(le::read16(key), 65520.0f, d, 0), dequantize(le::read16(key + 2), 65520.0f, d, 1),
                    dequantize(le::read16(key + 4), 65520.0f, d, 2), 0.0f};
        case 5:
            return {dequantize(key[0], 240.0f, d, 0), dequantize(key[1], 240.0f, d, 1),
                    dequantize(key[2], 240.0f, d, 2), 0.0f};
        case 6: {
            const uint64_t k = le::read64(key);
            constexpr float kUnit = 4.0f / 16384.0f;
            return {float(signed14(k >> 42)) * kUnit, float(signed14(k >> 28)) * kUnit,
                    float(signed14(k >> 14)) * kUnit, float(signed14(k)) * kUnit};
        }
        case 7: {
            const uint32_t w = le::read32(key);
            return {dequantize((w >> 21) & 0x7F, 112.0f, d, 0), dequantize((w >> 14) & 0x7F, 112.0f, d, 1),
                    dequantize((w >> 7) & 0x7F, 112.0f, d, 2), dequantize(w & 0x7F, 112.0f, d, 3)};
        }
        case 8:
            return {le::readF32(key), le::readF32(key + 4), le::readF32(key + 8), 0.0f};
        case 9:
            return {le::readF32(key), le::readF32(key + 4), le::readF32(key + 8), le::readF32(key + 12)};
        case 11:
        case 12:
        case 13: {
            const uint32_t w = le::read32(key);
            float v[4] = {d.bias[0], d.bias[1], d.bias[2], 0.0f};
            const int axis = format - 11;
            v[axis] = dequantize(w & 0x3FFF, 16368.0f, d, axis);
            v[3] = dequantize((w >> 14) & 0x3FFF, 16368.0f, d, 3);
            return {v[0], v[1], v[2], v[3]};
        }
        case 14: {
            const uint32_t a = le::read16(key), b = le::read16(key + 2), c = le::read16(key + 4);
            const uint32_t x = a & 0x7FF;
            const uint32_t y = ((a >> 11) & 0x1F) * 64 + (b & 0x3F);
            const uint32_t z = ((b >> 6) & 0x3FF) * 2 + (c & 1);
            const uint32_t w = (c >> 1) & 0x7FF;
            return {dequantize(x, 2032.0f, d, 0), dequantize(y, 2032.0f, d, 1), dequantize(z, 2032.0f, d, 2),
                    dequantize(w, 2032.0f, d, 3)};
        }
        case 15: {
            const uint32_t x = key[0] * 2u + (key[1] & 1u);
            const uint32_t y = (key[1] >> 1) * 4u + (key[2] & 3u);
            const uint32_t z = (key[2] >> 2) * 8u + (key[3] & 7u);
            const uint32_t w = (key[3] >> 3) * 16u + (key[4] & 15u);
            return {dequantize(x, 496.0f, d, 0), dequantize(y, 496.0f, d, 1), dequantize(z, 496.0f, d, 2),
                    dequantize(w, 496.0f, d, 3)};
        }
        default:
            return kEmpty;
    }
}

bool isRotationFormat(uint8_t format)
{
    return format == 6 || format == 7 || format == 9 || (format >= 11 && format <= 15);
}

// The walk over a track's keys shared by vector and float tracks: moves the
// cursor to the key holding the frame and gives the blend position t
// towards the next key. Never steps past the last readable key.
template <typename SpanOf>
float walk(float frame, float& start, uint32_t& key, uint32_t keyNum, SpanOf spanOf)
{
    if (start > frame && start - frame > frame) {
        key = 0;
        start = 0.0f;
    }
    if (frame >= start) {
        float d = float(spanOf(key));
        while (d != 0.0f && start + d <= frame && key + 1 < keyNum) {
            start += d;
            ++key;
            d = float(spanOf(key));
        }
        // The last readable key holds, as a span-0 key does.
        if (d == 0.0f || key + 1 >= keyNum)
            return 0.0f;
        return (frame - start) / d;
    }
    while (key > 0) {
        --key;
        const float d = float(spanOf(key));
        start -= d;
        if (frame >= start)
            return d != 0.0f ? (frame - start) / d : 0.0f;
    }
    return 0.0f;
}

} // namespace

uint32_t getKeySize(uint8_t format)
{
    return format < kVectorFormatNum ? kKeySize[format] : 0;
}

uint32_t getFloatKeySize(uint8_t format)
{
    return format < kFloatFormatNum ? kFloatKeySize[format] : 0;
}

bool isPerFrameFormat(uint8_t format)
{
    return format == 8 || format == 9;
}

bool needsDequant(uint8_t format)
{
    return format == 4 || format == 5 || format == 7 || (format >= 11 && format < kVectorFormatNum);
}

uint32_t readSpan(uint8_t format, const uint8_t* key)
{
    switch (format) {
        case 3:
            return le::read32(key + 12);
        case 4:
            return le::read16(key + 6);
        case 5:
            return key[3];
        case 6:
            return key[7];
        case 7:
        case 11:
        case 12:
        case 13:
            return key[3] >> 4;
        case 8:
        case 9:
            return 1;
        case 14:
            return key[5] >> 4;
        case 15:
            return key[4] >> 4;
        default:
            return 0;
    }
}

uint32_t readFloatSpan(uint8_t format, const uint8_t* key)
{
    switch (format) {
        case 1:
            return 1;
        case 3:
            return le::read32(key + 4);
        case 4:
            return le::read16(key + 2);
        case 5:
            return key[1];
        default:
            return 0;
    }
}

float Track::getWeight() const
{
    return le::readF32(mpRecord + kTrackWeightField);
}

KxVector4 Track::getConstant() const
{
    const uint8_t* p = mpRecord + kTrackConstantField;
    return {le::readF32(p), le::readF32(p + 4), le::readF32(p + 8), le::readF32(p + 12)};
}

float FloatTrack::getBase() const
{
    return le::readF32(mpRecord + kFloatTrackBaseField);
}

float FloatTrack::getRange() const
{
    return le::readF32(mpRecord + kFloatTrackRangeField);
}

KxVector4 decodeKey(uint8_t format, const uint8_t* key, const uint8_t* dequant)
{
    const KxVector4 v = decodeRaw(format, key, readDequant(dequant));
    return isRotationFormat(format) && format != 9 ? normalized(v) : v;
}

namespace {

// size bytes at offset inside file, or null.
const uint8_t* at(std::span<const uint8_t> file, uint64_t offset, uint64_t size)
{
    return offset <= file.size() && size <= file.size() - offset ? file.data() + offset : nullptr;
}

// The keys at offset: frameCount of them for a per-frame format, else up to
// and including the first of span 0. False when one leaves the file.
template <class SpanOf>
bool resolveKeys(std::span<const uint8_t> file, uint32_t offset, uint32_t size, bool perFrame, uint32_t frameCount,
                 SpanOf spanOf, const uint8_t*& first, uint32_t& count)
{
    if (size == 0 || offset == 0)
        return true;
    if (perFrame) {
        first = at(file, offset, uint64_t(frameCount) * size);
        count = frameCount;
        return first != nullptr;
    }
    uint32_t n = 0;
    for (uint64_t key = offset;; key += size) {
        const uint8_t* p = at(file, key, size);
        if (!p)
            return false;
        ++n;
        if (spanOf(p) == 0)
            break;
    }
    first = file.data() + offset;
    count = n;
    return true;
}

} // namespace

bool resolveTrack(std::span<const uint8_t> file, const uint8_t* record, uint32_t frameCount, Track& track)
{
    track = Track{};
    track.mpRecord = record;
    const uint8_t format = track.getFormat();
    if (format >= kVectorFormatNum)
        return false;
    if (!resolveKeys(
            file, le::read32(record + kTrackKeyField), getKeySize(format), isPerFrameFormat(format), frameCount,
            [format](const uint8_t* key) { return readSpan(format, key); }, track.mpKey, track.mKeyNum))
        return false;
    if (format == 4 || format == 5 || format == 7 || format >= 10) {
        if (const uint32_t dequant = le::read32(record + kTrackDequantField)) {
            track.mpDequant = at(file, dequant, kDequantSize);
            if (!track.mpDequant)
                return false;
        }
    }
    return !(needsDequant(format) && track.mKeyNum != 0 && !track.mpDequant);
}

bool resolveFloatTrack(std::span<const uint8_t> file, const uint8_t* record, uint32_t frameCount, FloatTrack& track)
{
    track = FloatTrack{};
    track.mpRecord = record;
    const uint8_t format = track.getFormat();
    return resolveKeys(
        file, le::read32(record + kFloatTrackKeyField), getFloatKeySize(format), format == 1, frameCount,
        [format](const uint8_t* key) { return readFloatSpan(format, key); }, track.mpKey, track.mKeyNum);
}

void initTrackCursor(TrackCursor& cursor, const Track* track)
{
    cursor.mpTrack = track;
    cursor.mStart = 0.0f;
    cursor.mKey = 0;
    cursor.mWeight = track ? track->getWeight() : 0.0f;
}

KxVector4 evalTrack(TrackCursor& cursor, float frame)
{
    const Track* track = cursor.mpTrack;
    if (!track)
        return kEmpty;
    const uint8_t format = track->getFormat();
    if (format == 1 || format == 2)
        return track->getConstant();
    const uint32_t size = getKeySize(format);
    if (size == 0 || !track->mpKey || track->mKeyNum == 0)
        return kEmpty;
    const uint8_t* keys = track->mpKey;
    if (cursor.mKey >= track->mKeyNum) {
        cursor.mKey = 0;
        cursor.mStart = 0.0f;
    }
    const float t = walk(frame, cursor.mStart, cursor.mKey, track->mKeyNum,
                         [&](uint32_t k) { return readSpan(format, keys + size * k); });
    const uint8_t* a = keys + size * cursor.mKey;
    if (t == 0.0f)
        return decodeKey(format, a, track->mpDequant);
    const Dequant d = readDequant(track->mpDequant);
    const KxVector4 va = decodeRaw(format, a, d);
    const KxVector4 vb = decodeRaw(format, a + size, d);
    // Rotations blend the keys as decoded; only the result is normalised.
    if (isRotationFormat(format))
        return nlerp(va, vb, t);
    return lerp(va, vb, t);
}

void initFloatTrackCursor(FloatTrackCursor& cursor, const FloatTrack* track)
{
    cursor.mpTrack = track;
    cursor.mStart = 0.0f;
    cursor.mKey = 0;
}

float evalFloatTrack(FloatTrackCursor& cursor, float frame)
{
    const FloatTrack* track = cursor.mpTrack;
    if (!track)
        return 0.0f;
    const uint8_t format = track->getFormat();
    if (format == 2)
        return track->getBase();
    const uint32_t size = getFloatKeySize(format);
    if (size == 0 || !track->mpKey || track->mKeyNum == 0)
        return 0.0f;
    const uint8_t* keys = track->mpKey;
    if (cursor.mKey >= track->mKeyNum) {
        cursor.mKey = 0;
        cursor.mStart = 0.0f;
    }
    const float t = walk(frame, cursor.mStart, cursor.mKey, track->mKeyNum,
                         [&](uint32_t k) { return readFloatSpan(format, keys + size * k); });
    auto value = [&](const uint8_t* key) {
        switch (format) {
            case 3:
                return le::readF32(key);
            case 4:
                return float(int32_t(le::read16(key)) - 8) / 65520.0f * track->getRange() + track->getBase();
            case 5:
                return float(int32_t(key[0]) - 8) / 240.0f * track->getRange() + track->getBase();
            default:
                return 0.0f;
        }
    };
    const uint8_t* a = keys + size * cursor.mKey;
    if (t == 0.0f || format == 1)
        return value(a);
    return (1.0f - t) * value(a) + t * value(a + size);
}

} // namespace nMotionTrack
