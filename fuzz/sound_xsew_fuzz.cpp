// Loads arbitrary bytes as an MS-ADPCM wave ("xsew"): a wave that loads
// keeps its data inside the file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/core/io/memory_stream.h"
#include "engine/sound/sound_source_ms_adpcm.h"

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> copy(data, data + size);
    KxMemoryStream stream(copy.data(), static_cast<uint32_t>(copy.size()), KxMemoryStream::FLAG_READ);
    rSoundSourceMSADPCM wave;
    if (wave.load(&stream)) {
        check(uint64_t(wave.getDataOffset()) + wave.getDataSize() <= size);
        const uint8_t* bytes = nullptr;
        uint32_t samples = 0;
        check(wave.getData(&bytes, &samples) && bytes == copy.data() + wave.getDataOffset());
    }
    check(wave.getAccessCount() == 0);
    return 0;
}
