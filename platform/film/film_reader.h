#pragma once
#include <cstdint>

#include "platform/film/film_result.h"

namespace platform::film {

// Stream statistics as a reader asks for them; every field but the type
// and the size stays zero.
struct StreamStat {
    const char* name = nullptr;
    uint32_t type = 0;
    uint64_t size = 0;
    uint64_t modifyTime = 0;
    uint64_t createTime = 0;
    uint64_t accessTime = 0;
    uint32_t mode = 0;
    uint32_t locksSupported = 0;
    uint8_t classId[16] = {};
    uint32_t stateBits = 0;
    uint32_t reserved = 0;
};

// The film bytes a reader reads; results are the nFilmResult codes.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual uint32_t Read(void* buffer, uint32_t count, uint32_t* read) = 0;
    // Origins 0 start, 1 current, 2 end (size plus move).
    virtual uint32_t Seek(int64_t move, uint32_t origin, uint64_t* newPosition) = 0;
    virtual uint32_t Stat(StreamStat* stat, uint32_t flag) = 0;
};

enum class MediaKind : uint32_t { Other = 0, Video = 1, Audio = 2 };
enum class MediaSubtype : uint32_t { Other = 0, YV12 = 1, PCM = 2 };

// One output's media type: a video picture format or an audio PCM format.
struct MediaType {
    MediaKind kind = MediaKind::Other;
    MediaSubtype subtype = MediaSubtype::Other;
    bool temporalCompression = false;
    uint32_t width = 0;
    uint32_t height = 0;
    // 100-nanosecond units.
    uint64_t timePerFrame = 0;
    uint32_t samplesPerSecond = 0;
    uint32_t bitsPerSample = 0;
    uint32_t channels = 0;
};

// Sample flags.
constexpr uint32_t kSampleCleanPoint = 1;
constexpr uint32_t kSampleDiscontinuity = 2;
constexpr uint32_t kSampleDataLoss = 4;

// A decoded sample; its bytes stay valid until the next call to the reader.
struct Sample {
    const uint8_t* data = nullptr;
    uint32_t length = 0;
    // 100-nanosecond units.
    uint64_t time = 0;
    uint64_t duration = 0;
    uint32_t flags = 0;
    uint16_t stream = 0;
};

// A synchronous film reader: opened over a byte source, it offers each
// output in a list of formats; the caller picks one per output and then
// pulls decoded samples of every stream in time order. Every call answers
// an nFilmResult code.
class Reader {
public:
    virtual ~Reader() = default;

    virtual uint32_t open(ByteSource* source) = 0;
    virtual uint32_t getOutputCount(uint32_t* count) = 0;
    // The output's current media type.
    virtual uint32_t getOutputProps(uint32_t output, MediaType* type) = 0;
    virtual uint32_t getOutputFormatCount(uint32_t output, uint32_t* count) = 0;
    virtual uint32_t getOutputFormat(uint32_t output, uint32_t format, MediaType* type) = 0;
    // Makes the type (one of the output's formats) the output's current one.
    virtual uint32_t setOutputProps(uint32_t output, const MediaType& type) = 0;
    virtual uint32_t getStreamNumberForOutput(uint32_t output, uint16_t* stream) = 0;
    // "EnableDiscreteOutput" and "VideoSampleDurations" (booleans) and
    // "SpeakerConfig" (a number).
    virtual uint32_t setOutputSetting(uint32_t output, const char* name, uint32_t value) = 0;
    // The "Duration" attribute in 100-nanosecond units.
    virtual uint32_t getDuration(uint64_t* duration) = 0;
    virtual uint32_t setReadStreamSamples(uint16_t stream, bool compressed) = 0;
    // Reading goes on from start (100-nanosecond units).
    virtual uint32_t setRange(uint64_t start, int64_t duration) = 0;
    // NS_E_NO_MORE_SAMPLES at the end of the data.
    virtual uint32_t getNextSample(Sample* sample) = 0;
};

} // namespace platform::film
