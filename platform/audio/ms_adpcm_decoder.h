#pragma once
#include <cstdint>

namespace platform::audio {

// MS-ADPCM blocks as the voices play them: a header per channel
// (predictor index, delta, sample 1, sample 2, little-endian), then 4-bit
// codes, high nibble first, channels interleaved code by code, with the
// seven standard coefficient pairs.
struct MsAdpcm {
    static constexpr uint32_t kHeaderBytesPerChannel = 7;
    static constexpr uint32_t kPredictorNum = 7;

    // Frames one block of blockAlign bytes decodes to; 0 when the block
    // cannot hold the headers.
    static uint32_t framesPerBlock(uint32_t blockAlign, uint32_t channels);
    // Decodes one block into interleaved 16-bit frames (framesPerBlock of
    // them). False, with nothing written, for 0 or more than 2 channels,
    // a block too short for its headers or a predictor index above 6.
    static bool decodeBlock(const uint8_t* block, uint32_t blockAlign, uint32_t channels, int16_t* outFrames);
};

} // namespace platform::audio
