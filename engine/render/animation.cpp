#include "engine/render/animation.h"

#include <cmath>
#include <cstring>
#include <optional>

#include "engine/core/object/crc32.h"
#include "engine/math/hermite_curve.h"
#include "engine/render/shader_system.h"
#include "engine/render/texture.h"

KX_DTI_DEFINE(nDraw::Animation, nDraw::Resource, 0, 0)

namespace nDraw {

namespace {

constexpr float kPi = 3.14159265358979323846f;
// Sequence record: length, word, block-id offset, name hash, track offsets.
constexpr uint32_t kSequenceHeader = 16;
constexpr uint32_t kHeaderWithMember = 12;
constexpr uint32_t kHeaderWithoutMember = 8;

// Bytes per key by track kind.
constexpr uint32_t kKeyBytes[8] = {8, 20, 8, 8, 80, 8, 24, 24};
// Values per key after the frame word.
constexpr uint32_t kKeyValues[8] = {1, 4, 1, 1, 0, 1, 5, 5};

uint32_t headerBytes(uint32_t kind)
{
    return kind == Animation::TRACK_TEXTURE || kind == Animation::TRACK_STATE ? kHeaderWithoutMember
                                                                              : kHeaderWithMember;
}

bool fits(uint64_t offset, uint64_t bytes, size_t size)
{
    return offset + bytes <= size;
}

// A key, or a neighbour of it past either end of a looping track.
struct KeyAt {
    uint32_t index;
    float frame;
};

// (x - ta) / (tb - ta), 0 for two keys on one frame.
float fraction(float x, float ta, float tb)
{
    return tb != ta ? (x - ta) / (tb - ta) : 0.0f;
}

} // namespace

Animation* Animation::create(std::span<const uint8_t> block, std::span<Texture* const> textures)
{
    Animation* a = new Animation;
    a->mBlock.assign(block.begin(), block.end());
    a->mTextures.assign(textures.begin(), textures.end());
    if (!a->parse()) {
        a->mTextures.clear();
        a->release();
        return nullptr;
    }
    for (Texture* t : a->mTextures) {
        if (t)
            t->tryAddRef();
    }
    return a;
}

Animation::~Animation()
{
    for (Texture* t : mTextures) {
        if (t)
            t->release();
    }
}

uint32_t Animation::word(uint32_t offset) const
{
    uint32_t v = 0;
    if (fits(offset, 4, mBlock.size()))
        std::memcpy(&v, mBlock.data() + offset, 4);
    return v;
}

float Animation::real(uint32_t offset) const
{
    const uint32_t w = word(offset);
    float v;
    std::memcpy(&v, &w, 4);
    return v;
}

bool Animation::parse()
{
    mSequences.clear();
    return parseBlock(mBlock, mTextures.size(), &mSequences);
}

bool Animation::check(std::span<const uint8_t> block, uint32_t textureNum)
{
    return parseBlock(block, textureNum, nullptr);
}

bool Animation::parseBlock(std::span<const uint8_t> block, size_t textureNum, std::vector<Sequence>* out)
{
    const size_t size = block.size();
    const auto word = [&block](uint64_t offset) {
        uint32_t v = 0;
        if (fits(offset, 4, block.size()))
            std::memcpy(&v, block.data() + offset, 4);
        return v;
    };
    if (!fits(0, 4, size))
        return false;
    const uint32_t count = word(0);
    if (!fits(4, uint64_t(count) * 4, size))
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t at = word(4 + 4 * i);
        if (!fits(at, kSequenceHeader, size))
            return false;
        Sequence s;
        s.length = word(at);
        s.word = word(at + 4);
        s.blockIds = word(at + 8);
        s.nameHash = word(at + 12);
        s.tracks = at + kSequenceHeader;
        if (!fits(s.tracks, uint64_t(s.getTrackNum()) * 4, size) ||
            !fits(s.blockIds, uint64_t(s.getBlockIdNum()) * 4, size))
            return false;
        for (uint32_t k = 0; k < s.getTrackNum(); ++k) {
            const uint32_t t = word(s.tracks + 4 * k);
            if (!fits(t, kHeaderWithoutMember, size))
                return false;
            const uint32_t kind = word(t + 4) & 0x7;
            const uint32_t keys = word(t + 4) >> kKeyCountShift;
            const uint32_t header = headerBytes(kind);
            if (!fits(t, header + uint64_t(keys) * kKeyBytes[kind], size))
                return false;
            if (kind == TRACK_TEXTURE) {
                for (uint32_t key = 0; key < keys; ++key) {
                    if (word(t + header + 8 * key + 4) >= textureNum)
                        return false;
                }
            }
        }
        if (out)
            out->push_back(s);
    }
    return true;
}

void Animation::resolveCodes(const sShader2& shaders)
{
    const auto resolve = [&](uint32_t offset) {
        const uint32_t code = shaders.findObject(word(offset));
        std::memcpy(mBlock.data() + offset, &code, 4);
    };
    for (const Sequence& s : mSequences) {
        for (uint32_t i = 0; i < s.getBlockIdNum(); ++i)
            resolve(s.blockIds + 4 * i);
        for (uint32_t k = 0; k < s.getTrackNum(); ++k) {
            const Track t = getTrack(s, k);
            const uint32_t at = word(s.tracks + 4 * k);
            resolve(at);
            if ((t.getKind() & 0x7) == TRACK_STATE) {
                for (uint32_t key = 0; key < t.getKeyNum(); ++key)
                    resolve(t.keys + kKeyBytes[TRACK_STATE] * key + 4);
            }
        }
    }
}

int32_t Animation::findSequence(const char* name) const
{
    const uint32_t hash = calcCrc32(name, 0xFFFFFFFFu);
    for (uint32_t i = 0; i < mSequences.size(); ++i) {
        if (mSequences[i].nameHash == hash)
            return int32_t(i);
    }
    return -1;
}

uint32_t Animation::getBlockId(const Sequence& sequence, uint32_t i) const
{
    return i < sequence.getBlockIdNum() ? word(sequence.blockIds + 4 * i) : 0;
}

Animation::Track Animation::getTrack(const Sequence& sequence, uint32_t i) const
{
    Track t;
    if (i >= sequence.getTrackNum())
        return t;
    const uint32_t at = word(sequence.tracks + 4 * i);
    t.target = word(at);
    t.word = word(at + 4);
    const bool member = headerBytes(t.getKind() & 0x7) == kHeaderWithMember;
    t.member = member ? word(at + 8) : 0;
    t.keys = at + headerBytes(t.getKind() & 0x7);
    return t;
}

float Animation::keyValue(const Track& track, uint32_t key, uint32_t component, uint32_t stride) const
{
    return real(track.keys + key * stride + 4 + 4 * component);
}

float Animation::advance(float t, float step, uint32_t length, bool loop)
{
    const float l = float(length);
    t += step;
    if (t >= l) {
        if (!loop)
            return l;
        if (length == 0)
            return 0.0f;
        while (t >= l)
            t -= l;
    } else if (t < 0.0f) {
        if (!loop)
            return 0.0f;
        while (t < 0.0f)
            t += l;
    }
    return t;
}

float Animation::evaluateWave(std::span<const uint32_t, kWaveWords> c, float t)
{
    auto asFloat = [&c](uint32_t i) {
        float v;
        std::memcpy(&v, &c[i], 4);
        return v;
    };
    const uint32_t shape = c[0] & 0xF;
    const uint32_t mode = (c[0] >> kWavePhaseShift) & 0xF;
    const uint32_t period = c[0] >> kWavePeriodShift;
    const float from = asFloat(1), to = asFloat(2), parameter = asFloat(3);
    if (period == 0)
        return from;
    const float p = float(period);
    float m = std::fmod(t, p);
    if (m < 0.0f)
        m += p;
    float phase;
    if (mode == 0) {
        phase = m / p;
    } else if (mode == 2) {
        phase = 1.0f - m / p;
    } else {
        const float r = std::round(m);
        const float h = float(period / 2);
        if (h == 0.0f)
            phase = 0.0f;
        else
            phase = r > h ? 1.0f - (r - h) / h : r / h;
    }
    switch (shape) {
        case 1:
            return from + (to - from) * phase;
        case 2:
            return from + (to - from) * std::pow(phase, parameter);
        case 3:
            return from + (to - from) * (std::sin(phase * kPi * 2.0f * parameter) + 1.0f) * 0.5f;
        case 4: {
            KxHermiteCurve curve;
            for (int i = 0; i < KxHermiteCurve::kKeyCount; ++i) {
                curve.x[i] = asFloat(4 + i);
                curve.y[i] = asFloat(12 + i);
            }
            return from + (to - from) * curve.evaluate(phase);
        }
        default:
            return from;
    }
}

void Animation::uvRows(uint32_t kind, const float (&key)[5], float (&out)[8])
{
    const float ou = key[0], ov = key[1], su = key[2], sv = key[3], a = key[4];
    if (a == 0.0f) {
        const float rows[8] = {su, 0, 0, ou, 0, sv, 0, ov};
        std::memcpy(out, rows, sizeof(rows));
        return;
    }
    const float c = std::cos(a), s = std::sin(a);
    if (kind == TRACK_UV_CENTRE) {
        const float rows[8] = {c * su, -(s * sv), 0, 0.5f * s - 0.5f * c + 0.5f + ou,
                               s * su, c * sv,    0, 0.5f - 0.5f * c - 0.5f * s + ov};
        std::memcpy(out, rows, sizeof(rows));
    } else {
        const float rows[8] = {su * c, -(su * s), 0, ou + su * (s * ov - c * ou),
                               sv * s, sv * c,    0, ov - sv * (s * ou + c * ov)};
        std::memcpy(out, rows, sizeof(rows));
    }
}

Animation::Value Animation::evaluate(const Track& track, float t, uint32_t length) const
{
    Value out;
    const uint32_t kind = track.getKind() & 0x7;
    const uint32_t keyNum = track.getKeyNum();
    if (keyNum == 0)
        return out;
    if (kind == TRACK_WAVE) {
        out.count = keyNum < 4 ? keyNum : 4;
        for (uint32_t i = 0; i < out.count; ++i) {
            uint32_t channel[kWaveWords];
            for (uint32_t w = 0; w < kWaveWords; ++w)
                channel[w] = word(track.keys + i * kKeyBytes[kind] + 4 * w);
            out.f[i] = evaluateWave(channel, t);
        }
        return out;
    }
    const uint32_t stride = kKeyBytes[kind];
    auto frameOf = [&](uint32_t k) { return float(word(track.keys + k * stride)); };
    const int32_t n = int32_t(std::lround(t));
    uint32_t i = 0;
    for (uint32_t k = 0; k < keyNum; ++k) {
        if (int32_t(word(track.keys + k * stride)) <= n)
            i = k;
    }
    if (kind == TRACK_INT || kind == TRACK_STATE || kind == TRACK_TEXTURE) {
        out.word = word(track.keys + i * stride + 4);
        if (kind == TRACK_TEXTURE)
            out.texture = mTextures[out.word];
        return out;
    }
    const uint32_t interpolation = track.getInterpolation();
    const bool looping = interpolation == INTERP_LINEAR_LOOP || interpolation == INTERP_SPLINE_LOOP;
    const float l = float(length);
    // The key delta steps from i, wrapping by the length on looping tracks.
    auto neighbour = [&](int32_t delta) -> std::optional<KeyAt> {
        const int32_t k = int32_t(i) + delta;
        if (k >= 0 && k < int32_t(keyNum))
            return KeyAt{uint32_t(k), frameOf(uint32_t(k))};
        if (!looping)
            return std::nullopt;
        if (k < 0)
            return KeyAt{uint32_t(k + int32_t(keyNum)), frameOf(uint32_t(k + int32_t(keyNum))) - l};
        return KeyAt{uint32_t(k - int32_t(keyNum)), frameOf(uint32_t(k - int32_t(keyNum))) + l};
    };
    const uint32_t values = kKeyValues[kind];
    float result[5] = {};
    const float ti = frameOf(i);
    const bool interpolates = interpolation >= INTERP_LINEAR && interpolation <= INTERP_SPLINE_LOOP;
    const std::optional<KeyAt> next = interpolates ? neighbour(1) : std::nullopt;
    const std::optional<KeyAt> prev = neighbour(-1);
    const std::optional<KeyAt> after = neighbour(2);
    for (uint32_t c = 0; c < values; ++c) {
        const float vi = keyValue(track, i, c, stride);
        if (!next) {
            result[c] = vi;
            continue;
        }
        const float vn = keyValue(track, next->index, c, stride);
        const float s = fraction(t, ti, next->frame);
        if (interpolation == INTERP_LINEAR || interpolation == INTERP_LINEAR_LOOP) {
            result[c] = (1.0f - s) * vi + s * vn;
            continue;
        }
        const float d = next->frame - ti;
        float m0 = vn - vi;
        float m1 = vn - vi;
        if (prev) {
            const float vp = keyValue(track, prev->index, c, stride);
            m0 = (vn - (vp + (vi - vp) * fraction(ti - d, prev->frame, ti))) * 0.5f;
        }
        if (after) {
            const float va = keyValue(track, after->index, c, stride);
            m1 = ((vn + (va - vn) * fraction(next->frame + d, next->frame, after->frame)) - vi) * 0.5f;
        }
        const float s2 = s * s, s3 = s2 * s;
        result[c] = (2 * vi - 2 * vn + m0 + m1) * s3 + (3 * vn - 3 * vi - 2 * m0 - m1) * s2 + m0 * s + vi;
    }
    if (kind == TRACK_UV_CENTRE || kind == TRACK_UV_PIVOT) {
        const float key[5] = {result[0], result[1], result[2], result[3], result[4]};
        uvRows(kind, key, out.f);
        out.count = 8;
        return out;
    }
    std::memcpy(out.f, result, values * sizeof(float));
    out.count = values;
    return out;
}

} // namespace nDraw
