#include "platform/film/film_reader_av.h"

#include <cstring>
#include <mutex>
#include <string_view>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace platform::film {

namespace {

using namespace nFilmResult;

constexpr int kIoBufferSize = 32 * 1024;
constexpr AVRational kTicks = {1, 10000000}; // 100 ns
constexpr int64_t kTicksPerSecond = 10000000;
// Stream information is read from at most this much of the file.
constexpr int64_t kProbeBytes = 1 << 20;
constexpr uint32_t kOutputBits = 16;
constexpr uint32_t kMaxChannels = 8;
constexpr uint32_t kStatNoName = 1;
constexpr uint32_t kVideoOutput = 0;
constexpr uint32_t kAudioOutput = 1;

// One decoded stream: its index in the file and its decoder.
struct Track {
    int index = -1;
    AVCodecContext* codec = nullptr;
    // The decoder has been told the data ended and has given everything.
    bool flushed = false;
    // Where the last frame ended: the time of a frame that carries none.
    uint64_t nextTime = 0;
    bool present() const { return codec != nullptr; }
};

int readBytes(void* opaque, uint8_t* buffer, int size)
{
    uint32_t read = 0;
    const uint32_t result = static_cast<ByteSource*>(opaque)->Read(buffer, uint32_t(size), &read);
    if (failed(result))
        return AVERROR(EIO);
    if (result == S_FALSE || read == 0)
        return AVERROR_EOF;
    return int(read < uint32_t(size) ? read : uint32_t(size));
}

int64_t seekBytes(void* opaque, int64_t offset, int whence)
{
    auto* source = static_cast<ByteSource*>(opaque);
    if (whence & AVSEEK_SIZE) {
        StreamStat stat;
        if (failed(source->Stat(&stat, kStatNoName)))
            return -1;
        return int64_t(stat.size);
    }
    uint32_t origin = 0;
    switch (whence & ~AVSEEK_FORCE) {
        case SEEK_SET:
            origin = 0;
            break;
        case SEEK_CUR:
            origin = 1;
            break;
        case SEEK_END:
            origin = 2;
            break;
        default:
            return -1;
    }
    uint64_t position = 0;
    if (failed(source->Seek(offset, origin, &position)))
        return -1;
    return int64_t(position);
}

class AvReader : public Reader {
public:
    AvReader() = default;
    ~AvReader() override { release(); }
    AvReader(const AvReader&) = delete;
    AvReader& operator=(const AvReader&) = delete;

    uint32_t open(ByteSource* source) override
    {
        if (!source)
            return E_POINTER;
        if (mpFormat)
            return E_UNEXPECTED;
        if (!openFile(source)) {
            release();
            return E_FAIL;
        }
        return S_OK;
    }

    uint32_t getOutputCount(uint32_t* count) override
    {
        if (!count)
            return E_POINTER;
        if (!mpFormat)
            return E_UNEXPECTED;
        *count = mAudio.present() ? 2 : 1;
        return S_OK;
    }

    uint32_t getOutputProps(uint32_t output, MediaType* type) override { return getOutputFormat(output, 0, type); }

    uint32_t getOutputFormatCount(uint32_t output, uint32_t* count) override
    {
        if (!count)
            return E_POINTER;
        if (!hasOutput(output))
            return E_INVALIDARG;
        *count = 1;
        return S_OK;
    }

    uint32_t getOutputFormat(uint32_t output, uint32_t format, MediaType* type) override
    {
        if (!type)
            return E_POINTER;
        if (!hasOutput(output) || format != 0)
            return E_INVALIDARG;
        *type = offered(output);
        return S_OK;
    }

    uint32_t setOutputProps(uint32_t output, const MediaType& type) override
    {
        if (!hasOutput(output))
            return E_INVALIDARG;
        const MediaType o = offered(output);
        const bool same = type.kind == o.kind && type.subtype == o.subtype && type.width == o.width &&
                          type.height == o.height && type.samplesPerSecond == o.samplesPerSecond &&
                          type.bitsPerSample == o.bitsPerSample && type.channels == o.channels &&
                          !type.temporalCompression;
        return same ? S_OK : E_INVALIDARG;
    }

    uint32_t getStreamNumberForOutput(uint32_t output, uint16_t* stream) override
    {
        if (!stream)
            return E_POINTER;
        if (!hasOutput(output))
            return E_INVALIDARG;
        *stream = streamNumber(output == kVideoOutput ? mVideo : mAudio);
        return S_OK;
    }

    uint32_t setOutputSetting(uint32_t output, const char* name, uint32_t) override
    {
        if (!name)
            return E_POINTER;
        if (!hasOutput(output))
            return E_INVALIDARG;
        const std::string_view n(name);
        const bool known = n == "EnableDiscreteOutput" || n == "VideoSampleDurations" || n == "SpeakerConfig";
        return known ? S_OK : E_INVALIDARG;
    }

    uint32_t getDuration(uint64_t* duration) override
    {
        if (!duration)
            return E_POINTER;
        if (!mpFormat)
            return E_UNEXPECTED;
        if (mpFormat->duration == AV_NOPTS_VALUE || mpFormat->duration <= 0)
            return E_FAIL;
        *duration = uint64_t(av_rescale_q(mpFormat->duration, AV_TIME_BASE_Q, kTicks));
        return S_OK;
    }

    uint32_t setReadStreamSamples(uint16_t stream, bool compressed) override
    {
        if (!mpFormat)
            return E_UNEXPECTED;
        if (stream != streamNumber(mVideo) && (!mAudio.present() || stream != streamNumber(mAudio)))
            return E_INVALIDARG;
        return compressed ? E_NOTIMPL : S_OK;
    }

    uint32_t setRange(uint64_t start, int64_t) override
    {
        if (!mpFormat)
            return E_UNEXPECTED;
        if (start > uint64_t(INT64_MAX / 2))
            return E_INVALIDARG;
        const int64_t target = av_rescale_q(int64_t(start), kTicks, AV_TIME_BASE_Q) + startTime();
        if (av_seek_frame(mpFormat, -1, target, AVSEEK_FLAG_BACKWARD) < 0)
            return E_FAIL;
        for (Track* t : {&mVideo, &mAudio}) {
            if (t->present())
                avcodec_flush_buffers(t->codec);
            t->flushed = false;
            t->nextTime = start;
        }
        mpDraining = nullptr;
        mbEndOfFile = false;
        mRangeStart = start;
        return S_OK;
    }

    uint32_t getNextSample(Sample* sample) override
    {
        if (!sample)
            return E_POINTER;
        if (!mpFormat)
            return E_UNEXPECTED;
        for (;;) {
            if (mpDraining) {
                const int got = avcodec_receive_frame(mpDraining->codec, mpFrame);
                if (got == 0) {
                    const bool made = mpDraining == &mVideo ? videoSample(*sample) : audioSample(*sample);
                    av_frame_unref(mpFrame);
                    if (made)
                        return S_OK;
                    continue;
                }
                if (got == AVERROR_EOF)
                    mpDraining->flushed = true;
                mpDraining = nullptr;
                continue;
            }
            if (mbEndOfFile) {
                Track* open = nullptr;
                for (Track* t : {&mVideo, &mAudio}) {
                    if (!open && t->present() && !t->flushed)
                        open = t;
                }
                if (!open)
                    return NS_E_NO_MORE_SAMPLES;
                if (avcodec_send_packet(open->codec, nullptr) < 0)
                    open->flushed = true;
                else
                    mpDraining = open;
                continue;
            }
            // A broken file ends its data where the demuxer gives up.
            if (av_read_frame(mpFormat, mpPacket) < 0) {
                mbEndOfFile = true;
                continue;
            }
            Track* track = mpPacket->stream_index == mVideo.index   ? &mVideo
                           : mpPacket->stream_index == mAudio.index ? &mAudio
                                                                    : nullptr;
            // A packet the decoder refuses is skipped.
            if (track && track->present() && avcodec_send_packet(track->codec, mpPacket) == 0)
                mpDraining = track;
            av_packet_unref(mpPacket);
        }
    }

private:
    bool openFile(ByteSource* source)
    {
        mpFormat = avformat_alloc_context();
        mpFrame = av_frame_alloc();
        mpPacket = av_packet_alloc();
        auto* buffer = static_cast<uint8_t*>(av_malloc(kIoBufferSize));
        if (!mpFormat || !mpFrame || !mpPacket || !buffer) {
            av_free(buffer);
            return false;
        }
        mpIo = avio_alloc_context(buffer, kIoBufferSize, 0, source, readBytes, nullptr, seekBytes);
        if (!mpIo) {
            av_free(buffer);
            return false;
        }
        mpFormat->pb = mpIo;
        mpFormat->flags |= AVFMT_FLAG_CUSTOM_IO;
        mpFormat->probesize = kProbeBytes;
        const AVInputFormat* asf = av_find_input_format("asf");
        // On failure the library frees the context (not our input).
        if (!asf || avformat_open_input(&mpFormat, nullptr, asf, nullptr) < 0)
            return false;
        if (avformat_find_stream_info(mpFormat, nullptr) < 0)
            return false;
        for (unsigned i = 0; i < mpFormat->nb_streams; ++i) {
            const AVStream* s = mpFormat->streams[i];
            const AVMediaType type = s->codecpar->codec_type;
            if (type == AVMEDIA_TYPE_VIDEO && !mVideo.present() && !(s->disposition & AV_DISPOSITION_ATTACHED_PIC))
                openTrack(int(i), mVideo);
            else if (type == AVMEDIA_TYPE_AUDIO && !mAudio.present())
                openTrack(int(i), mAudio);
        }
        if (!mVideo.present())
            return false;
        const AVCodecParameters* video = mpFormat->streams[mVideo.index]->codecpar;
        mWidth = uint32_t(video->width) & ~1u;
        mHeight = uint32_t(video->height) & ~1u;
        if (video->width < 0 || video->height < 0 || mWidth > kMaxFilmSide || mHeight > kMaxFilmSide)
            return false;
        const AVRational rate = av_guess_frame_rate(mpFormat, mpFormat->streams[mVideo.index], nullptr);
        if (rate.num > 0 && rate.den > 0)
            mTimePerFrame = uint64_t(av_rescale(kTicksPerSecond, rate.den, rate.num));
        if (mAudio.present()) {
            const AVChannelLayout& layout = mAudio.codec->ch_layout;
            if (layout.nb_channels < 1 || uint32_t(layout.nb_channels) > kMaxChannels || mAudio.codec->sample_rate <= 0)
                closeTrack(mAudio);
        }
        return true;
    }

    // Opens the stream's decoder; a stream nothing decodes stays closed.
    void openTrack(int index, Track& track)
    {
        const AVCodecParameters* parameters = mpFormat->streams[index]->codecpar;
        const AVCodec* decoder = avcodec_find_decoder(parameters->codec_id);
        if (!decoder)
            return;
        track.codec = avcodec_alloc_context3(decoder);
        if (!track.codec)
            return;
        track.codec->thread_count = 1;
        track.codec->max_pixels = int64_t(kMaxFilmSide) * kMaxFilmSide;
        if (avcodec_parameters_to_context(track.codec, parameters) < 0 ||
            avcodec_open2(track.codec, decoder, nullptr) < 0) {
            closeTrack(track);
            return;
        }
        track.index = index;
    }

    static void closeTrack(Track& track)
    {
        avcodec_free_context(&track.codec);
        track = Track();
    }

    void release()
    {
        closeTrack(mVideo);
        closeTrack(mAudio);
        if (mpFormat)
            avformat_close_input(&mpFormat);
        if (mpIo) {
            av_freep(&mpIo->buffer);
            avio_context_free(&mpIo);
        }
        av_frame_free(&mpFrame);
        av_packet_free(&mpPacket);
        sws_freeContext(mpScale);
        mpScale = nullptr;
        swr_free(&mpResample);
        mpDraining = nullptr;
    }

    bool hasOutput(uint32_t output) const
    {
        return mpFormat && (output == kVideoOutput || (output == kAudioOutput && mAudio.present()));
    }

    static uint16_t streamNumber(const Track& track) { return uint16_t(track.index + 1); }

    MediaType offered(uint32_t output) const
    {
        MediaType type;
        if (output == kVideoOutput) {
            type.kind = MediaKind::Video;
            type.subtype = MediaSubtype::YV12;
            type.width = mWidth;
            type.height = mHeight;
            type.timePerFrame = mTimePerFrame;
        } else {
            type.kind = MediaKind::Audio;
            type.subtype = MediaSubtype::PCM;
            type.samplesPerSecond = uint32_t(mAudio.codec->sample_rate);
            type.bitsPerSample = kOutputBits;
            type.channels = uint32_t(mAudio.codec->ch_layout.nb_channels);
        }
        return type;
    }

    int64_t startTime() const { return mpFormat->start_time == AV_NOPTS_VALUE ? 0 : mpFormat->start_time; }

    // The frame's time from the start of the film; false before the range.
    bool frameTime(Track& track, uint64_t duration, Sample& out) const
    {
        const AVRational base = mpFormat->streams[track.index]->time_base;
        if (mpFrame->best_effort_timestamp != AV_NOPTS_VALUE && base.num > 0 && base.den > 0) {
            const int64_t time = av_rescale_q(mpFrame->best_effort_timestamp, base, kTicks) -
                                 av_rescale_q(startTime(), AV_TIME_BASE_Q, kTicks);
            out.time = time > 0 ? uint64_t(time) : 0;
        } else {
            out.time = track.nextTime;
        }
        track.nextTime = out.time + duration;
        out.duration = duration;
        out.stream = streamNumber(track);
        return out.time + duration > mRangeStart || (duration == 0 && out.time >= mRangeStart);
    }

    bool videoSample(Sample& out)
    {
        uint64_t duration = mTimePerFrame;
        const AVRational base = mpFormat->streams[mVideo.index]->time_base;
        if (mpFrame->pkt_duration > 0 && base.num > 0 && base.den > 0)
            duration = uint64_t(av_rescale_q(mpFrame->pkt_duration, base, kTicks));
        if (!frameTime(mVideo, duration, out))
            return false;
        out.flags = mpFrame->key_frame ? kSampleCleanPoint : 0;
        const size_t area = size_t(mWidth) * mHeight;
        mBytes.resize(area + area / 2);
        uint8_t* planes[3] = {mBytes.data(), mBytes.data() + area + area / 4, mBytes.data() + area};
        if (mpFrame->decode_error_flags || (mpFrame->flags & AV_FRAME_FLAG_CORRUPT) || !picture(planes)) {
            out.flags |= kSampleDataLoss;
            out.data = nullptr;
            out.length = 0;
            return true;
        }
        out.data = mBytes.data();
        out.length = uint32_t(mBytes.size());
        return true;
    }

    // Writes the frame as 4:2:0 planes of the offered size into Y, U, V.
    bool picture(uint8_t* const planes[3])
    {
        const int width = mpFrame->width, height = mpFrame->height;
        const int linesizes[3] = {int(mWidth), int(mWidth / 2), int(mWidth / 2)};
        const AVPixelFormat format = AVPixelFormat(mpFrame->format);
        const bool planar420 = format == AV_PIX_FMT_YUV420P || format == AV_PIX_FMT_YUVJ420P;
        if (planar420 && (width & ~1) == int(mWidth) && (height & ~1) == int(mHeight)) {
            for (int p = 0; p < 3; ++p) {
                const int rows = p == 0 ? int(mHeight) : int(mHeight / 2);
                for (int row = 0; row < rows; ++row)
                    std::memcpy(planes[p] + size_t(row) * linesizes[p],
                                mpFrame->data[p] + ptrdiff_t(row) * mpFrame->linesize[p], size_t(linesizes[p]));
            }
            return true;
        }
        if (width <= 0 || height <= 0 || mWidth == 0 || mHeight == 0)
            return false;
        mpScale = sws_getCachedContext(mpScale, width, height, format, int(mWidth), int(mHeight), AV_PIX_FMT_YUV420P,
                                       SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (!mpScale)
            return false;
        uint8_t* destination[4] = {planes[0], planes[1], planes[2], nullptr};
        const int strides[4] = {linesizes[0], linesizes[1], linesizes[2], 0};
        return sws_scale(mpScale, mpFrame->data, mpFrame->linesize, 0, height, destination, strides) == int(mHeight);
    }

    bool audioSample(Sample& out)
    {
        const AVCodecContext* codec = mAudio.codec;
        const int channels = codec->ch_layout.nb_channels;
        // A frame that changes the offered rate or channels is dropped.
        if (mpFrame->ch_layout.nb_channels != channels || mpFrame->sample_rate != codec->sample_rate ||
            mpFrame->nb_samples <= 0)
            return false;
        const uint64_t duration = uint64_t(av_rescale(mpFrame->nb_samples, kTicksPerSecond, codec->sample_rate));
        if (!frameTime(mAudio, duration, out))
            return false;
        if (!mpResample || mResampleFormat != mpFrame->format) {
            swr_free(&mpResample);
            mResampleFormat = mpFrame->format;
            if (swr_alloc_set_opts2(&mpResample, &mpFrame->ch_layout, AV_SAMPLE_FMT_S16, mpFrame->sample_rate,
                                    &mpFrame->ch_layout, AVSampleFormat(mpFrame->format), mpFrame->sample_rate, 0,
                                    nullptr) < 0 ||
                swr_init(mpResample) < 0) {
                swr_free(&mpResample);
                return false;
            }
        }
        mBytes.resize(size_t(mpFrame->nb_samples) * size_t(channels) * (kOutputBits / 8));
        uint8_t* destination = mBytes.data();
        const int converted = swr_convert(mpResample, &destination, mpFrame->nb_samples,
                                          const_cast<const uint8_t**>(mpFrame->extended_data), mpFrame->nb_samples);
        if (converted <= 0)
            return false;
        out.data = mBytes.data();
        out.length = uint32_t(size_t(converted) * size_t(channels) * (kOutputBits / 8));
        out.flags = kSampleCleanPoint;
        return true;
    }

    AVFormatContext* mpFormat = nullptr;
    AVIOContext* mpIo = nullptr;
    AVFrame* mpFrame = nullptr;
    AVPacket* mpPacket = nullptr;
    SwsContext* mpScale = nullptr;
    SwrContext* mpResample = nullptr;
    int mResampleFormat = -1;
    Track mVideo;
    Track mAudio;
    // The track whose decoder is giving frames for the last packet sent.
    Track* mpDraining = nullptr;
    bool mbEndOfFile = false;
    uint64_t mRangeStart = 0;
    uint32_t mWidth = 0;
    uint32_t mHeight = 0;
    uint64_t mTimePerFrame = 0;
    // The last sample's bytes.
    std::vector<uint8_t> mBytes;
};

} // namespace

std::unique_ptr<Reader> createAvReader()
{
    // The library's notes on broken films are not ours to print.
    static std::once_flag quiet;
    std::call_once(quiet, [] { av_log_set_level(AV_LOG_FATAL); });
    return std::make_unique<AvReader>();
}

} // namespace platform::film
