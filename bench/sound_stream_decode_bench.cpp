// Ogg Vorbis stream decoding, 10 s of 48 kHz stereo: the engine's stream
// path (the load thread's decode into the stream voice's four 128 KiB
// slots, each slot handed back as if played) against plain vorbisfile's
// ov_read into one 128 KiB buffer, both over the same bytes in memory.
#include <benchmark/benchmark.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/core/io/memory_stream.h"
#include "engine/sound/sound_source_ogg_vorbis.h"
#include "engine/sound/sound_voice.h"
#include "tests/engine/sound/sound_test_sources.h"

namespace {

constexpr uint32_t kFrames = 48000 * 10;

const std::vector<uint8_t>& oggBytes()
{
    static const std::vector<uint8_t> bytes = [] {
        OggOptions o;
        o.rate = 48000;
        o.frames = kFrames;
        return encodeOggVorbis(o);
    }();
    return bytes;
}

void engineStreamPath(benchmark::State& state)
{
    const std::vector<uint8_t>& bytes = oggBytes();
    auto* source = new rSoundSourceOggVorbis;
    KxMemoryStream memory(const_cast<uint8_t*>(bytes.data()), uint32_t(bytes.size()), KxMemoryStream::FLAG_READ);
    if (!source->load(&memory)) {
        state.SkipWithError("the source did not load");
        source->release();
        return;
    }
    cSoundStreamVoice voice(nullptr);
    uint64_t frames = 0;
    for (auto _ : state) {
        voice.reset();
        voice.openDecoder(source);
        voice.prefill(0);
        while (voice.getDecodePosition() < source->getSamples()) {
            for (uint32_t i = 0; i < cSoundStreamVoice::kSlotNum; ++i) {
                voice.onBufferEnd(nullptr);
            }
            if (!voice.decodeFree()) {
                state.SkipWithError("a read failed");
                break;
            }
        }
        frames += voice.getDecodePosition();
        benchmark::DoNotOptimize(voice.getSlot(0)[100]);
    }
    voice.reset();
    source->release();
    state.SetItemsProcessed(int64_t(frames));
}

struct MemoryFile {
    const std::vector<uint8_t>* bytes;
    size_t at = 0;
};

size_t readMemory(void* out, size_t size, size_t count, void* data)
{
    auto* file = static_cast<MemoryFile*>(data);
    const size_t n = std::min(size * count, file->bytes->size() - file->at);
    std::memcpy(out, file->bytes->data() + file->at, n);
    file->at += n;
    return size ? n / size : 0;
}

int seekMemory(void* data, ogg_int64_t offset, int whence)
{
    auto* file = static_cast<MemoryFile*>(data);
    const int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? int64_t(file->at) : int64_t(file->bytes->size());
    const int64_t to = base + offset;
    if (to < 0 || to > int64_t(file->bytes->size())) {
        return -1;
    }
    file->at = size_t(to);
    return 0;
}

long tellMemory(void* data)
{
    return long(static_cast<MemoryFile*>(data)->at);
}

void plainOvRead(benchmark::State& state)
{
    std::vector<char> buffer(0x20000);
    uint64_t frames = 0;
    for (auto _ : state) {
        MemoryFile file{&oggBytes()};
        OggVorbis_File vf;
        const ov_callbacks callbacks = {&readMemory, &seekMemory, nullptr, &tellMemory};
        if (ov_open_callbacks(&file, &vf, nullptr, 0, callbacks) != 0) {
            state.SkipWithError("vorbisfile did not open");
            break;
        }
        const uint64_t frameBytes = uint64_t(ov_info(&vf, -1)->channels) * 2;
        int section = 0;
        uint64_t got = 0;
        for (;;) {
            const long n = ov_read(&vf, buffer.data(), int(buffer.size()), 0, 2, 1, &section);
            if (n <= 0) {
                break;
            }
            got += uint64_t(n);
        }
        ov_clear(&vf);
        frames += got / frameBytes;
        benchmark::DoNotOptimize(buffer[100]);
    }
    state.SetItemsProcessed(int64_t(frames));
}

} // namespace

BENCHMARK(engineStreamPath)->Unit(benchmark::kMillisecond);
BENCHMARK(plainOvRead)->Unit(benchmark::kMillisecond);
