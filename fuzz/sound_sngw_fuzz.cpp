// Loads arbitrary bytes as an Ogg Vorbis stream ("sngw", plain or
// scrambled); a stream that loads is decoded for a bounded number of steps,
// looping as its comments say, and its markers are searched.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/core/io/memory_stream.h"
#include "engine/sound/sound_source_ogg_vorbis.h"

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

constexpr uint32_t kSteps = 48;
constexpr uint32_t kBufferBytes = 8192;

void decodeSome(rSoundSourceOggVorbis& source)
{
    rSoundSourceOggVorbis::Decoder decoder;
    if (!source.openDecoder(&decoder))
        return;
    std::vector<float> buffer(kBufferBytes / 4);
    rSoundSourceOggVorbis::DecodeBlock block;
    block.mpBuffer = buffer.data();
    block.mBufferBytes = kBufferBytes;
    block.mpDecoder = &decoder;
    for (uint32_t step = 0; step < kSteps; ++step) {
        source.lock();
        source.decode(&block);
        source.unlock();
        check(block.mDecoded * source.getChannels() * 4 <= kBufferBytes);
        if (block.mDecoded == 0 && block.mPosition >= source.getSamples())
            break;
    }
    source.closeDecoder(&decoder);
    check(source.getAccessCount() == 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> copy(data, data + size);
    {
        KxMemoryStream stream(copy.data(), static_cast<uint32_t>(copy.size()), KxMemoryStream::FLAG_READ);
        rSoundSourceOggVorbis ogg;
        if (ogg.load(&stream)) {
            decodeSome(ogg);
            for (uint32_t position : {0u, 1u, ogg.getSamples() / 2, ogg.getSamples()})
                ogg.findNextMarker(position);
            for (uint32_t id = 0; id < 130; ++id)
                ogg.getMarkerPosition(ogg.findMarkerById(id));
        }
        check(ogg.getAccessCount() == 0);
    }
    return 0;
}
