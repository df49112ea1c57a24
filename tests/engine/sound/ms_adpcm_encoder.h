#pragma once
#include <algorithm>
#include <cstdint>
#include <vector>

// A small MS-ADPCM encoder and decoder for tests: blocks of a fixed size,
// each starting with a header per channel (predictor, delta, two samples),
// then 4-bit codes, channels interleaved nibble by nibble. The encoder
// always uses predictor 1 (coefficients 512, -256).
namespace msadpcm {

inline constexpr int16_t kCoef1[7] = {256, 512, 0, 192, 240, 460, 392};
inline constexpr int16_t kCoef2[7] = {0, -256, 0, 64, 0, -208, -232};
inline constexpr int32_t kAdapt[16] = {230, 230, 230, 230, 307, 409, 512, 614, 768, 614, 512, 409, 307, 230, 230, 230};

// Frames per block for the block size.
inline uint32_t samplesPerBlock(uint32_t blockAlign, uint32_t channels)
{
    return (blockAlign - 7 * channels) * 8 / (4 * channels) + 2;
}

struct Channel {
    int32_t predictor = 0;
    int32_t delta = 16;
    int32_t sample1 = 0;
    int32_t sample2 = 0;

    int32_t predict() const { return (sample1 * kCoef1[predictor] + sample2 * kCoef2[predictor]) >> 8; }
    // Applies a code and returns the new sample.
    int32_t apply(int32_t code)
    {
        const int32_t signedCode = code >= 8 ? code - 16 : code;
        const int32_t sample = std::clamp(predict() + signedCode * delta, -32768, 32767);
        sample2 = sample1;
        sample1 = sample;
        delta = std::max(16, (kAdapt[code] * delta) >> 8);
        return sample;
    }
};

inline void put16(std::vector<uint8_t>& out, int32_t v)
{
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

// Interleaved 16-bit frames into whole blocks (the last one padded with
// silence). Each block predicts by linear extrapolation (predictor 1) and
// starts its step from the first difference.
inline std::vector<uint8_t> encode(const std::vector<int16_t>& pcm, uint32_t channels, uint32_t blockAlign)
{
    std::vector<uint8_t> out;
    const uint32_t perBlock = samplesPerBlock(blockAlign, channels);
    const size_t frames = pcm.size() / channels;
    auto at = [&](size_t frame, uint32_t c) -> int32_t { return frame < frames ? pcm[frame * channels + c] : 0; };
    for (size_t first = 0; first < frames; first += perBlock) {
        std::vector<Channel> state(channels);
        for (uint32_t c = 0; c < channels; ++c) {
            state[c].sample1 = at(first + 1, c);
            state[c].sample2 = at(first, c);
            state[c].predictor = 1;
            state[c].delta = std::max(16, std::abs(at(first + 2, c) - state[c].predict()) / 2);
        }
        for (uint32_t c = 0; c < channels; ++c)
            out.push_back(1);
        for (uint32_t c = 0; c < channels; ++c)
            put16(out, state[c].delta);
        for (uint32_t c = 0; c < channels; ++c)
            put16(out, state[c].sample1);
        for (uint32_t c = 0; c < channels; ++c)
            put16(out, state[c].sample2);
        int nibbleHigh = -1;
        for (uint32_t i = 2; i < perBlock; ++i) {
            for (uint32_t c = 0; c < channels; ++c) {
                Channel& ch = state[c];
                const int32_t error = at(first + i, c) - ch.predict();
                const int32_t step =
                    std::clamp((error + (error >= 0 ? ch.delta / 2 : -ch.delta / 2)) / ch.delta, -8, 7);
                const int32_t code = step & 15;
                ch.apply(code);
                if (nibbleHigh < 0) {
                    nibbleHigh = code;
                } else {
                    out.push_back(static_cast<uint8_t>((nibbleHigh << 4) | code));
                    nibbleHigh = -1;
                }
            }
        }
        if (nibbleHigh >= 0)
            out.push_back(static_cast<uint8_t>(nibbleHigh << 4));
        out.resize(out.size() + (blockAlign - out.size() % blockAlign) % blockAlign, 0);
    }
    return out;
}

inline std::vector<int16_t> decode(const std::vector<uint8_t>& data, uint32_t channels, uint32_t blockAlign)
{
    std::vector<int16_t> pcm;
    const uint32_t perBlock = samplesPerBlock(blockAlign, channels);
    for (size_t block = 0; block + blockAlign <= data.size(); block += blockAlign) {
        const uint8_t* p = data.data() + block;
        auto s16 = [&](size_t at) { return static_cast<int16_t>(p[at] | (p[at + 1] << 8)); };
        std::vector<Channel> state(channels);
        for (uint32_t c = 0; c < channels; ++c) {
            state[c].predictor = std::min<int32_t>(p[c], 6);
            state[c].delta = s16(channels + 2 * c);
            state[c].sample1 = s16(3 * channels + 2 * c);
            state[c].sample2 = s16(5 * channels + 2 * c);
        }
        for (uint32_t c = 0; c < channels; ++c)
            pcm.push_back(static_cast<int16_t>(state[c].sample2));
        for (uint32_t c = 0; c < channels; ++c)
            pcm.push_back(static_cast<int16_t>(state[c].sample1));
        size_t nibble = 0;
        const uint8_t* codes = p + 7 * channels;
        for (uint32_t i = 2; i < perBlock; ++i) {
            for (uint32_t c = 0; c < channels; ++c, ++nibble) {
                const uint8_t byte = codes[nibble / 2];
                const int32_t code = nibble % 2 == 0 ? byte >> 4 : byte & 15;
                pcm.push_back(static_cast<int16_t>(state[c].apply(code)));
            }
        }
    }
    return pcm;
}

} // namespace msadpcm
