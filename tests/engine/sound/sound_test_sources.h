#pragma once
#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>
#include <vector>

#include <vorbis/vorbisenc.h>

#include "tests/engine/sound/ms_adpcm_encoder.h"
#include "tests/engine/sound/sound_file_builder.h"

// Writers of the two source formats for tests: "xsew" (MS-ADPCM in RIFF
// blocks) and "sngw" (Ogg Vorbis with the tool's comments, optionally
// scrambled).

// A sine tone of the frequency, interleaved, channel c shifted by c/4 turn.
inline std::vector<float> makeTone(uint32_t frames, uint32_t channels, uint32_t rate, float frequency = 440.0f)
{
    std::vector<float> out(size_t(frames) * channels);
    for (uint32_t f = 0; f < frames; ++f)
        for (uint32_t c = 0; c < channels; ++c)
            out[size_t(f) * channels + c] =
                0.5f * std::sin(2.0f * std::numbers::pi_v<float> * (frequency * f / rate + 0.25f * c));
    return out;
}

inline std::vector<int16_t> toPcm16(const std::vector<float>& samples)
{
    std::vector<int16_t> out;
    for (float s : samples)
        out.push_back(static_cast<int16_t>(std::clamp(s, -1.0f, 1.0f) * 32767.0f));
    return out;
}

struct XsewOptions {
    uint32_t channels = 1;
    uint32_t rate = 22050;
    uint32_t formatBodySize = 52; // 50: the body without padding
    std::vector<uint8_t> data;
    uint32_t loopStart = 0;
    uint32_t loopEnd = 0; // inclusive, as the sampler block keeps it
    uint32_t version = 1;
    uint16_t year = 2009;
    uint8_t month = 3, day = 14, hour = 15, minute = 9, second = 26;
};

inline constexpr uint32_t kAdpcmBlockAlign = 256;

// "xsew": RIFF header, "fmt " block (wave format with the coefficient
// table), "data", "smpl" with one loop, a time block and a version block.
inline SoundFileBuilder buildXsew(const XsewOptions& o)
{
    SoundFileBuilder b;
    b.tag("RIFF").u32(0).tag("WAVE");
    b.tag("fmt ").u32(o.formatBodySize);
    const size_t body = b.size();
    b.u16(2).u16(o.channels).u32(o.rate).u32(o.rate * kAdpcmBlockAlign / 500).u16(kAdpcmBlockAlign).u16(4);
    b.u16(32).u16(msadpcm::samplesPerBlock(kAdpcmBlockAlign, o.channels)).u16(7);
    for (int i = 0; i < 7; ++i)
        b.u16(static_cast<uint16_t>(msadpcm::kCoef1[i])).u16(static_cast<uint16_t>(msadpcm::kCoef2[i]));
    b.mBytes.resize(body + o.formatBodySize, 0);
    b.tag("data").u32(static_cast<uint32_t>(o.data.size())).raw(o.data.data(), o.data.size());
    b.tag("smpl").u32(60).zeros(28).u32(1).u32(0);
    b.u32(0).u32(0).u32(o.loopStart).u32(o.loopEnd).u32(0).u32(0);
    b.tag("time").u32(8).u16(o.year).u8(o.month).u8(o.day).u8(o.hour).u8(o.minute).u8(o.second).u8(0);
    b.tag("vers").u32(4).u32(o.version);
    b.put32(4, static_cast<uint32_t>(b.size() - 8));
    return b;
}

struct OggOptions {
    uint32_t channels = 2;
    uint32_t rate = 22050;
    uint32_t frames = 22050;
    std::vector<std::string> comments = {"Ver=0001"};
    // A nominal bit rate (managed encoding) or 0 for quality-based.
    long nominalBitRate = 0;
};

// Encodes the tone of the options with libvorbisenc; the samples used are
// stored into samplesOut when given.
inline std::vector<uint8_t> encodeOggVorbis(const OggOptions& o, std::vector<float>* samplesOut = nullptr)
{
    const std::vector<float> samples = makeTone(o.frames, o.channels, o.rate);
    if (samplesOut)
        *samplesOut = samples;
    vorbis_info vi;
    vorbis_info_init(&vi);
    const int setup = o.nominalBitRate ? vorbis_encode_init(&vi, o.channels, o.rate, -1, o.nominalBitRate, -1)
                                       : vorbis_encode_init_vbr(&vi, o.channels, o.rate, 0.2f);
    std::vector<uint8_t> out;
    if (setup != 0) {
        vorbis_info_clear(&vi);
        return out;
    }
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    for (const std::string& c : o.comments)
        vorbis_comment_add(&vc, c.c_str());
    vorbis_dsp_state vd;
    vorbis_block vb;
    vorbis_analysis_init(&vd, &vi);
    vorbis_block_init(&vd, &vb);
    ogg_stream_state os;
    ogg_stream_init(&os, 0x4B58);
    ogg_packet header, comment, codebook;
    vorbis_analysis_headerout(&vd, &vc, &header, &comment, &codebook);
    ogg_stream_packetin(&os, &header);
    ogg_stream_packetin(&os, &comment);
    ogg_stream_packetin(&os, &codebook);
    ogg_page page;
    auto emit = [&]() {
        out.insert(out.end(), page.header, page.header + page.header_len);
        out.insert(out.end(), page.body, page.body + page.body_len);
    };
    while (ogg_stream_flush(&os, &page))
        emit();
    // Hands every finished block to the stream.
    auto drain = [&]() {
        while (vorbis_analysis_blockout(&vd, &vb) == 1) {
            vorbis_analysis(&vb, nullptr);
            vorbis_bitrate_addblock(&vb);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&vd, &packet)) {
                ogg_stream_packetin(&os, &packet);
                while (ogg_stream_pageout(&os, &page))
                    emit();
            }
        }
    };
    const uint32_t piece = 1024;
    for (uint32_t first = 0; first < o.frames; first += piece) {
        const uint32_t n = std::min(piece, o.frames - first);
        float** buffer = vorbis_analysis_buffer(&vd, static_cast<int>(n));
        for (uint32_t f = 0; f < n; ++f)
            for (uint32_t c = 0; c < o.channels; ++c)
                buffer[c][f] = samples[size_t(first + f) * o.channels + c];
        vorbis_analysis_wrote(&vd, static_cast<int>(n));
        drain();
    }
    vorbis_analysis_wrote(&vd, 0);
    drain();
    while (ogg_stream_flush(&os, &page))
        emit();
    ogg_stream_clear(&os);
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
    return out;
}

inline uint8_t swapNibbles(uint8_t b)
{
    return static_cast<uint8_t>((b << 4) | (b >> 4));
}

// The tool's scrambling: the key's bytes (nibbles swapped) replace "OggS";
// every later byte is combined with key byte (position mod 4) and has its
// nibbles swapped.
inline std::vector<uint8_t> scrambleOgg(std::vector<uint8_t> bytes, uint32_t key)
{
    for (size_t i = 0; i < bytes.size(); ++i) {
        const auto keyByte = static_cast<uint8_t>(key >> ((i % 4) * 8));
        bytes[i] = i < 4 ? swapNibbles(keyByte) : swapNibbles(static_cast<uint8_t>(bytes[i] ^ keyByte));
    }
    return bytes;
}
