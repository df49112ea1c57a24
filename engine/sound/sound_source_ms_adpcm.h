#pragma once
#include <cstdint>

#include "engine/sound/sound_source.h"

// An MS-ADPCM wave ("xsew") that the voices play straight from memory. The
// header is read in a fixed order of blocks (RIFF header, format, data,
// sampler loop, time stamp, format version); every block must be complete
// and the data must lie inside the file.
class rSoundSourceMSADPCM : public rSoundSourcePC {
    KX_DTI_DECLARE(rSoundSourceMSADPCM)

public:
    // Bytes of the format block body kept: the wave format with its
    // coefficient table.
    static constexpr uint32_t kWaveFormatSize = 52;
    static constexpr uint32_t kRiffHeaderSize = 12;
    static constexpr uint32_t kBlockHeaderSize = 8;
    static constexpr uint32_t kSamplerSize = 60;
    static constexpr uint32_t kTimeStampSize = 8;
    static constexpr uint32_t kVersionSize = 4;

    rSoundSourceMSADPCM();

    const char* getExtension() override { return "xsew"; }
    bool parseHeader() override;
    uint32_t getDataOffset() const override { return mDataOffset; }

    const uint8_t* getWaveFormat() const { return mWaveFormat; }

private:
    uint8_t mWaveFormat[kWaveFormatSize] = {};
    uint32_t mDataOffset = 0;
};
