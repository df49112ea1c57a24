#include "platform/audio/ms_adpcm_decoder.h"

#include "tests/engine/sound/ms_adpcm_encoder.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

using platform::audio::MsAdpcm;

namespace {

void put16(std::vector<uint8_t>& out, uint32_t v)
{
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

void put32(std::vector<uint8_t>& out, uint32_t v)
{
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

void putTag(std::vector<uint8_t>& out, const char* tag)
{
    out.insert(out.end(), tag, tag + 4);
}

// A RIFF wave of MS-ADPCM blocks with the standard coefficient table.
std::vector<uint8_t> riffWave(const std::vector<uint8_t>& blocks, uint32_t channels, uint32_t blockAlign)
{
    constexpr int16_t kCoef[7][2] = {{256, 0}, {512, -256}, {0, 0}, {192, 64}, {240, 0}, {460, -208}, {392, -232}};
    const uint32_t perBlock = MsAdpcm::framesPerBlock(blockAlign, channels);
    std::vector<uint8_t> fmt;
    put16(fmt, 2);
    put16(fmt, channels);
    put32(fmt, 48000);
    put32(fmt, 48000 * blockAlign / perBlock);
    put16(fmt, blockAlign);
    put16(fmt, 4);
    put16(fmt, 32);
    put16(fmt, perBlock);
    put16(fmt, 7);
    for (const auto& c : kCoef) {
        put16(fmt, uint16_t(c[0]));
        put16(fmt, uint16_t(c[1]));
    }
    std::vector<uint8_t> out;
    putTag(out, "RIFF");
    put32(out, uint32_t(4 + 8 + fmt.size() + 12 + 8 + blocks.size()));
    putTag(out, "WAVE");
    putTag(out, "fmt ");
    put32(out, uint32_t(fmt.size()));
    out.insert(out.end(), fmt.begin(), fmt.end());
    putTag(out, "fact");
    put32(out, 4);
    put32(out, uint32_t(blocks.size() / blockAlign * perBlock));
    putTag(out, "data");
    put32(out, uint32_t(blocks.size()));
    out.insert(out.end(), blocks.begin(), blocks.end());
    return out;
}

struct Memory {
    const std::vector<uint8_t>* bytes;
    sf_count_t at = 0;
};

std::vector<int16_t> decodeWithSndfile(const std::vector<uint8_t>& file, uint32_t channels)
{
    SF_VIRTUAL_IO io{};
    io.get_filelen = [](void* user) { return sf_count_t(static_cast<Memory*>(user)->bytes->size()); };
    io.seek = [](sf_count_t offset, int whence, void* user) {
        auto* m = static_cast<Memory*>(user);
        m->at = whence == SEEK_SET   ? offset
                : whence == SEEK_CUR ? m->at + offset
                                     : sf_count_t(m->bytes->size()) + offset;
        return m->at;
    };
    io.read = [](void* ptr, sf_count_t count, void* user) {
        auto* m = static_cast<Memory*>(user);
        const sf_count_t n = std::max<sf_count_t>(0, std::min<sf_count_t>(count, sf_count_t(m->bytes->size()) - m->at));
        std::memcpy(ptr, m->bytes->data() + m->at, size_t(n));
        m->at += n;
        return n;
    };
    io.write = [](const void*, sf_count_t, void*) { return sf_count_t(0); };
    io.tell = [](void* user) { return static_cast<Memory*>(user)->at; };
    Memory memory{&file};
    SF_INFO info{};
    SNDFILE* sf = sf_open_virtual(&io, SFM_READ, &info, &memory);
    EXPECT_NE(sf, nullptr) << sf_strerror(nullptr);
    if (sf == nullptr) {
        return {};
    }
    EXPECT_EQ(uint32_t(info.channels), channels);
    std::vector<int16_t> pcm(size_t(info.frames) * channels);
    EXPECT_EQ(sf_readf_short(sf, pcm.data(), info.frames), info.frames);
    sf_close(sf);
    return pcm;
}

} // namespace

// Blocks of noise and tones at full scale and blocks of random bytes, each
// block's predictor then replaced by any of 0-6 so every coefficient pair,
// both clamps and the step's wrap are reached, decode sample for sample as
// libsndfile decodes them.
TEST(MsAdpcmDecoder, MatchesLibsndfileOnTheSameBlocks)
{
    std::mt19937 random(1234);
    for (uint32_t channels : {1u, 2u}) {
        SCOPED_TRACE(channels);
        const uint32_t blockAlign = 70 * channels;
        const uint32_t blockCount = 60;
        const uint32_t kRandomBlocks = 20;
        std::vector<int16_t> pcm(size_t(blockCount) * 128 * channels);
        for (size_t i = 0; i < pcm.size(); ++i) {
            const double tone = 30000.0 * std::sin(double(i) * (0.01 + 0.002 * double(i / 2048)));
            pcm[i] = int16_t(i / 1024 % 2 == 0 ? tone : double(int32_t(random() % 65536) - 32768));
        }
        std::vector<uint8_t> blocks = msadpcm::encode(pcm, channels, blockAlign);
        ASSERT_EQ(blocks.size(), size_t(blockAlign) * blockCount);
        // The last blocks are random bytes: any delta, samples and codes.
        for (size_t i = size_t(blockAlign) * (blockCount - kRandomBlocks); i < blocks.size(); ++i) {
            blocks[i] = uint8_t(random());
        }
        for (uint32_t b = 0; b < blockCount; ++b) {
            for (uint32_t c = 0; c < channels; ++c) {
                blocks[size_t(b) * blockAlign + c] = uint8_t(random() % 7);
            }
        }
        const std::vector<int16_t> reference = decodeWithSndfile(riffWave(blocks, channels, blockAlign), channels);
        ASSERT_EQ(reference.size(), size_t(blockCount) * 128 * channels);
        std::vector<int16_t> ours(128 * channels);
        for (uint32_t b = 0; b < blockCount; ++b) {
            ASSERT_TRUE(
                MsAdpcm::decodeBlock(blocks.data() + size_t(b) * blockAlign, blockAlign, channels, ours.data()));
            for (uint32_t i = 0; i < ours.size(); ++i) {
                ASSERT_EQ(ours[i], reference[size_t(b) * 128 * channels + i]) << "block " << b << " sample " << i;
            }
        }
    }
}

TEST(MsAdpcmDecoder, RefusesBadShapesAndPredictors)
{
    EXPECT_EQ(MsAdpcm::framesPerBlock(70, 1), 128u);
    EXPECT_EQ(MsAdpcm::framesPerBlock(140, 2), 128u);
    EXPECT_EQ(MsAdpcm::framesPerBlock(256, 1), 500u);
    EXPECT_EQ(MsAdpcm::framesPerBlock(13, 2), 0u);
    EXPECT_EQ(MsAdpcm::framesPerBlock(70, 3), 0u);
    EXPECT_EQ(MsAdpcm::framesPerBlock(70, 0), 0u);
    std::vector<uint8_t> block(70, 0);
    std::vector<int16_t> out(128, 77);
    block[0] = 7;
    EXPECT_FALSE(MsAdpcm::decodeBlock(block.data(), 70, 1, out.data()));
    EXPECT_EQ(out[0], 77) << "nothing written";
    block[0] = 6;
    EXPECT_TRUE(MsAdpcm::decodeBlock(block.data(), 70, 1, out.data()));
    EXPECT_FALSE(MsAdpcm::decodeBlock(block.data(), 6, 1, out.data()));
}
