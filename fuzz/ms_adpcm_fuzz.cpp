// Decodes arbitrary bytes as MS-ADPCM blocks, mono and stereo, the way a
// source voice plays them from memory: the first byte picks the channel
// count and the block size, the rest are blocks. Checks that a decoded
// block starts with its header samples.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/audio/audio_engine.h"
#include "platform/audio/ms_adpcm_decoder.h"

using namespace platform::audio;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) {
        return 0;
    }
    const uint32_t channels = (data[0] & 1) + 1;
    const uint32_t blockAlign = (data[0] & 2) ? 70 * channels : 7 * channels + (data[0] >> 2);
    const uint32_t frames = MsAdpcm::framesPerBlock(blockAlign, channels);
    std::vector<int16_t> out(size_t(frames) * channels);
    for (size_t at = 1; at + blockAlign <= size; at += blockAlign) {
        const uint8_t* block = data + at;
        if (MsAdpcm::decodeBlock(block, blockAlign, channels, out.data())) {
            const int16_t sample2 = int16_t(uint16_t(block[5 * channels] | block[5 * channels + 1] << 8));
            if (out[0] != sample2) {
                std::abort();
            }
        }
    }
    // The same bytes through a voice of the null output.
    if (size > 1 && (data[0] & 2)) {
        AudioEngine engine(AudioBackend::NullManual, 2);
        engine.createMasterVoice(2);
        AudioSourceVoice* voice = engine.createSourceVoice({SampleFormat::MsAdpcm, channels, 4});
        AudioBuffer buffer{data + 1, uint32_t(size - 1)};
        buffer.loopCount = 2;
        if (voice->submitBuffer(buffer)) {
            voice->setFrequencyRatio(1.7f);
            engine.startEngine();
            voice->start();
            engine.pump(2);
        }
    }
    return 0;
}
