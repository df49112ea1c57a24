#pragma once
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/film/film_reader.h"

namespace platform::film {

// A reader playing a script: its outputs, their formats and a list of
// samples in time order. Open reads one byte of the source (so a failing
// source fails the open); each call may be made to fail by name.
class FakeReader : public Reader {
public:
    struct Output {
        MediaType current;
        std::vector<MediaType> formats;
        uint16_t stream = 0;
    };
    struct ScriptedSample {
        uint16_t stream = 0;
        uint64_t time = 0;
        uint64_t duration = 0;
        uint32_t flags = 0;
        std::vector<uint8_t> bytes;
        // Answered instead of the sample when not S_OK.
        uint32_t result = nFilmResult::S_OK;
    };

    std::vector<Output> outputs;
    std::vector<ScriptedSample> samples;
    bool hasDuration = true;
    uint64_t duration = 0;
    // Names of calls that answer E_FAIL ("open", "setRange",
    // "VideoSampleDurations", "getOutputFormat"...).
    std::vector<std::string> failing;

    // What the player did.
    std::vector<uint64_t> ranges;
    std::vector<uint32_t> chosenFormat;
    std::atomic<uint32_t> sampleCalls{0};

    uint32_t open(ByteSource* source) override;
    uint32_t getOutputCount(uint32_t* count) override;
    uint32_t getOutputProps(uint32_t output, MediaType* type) override;
    uint32_t getOutputFormatCount(uint32_t output, uint32_t* count) override;
    uint32_t getOutputFormat(uint32_t output, uint32_t format, MediaType* type) override;
    uint32_t setOutputProps(uint32_t output, const MediaType& type) override;
    uint32_t getStreamNumberForOutput(uint32_t output, uint16_t* stream) override;
    uint32_t setOutputSetting(uint32_t output, const char* name, uint32_t value) override;
    uint32_t getDuration(uint64_t* value) override;
    uint32_t setReadStreamSamples(uint16_t stream, bool compressed) override;
    uint32_t setRange(uint64_t start, int64_t length) override;
    uint32_t getNextSample(Sample* sample) override;

private:
    bool fails(const char* name) const;

    size_t mNext = 0;
};

} // namespace platform::film
