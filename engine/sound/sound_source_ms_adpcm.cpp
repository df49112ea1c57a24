#include "engine/sound/sound_source_ms_adpcm.h"

#include "engine/sound/sound_bytes.h"

using nSoundBytes::le16;
using nSoundBytes::le32;

KX_DTI_DEFINE(rSoundSourceMSADPCM, rSoundSourcePC, 0, 0)

namespace {
// Within the RIFF sampler block: the first loop's start and end words.
constexpr uint32_t kSamplerLoopStart = 44;
constexpr uint32_t kSamplerLoopEnd = 48;
// Within the wave format: the channel count.
constexpr uint32_t kWaveFormatChannels = 2;
// Where the format block body starts.
constexpr uint32_t kFormatBodyOffset = 20;
} // namespace

rSoundSourceMSADPCM::rSoundSourceMSADPCM()
{
    mFormat = FORMAT_MSADPCM;
}

bool rSoundSourceMSADPCM::parseHeader()
{
    if (!openAccess())
        return false;
    uint32_t position = 0;
    bool ok = true;
    const auto take = [&](void* out, uint32_t n) { ok = ok && read(out, n, &position) == n; };
    uint8_t header[kBlockHeaderSize];
    uint8_t riff[kRiffHeaderSize];
    take(riff, sizeof riff);
    take(header, sizeof header);
    const uint32_t formatSize = le32(header + 4);
    take(mWaveFormat, sizeof mWaveFormat);
    position = clampBelowFileSize(uint64_t(kFormatBodyOffset) + formatSize);
    take(header, sizeof header);
    const uint32_t dataSize = le32(header + 4);
    const uint64_t dataOffset = uint64_t(formatSize) + kFormatBodyOffset + kBlockHeaderSize;
    ok = ok && dataOffset + dataSize <= mFileSize;
    position = clampBelowFileSize(dataOffset + dataSize);
    uint8_t sampler[kSamplerSize];
    take(header, sizeof header);
    take(sampler, sizeof sampler);
    uint8_t time[kTimeStampSize];
    take(header, sizeof header);
    take(time, sizeof time);
    uint8_t version[kVersionSize];
    take(header, sizeof header);
    take(version, sizeof version);
    closeAccess();
    if (!ok || le32(version) != kFormatVersion)
        return false;

    mFormatVersion = le32(version);
    mTimeStamp = {static_cast<int16_t>(le16(time)), time[2], time[3], time[4], time[5], time[6]};
    mDataOffset = static_cast<uint32_t>(dataOffset);
    mChannels = le16(mWaveFormat + kWaveFormatChannels);
    mLoopStart = static_cast<int32_t>(le32(sampler + kSamplerLoopStart));
    const uint32_t loopEnd = le32(sampler + kSamplerLoopEnd);
    mLoopEnd = loopEnd != 0 ? static_cast<int32_t>(loopEnd + 1) : 0;
    mDataSize = dataSize;
    mBitPerSample = 16;
    mBitRate = 0;
    mDuration = 0.0f;
    mSamples = 0;
    mFormat = FORMAT_MSADPCM;
    return true;
}
