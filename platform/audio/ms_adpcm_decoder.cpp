#include "platform/audio/ms_adpcm_decoder.h"

#include <algorithm>
#include <cstdint>

namespace platform::audio {

namespace {

constexpr int32_t kCoef1[MsAdpcm::kPredictorNum] = {256, 512, 0, 192, 240, 460, 392};
constexpr int32_t kCoef2[MsAdpcm::kPredictorNum] = {0, -256, 0, 64, 0, -208, -232};
constexpr int32_t kAdapt[16] = {230, 230, 230, 230, 307, 409, 512, 614, 768, 614, 512, 409, 307, 230, 230, 230};

int16_t read16(const uint8_t* p)
{
    return static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8)));
}

struct ChannelState {
    int32_t coef1 = 0;
    int32_t coef2 = 0;
    int32_t delta = 0;
    int32_t sample1 = 0;
    int32_t sample2 = 0;

    int16_t apply(uint32_t code)
    {
        const int32_t predicted = (sample1 * coef1 + sample2 * coef2) >> 8;
        const int32_t signedCode = code >= 8 ? int32_t(code) - 16 : int32_t(code);
        const int32_t sample = std::clamp(predicted + signedCode * delta, -32768, 32767);
        sample2 = sample1;
        sample1 = sample;
        // The step is a 16-bit quantity: a larger one wraps, and anything
        // below 16 (a wrapped one too) becomes 16, as every decoder of the
        // format does.
        delta = int16_t(uint16_t((kAdapt[code] * delta) >> 8));
        if (delta < 16) {
            delta = 16;
        }
        return static_cast<int16_t>(sample);
    }
};

} // namespace

uint32_t MsAdpcm::framesPerBlock(uint32_t blockAlign, uint32_t channels)
{
    if (channels == 0 || channels > 2 || blockAlign < kHeaderBytesPerChannel * channels) {
        return 0;
    }
    return (blockAlign - kHeaderBytesPerChannel * channels) * 2 / channels + 2;
}

bool MsAdpcm::decodeBlock(const uint8_t* block, uint32_t blockAlign, uint32_t channels, int16_t* outFrames)
{
    const uint32_t frames = framesPerBlock(blockAlign, channels);
    if (frames == 0) {
        return false;
    }
    ChannelState state[2];
    for (uint32_t c = 0; c < channels; ++c) {
        const uint8_t predictor = block[c];
        if (predictor >= kPredictorNum) {
            return false;
        }
        state[c].coef1 = kCoef1[predictor];
        state[c].coef2 = kCoef2[predictor];
        state[c].delta = read16(block + channels + 2 * c);
        state[c].sample1 = read16(block + 3 * channels + 2 * c);
        state[c].sample2 = read16(block + 5 * channels + 2 * c);
    }
    // The two header samples come out first, the older one first.
    for (uint32_t c = 0; c < channels; ++c) {
        outFrames[c] = static_cast<int16_t>(state[c].sample2);
        outFrames[channels + c] = static_cast<int16_t>(state[c].sample1);
    }
    const uint8_t* codes = block + kHeaderBytesPerChannel * channels;
    const uint32_t codeCount = (frames - 2) * channels;
    for (uint32_t i = 0; i < codeCount; ++i) {
        const uint32_t code = (i & 1) == 0 ? codes[i / 2] >> 4 : codes[i / 2] & 15;
        outFrames[2 * channels + i] = state[i % channels].apply(code);
    }
    return true;
}

} // namespace platform::audio
