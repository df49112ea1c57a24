// A generated WMV2/WMAv2 film decoded to its end through our film reader
// (which also packs each picture as YV12 and turns the audio into 16-bit
// PCM) against libav's own send/receive decode loop over the same bytes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/film/film_reader_av.h"
#include "tests/fixtures/film_clip_writer.h"
#include "tests/fixtures/memory_film_source.h"

namespace {

const std::vector<uint8_t>& clip()
{
    static const std::vector<uint8_t> bytes = [] {
        kx::test::FilmClipDesc desc;
        desc.width = 320;
        desc.height = 240;
        desc.frames = 60;
        desc.framesPerSecond = 30;
        desc.keyInterval = 15;
        return kx::test::writeFilmClip(desc);
    }();
    return bytes;
}

void BM_FilmReader(benchmark::State& state)
{
    if (clip().empty()) {
        state.SkipWithError("no WMV2/WMAv2 encoder");
        return;
    }
    for (auto _ : state) {
        kx::test::MemoryFilmSource source(clip());
        std::unique_ptr<platform::film::Reader> reader = platform::film::createAvReader();
        if (reader->open(&source) != nFilmResult::S_OK) {
            state.SkipWithError("open failed");
            return;
        }
        platform::film::Sample sample;
        uint32_t samples = 0;
        while (reader->getNextSample(&sample) == nFilmResult::S_OK)
            ++samples;
        benchmark::DoNotOptimize(samples);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(clip().size()));
}
BENCHMARK(BM_FilmReader)->Unit(benchmark::kMillisecond);

struct Memory {
    const std::vector<uint8_t>* bytes;
    size_t position = 0;
};

int readMemory(void* opaque, uint8_t* buffer, int size)
{
    auto* m = static_cast<Memory*>(opaque);
    const size_t left = m->bytes->size() - m->position;
    const size_t n = std::min(left, size_t(size));
    if (n == 0)
        return AVERROR_EOF;
    std::memcpy(buffer, m->bytes->data() + m->position, n);
    m->position += n;
    return int(n);
}

int64_t seekMemory(void* opaque, int64_t offset, int whence)
{
    auto* m = static_cast<Memory*>(opaque);
    if (whence & AVSEEK_SIZE)
        return int64_t(m->bytes->size());
    const int64_t base = (whence & 3) == SEEK_CUR   ? int64_t(m->position)
                         : (whence & 3) == SEEK_END ? int64_t(m->bytes->size())
                                                    : 0;
    m->position = size_t(std::clamp<int64_t>(base + offset, 0, int64_t(m->bytes->size())));
    return int64_t(m->position);
}

void BM_LibavDecodeLoop(benchmark::State& state)
{
    if (clip().empty()) {
        state.SkipWithError("no WMV2/WMAv2 encoder");
        return;
    }
    for (auto _ : state) {
        Memory memory{&clip()};
        AVFormatContext* format = avformat_alloc_context();
        auto* buffer = static_cast<uint8_t*>(av_malloc(32 * 1024));
        format->pb = avio_alloc_context(buffer, 32 * 1024, 0, &memory, readMemory, nullptr, seekMemory);
        format->flags |= AVFMT_FLAG_CUSTOM_IO;
        AVIOContext* io = format->pb;
        if (avformat_open_input(&format, nullptr, av_find_input_format("asf"), nullptr) < 0 ||
            avformat_find_stream_info(format, nullptr) < 0) {
            state.SkipWithError("open failed");
            return;
        }
        std::vector<AVCodecContext*> decoders(format->nb_streams, nullptr);
        for (unsigned i = 0; i < format->nb_streams; ++i) {
            const AVCodec* codec = avcodec_find_decoder(format->streams[i]->codecpar->codec_id);
            decoders[i] = avcodec_alloc_context3(codec);
            decoders[i]->thread_count = 1;
            avcodec_parameters_to_context(decoders[i], format->streams[i]->codecpar);
            avcodec_open2(decoders[i], codec, nullptr);
        }
        AVPacket* packet = av_packet_alloc();
        AVFrame* frame = av_frame_alloc();
        uint32_t frames = 0;
        auto receive = [&](AVCodecContext* decoder) {
            while (avcodec_receive_frame(decoder, frame) == 0) {
                ++frames;
                av_frame_unref(frame);
            }
        };
        while (av_read_frame(format, packet) >= 0) {
            AVCodecContext* decoder = decoders[packet->stream_index];
            if (avcodec_send_packet(decoder, packet) == 0)
                receive(decoder);
            av_packet_unref(packet);
        }
        for (AVCodecContext* decoder : decoders) {
            avcodec_send_packet(decoder, nullptr);
            receive(decoder);
        }
        benchmark::DoNotOptimize(frames);
        av_frame_free(&frame);
        av_packet_free(&packet);
        for (AVCodecContext*& decoder : decoders)
            avcodec_free_context(&decoder);
        avformat_close_input(&format);
        av_freep(&io->buffer);
        avio_context_free(&io);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(clip().size()));
}
BENCHMARK(BM_LibavDecodeLoop)->Unit(benchmark::kMillisecond);

} // namespace
