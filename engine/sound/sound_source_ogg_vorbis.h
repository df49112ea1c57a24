#pragma once
#include <cstdint>
#include <string_view>

#include "engine/sound/sound_source.h"

struct OggVorbis_File;

// An Ogg Vorbis stream ("sngw"), decoded through vorbisfile block by block
// into 16-bit PCM. The stream may be scrambled: then its first four bytes
// hold a key (nibbles swapped) and every later byte is unscrambled as it is
// read. Loop points, periods, markers, the time stamp and the format
// version come from the stream's comments.
class rSoundSourceOggVorbis : public rSoundSourcePC {
    KX_DTI_DECLARE(rSoundSourceOggVorbis)

public:
    // "OggS": the key of a plain stream.
    static constexpr uint32_t kPlainKey = 0x5367674F;
    // Frames decoded by one vorbisfile call at most.
    static constexpr uint32_t kDecodePiece = 1024;
    // Longest "P=" text taken.
    static constexpr uint32_t kMaxPeriodText = 127;

    // One open vorbisfile state over the source; the read position is that
    // of the callbacks.
    struct Decoder {
        OggVorbis_File* mpFile = nullptr;
        rSoundSourceOggVorbis* mpSource = nullptr;
        uint32_t mPosition = 0;
    };

    // One decode step: the caller's buffer (floats first, then 16-bit
    // samples in place), the position in sample frames, the frames this step
    // delivered.
    struct DecodeBlock {
        void* mpBuffer = nullptr;
        uint32_t mPosition = 0;
        uint32_t mDecoded = 0;
        uint32_t mBufferBytes = 0;
        Decoder* mpDecoder = nullptr;
    };

    rSoundSourceOggVorbis();
    ~rSoundSourceOggVorbis() override;

    const char* getExtension() override { return "sngw"; }
    bool parseHeader() override;
    // True when the bit rate is the n-th of the quality row of the channel
    // count (n from 1); a bit rate in no column answers n == 0.
    bool isQuality(uint32_t n) const override;

    // Opens an access and vorbisfile over it; false leaves nothing open.
    bool openDecoder(Decoder* decoder);
    void closeDecoder(Decoder* decoder);
    bool seekDecoder(Decoder* decoder, uint32_t frame);
    // One step; the caller holds the source's lock.
    void decode(DecodeBlock* block);

    uint32_t getScrambleKey() const { return mScrambleKey; }
    bool isScrambled() const { return mScrambleKey != kPlainKey; }

private:
    // vorbisfile's callbacks; the data source is the decoder.
    static size_t readCallback(void* buffer, size_t size, size_t count, void* source);
    static int seekCallback(void* source, int64_t offset, int whence);
    static int closeCallback(void* source);
    static long tellCallback(void* source);

    void readComment(std::string_view comment);

    uint32_t mScrambleKey = kPlainKey;
    // Comment walk: the next period and marker records to fill, and a
    // marker table that could not be allocated.
    uint32_t mPeriodFill = 0;
    uint32_t mMarkerFill = 0;
    bool mbMarkerFailure = false;
};
