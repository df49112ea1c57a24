// Arbitrary bytes as a memory film: the libav reader's open, its outputs,
// then samples up to a bound, a seek back and a few more.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "platform/film/film_reader_av.h"
#include "tests/fixtures/memory_film_source.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    constexpr int kSamples = 64;
    kx::test::MemoryFilmSource source(std::span<const uint8_t>(data, size));
    std::unique_ptr<platform::film::Reader> reader = platform::film::createAvReader();
    if (reader->open(&source) != nFilmResult::S_OK)
        return 0;
    uint32_t outputs = 0;
    reader->getOutputCount(&outputs);
    for (uint32_t i = 0; i < outputs; ++i) {
        platform::film::MediaType type;
        if (reader->getOutputFormat(i, 0, &type) == nFilmResult::S_OK)
            reader->setOutputProps(i, type);
    }
    platform::film::Sample sample;
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = 0; i < kSamples && reader->getNextSample(&sample) == nFilmResult::S_OK; ++i) {
            // Every byte the reader hands out is read.
            volatile uint8_t sum = 0;
            for (uint32_t k = 0; k < sample.length; ++k)
                sum = uint8_t(sum + sample.data[k]);
        }
        reader->setRange(0, 0);
    }
    return 0;
}
