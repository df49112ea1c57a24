#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "engine/sound/sound_source_ogg_vorbis.h"
#include "tests/engine/framework/resource_fixture.h"
#include "tests/engine/sound/sound_test_sources.h"

namespace {

// Decodes the whole stream (it has no loop) in steps of the buffer size.
std::vector<int16_t> decodeStream(rSoundSourceOggVorbis& source)
{
    std::vector<int16_t> out;
    rSoundSourceOggVorbis::Decoder decoder;
    if (!source.openDecoder(&decoder))
        return out;
    std::vector<float> buffer(1024);
    rSoundSourceOggVorbis::DecodeBlock block;
    block.mpBuffer = buffer.data();
    block.mBufferBytes = 4096;
    block.mpDecoder = &decoder;
    for (;;) {
        source.lock();
        source.decode(&block);
        source.unlock();
        if (block.mDecoded == 0)
            break;
        const auto* samples = reinterpret_cast<const int16_t*>(buffer.data());
        out.insert(out.end(), samples, samples + block.mDecoded * source.getChannels());
    }
    source.closeDecoder(&decoder);
    return out;
}

class SoundSourceThreads : public ResourceFixture {};

TEST_F(SoundSourceThreads, DecodesWhileAnotherThreadOpensAccessesAndMakesItResident)
{
    OggOptions o;
    o.frames = 40000;
    const std::vector<uint8_t> bytes = encodeOggVorbis(o);
    writeNative("snd/music.sngw", {bytes.begin(), bytes.end()});
    writeNative("snd/copy.sngw", {bytes.begin(), bytes.end()});
    auto* reference =
        static_cast<rSoundSourceOggVorbis*>(get(rSoundSourceOggVorbis::DTI(), "snd\\copy", sResource::FLAG_LOAD_NOW));
    auto* source =
        static_cast<rSoundSourceOggVorbis*>(get(rSoundSourceOggVorbis::DTI(), "snd\\music", sResource::FLAG_LOAD_NOW));
    ASSERT_NE(reference, nullptr);
    ASSERT_NE(source, nullptr);
    const std::vector<int16_t> expected = decodeStream(*reference);
    ASSERT_EQ(expected.size(), size_t(o.frames) * o.channels);

    std::atomic<bool> done{false};
    std::atomic<int> failures{0};
    std::thread other([&] {
        for (int i = 0; !done.load() || i < 50; ++i) {
            if (!source->openAccess()) {
                ++failures;
                continue;
            }
            uint8_t head[4];
            uint32_t position = 0;
            if (source->read(head, 4, &position) != 4 || std::memcmp(head, "OggS", 4) != 0)
                ++failures;
            if (!source->closeAccess())
                ++failures;
            if (i == 20 && !source->makeResident())
                ++failures;
            if (i >= 1000)
                break;
        }
    });
    const std::vector<int16_t> got = decodeStream(*source);
    done.store(true);
    other.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(got, expected);
    EXPECT_NE(source->getDataPointer(), nullptr);
    EXPECT_EQ(source->getAccessCount(), 0);
    EXPECT_FALSE(source->isFileBacked());
    source->release();
    reference->release();
}

} // namespace
