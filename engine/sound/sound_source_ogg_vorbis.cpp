#include "engine/sound/sound_source_ogg_vorbis.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#define OV_EXCLUDE_STATIC_CALLBACKS
#include <vorbis/vorbisfile.h>

#include "engine/core/base/hex_digit.h"

KX_DTI_DEFINE(rSoundSourceOggVorbis, rSoundSourcePC, 0, 0)

namespace {

constexpr uint32_t kQualityColumns = 10;
constexpr uint32_t kQualityRows[3][kQualityColumns] = {
    {60000, 70000, 80000, 86000, 96000, 110000, 120000, 140000, 160000, 239920},
    {80000, 96000, 112000, 128000, 160000, 192000, 224000, 256000, 320000, 499821},
    {360000, 420000, 480000, 516000, 576000, 660000, 720000, 840000, 960000, 1439525},
};

uint8_t swapNibbles(uint8_t b)
{
    return static_cast<uint8_t>((b << 4) | (b >> 4));
}

// The comment from offset on, empty when the comment is shorter.
std::string_view tail(std::string_view comment, size_t offset)
{
    return offset < comment.size() ? comment.substr(offset) : std::string_view();
}

// A decimal number at the start of the text (an optional sign, then
// digits); 0 without digits.
int32_t decimalAt(std::string_view text)
{
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = std::min<int64_t>(value * 10 + (text[i] - '0'), int64_t(1) << 40);
    return static_cast<int32_t>(negative ? -value : value);
}

// A hexadecimal number of at most n digits at the start of the text.
uint32_t hexAt(std::string_view text, size_t n)
{
    uint32_t value = 0;
    for (size_t i = 0; i < std::min(n, text.size()); ++i) {
        const int32_t digit = hexDigitValue(text[i]);
        if (digit < 0)
            break;
        value = value * 16 + static_cast<uint32_t>(digit);
    }
    return value;
}

bool contains(std::string_view comment, std::string_view key)
{
    return comment.find(key) != std::string_view::npos;
}

} // namespace

rSoundSourceOggVorbis::rSoundSourceOggVorbis()
{
    mFormat = FORMAT_OGG_VORBIS;
}

rSoundSourceOggVorbis::~rSoundSourceOggVorbis()
{
    freePeriods();
}

bool rSoundSourceOggVorbis::isQuality(uint32_t n) const
{
    const uint32_t* row = kQualityRows[mChannels == 2 ? 1 : mChannels == 6 ? 2 : 0];
    if (std::find(row, row + kQualityColumns, mBitRate) == row + kQualityColumns)
        return n == 0;
    return n >= 1 && n <= kQualityColumns && row[n - 1] == mBitRate;
}

size_t rSoundSourceOggVorbis::readCallback(void* buffer, size_t size, size_t count, void* source)
{
    auto* decoder = static_cast<Decoder*>(source);
    rSoundSourceOggVorbis* self = decoder->mpSource;
    if (size == 0 || count > 0xFFFFFFFFu / size)
        return 0;
    const uint32_t start = decoder->mPosition;
    const uint32_t got = self->read(buffer, static_cast<uint32_t>(size * count), &decoder->mPosition);
    if (self->isScrambled()) {
        auto* bytes = static_cast<uint8_t*>(buffer);
        for (uint32_t i = 0; i < got; ++i) {
            const uint32_t keyByte = (self->mScrambleKey >> (((start + i) % 4) * 8)) & 0xFF;
            bytes[i] = static_cast<uint8_t>(swapNibbles(bytes[i]) ^ keyByte);
        }
    }
    return got / size;
}

int rSoundSourceOggVorbis::seekCallback(void* source, int64_t offset, int whence)
{
    auto* decoder = static_cast<Decoder*>(source);
    rSoundSourceOggVorbis* self = decoder->mpSource;
    ScopedSourceLock guard(*self);
    if (self->getAccessCount() <= 0)
        return offset == 0 ? 0 : -1;
    int64_t target = 0;
    switch (whence) {
        case SEEK_SET:
            target = offset;
            break;
        case SEEK_CUR:
            target = int64_t(decoder->mPosition) + offset;
            break;
        case SEEK_END:
            target = int64_t(self->mFileSize) + offset;
            break;
        default:
            break;
    }
    if (target < 0)
        return -1;
    if (target >= self->mFileSize) {
        decoder->mPosition = self->mFileSize > 0 ? self->mFileSize - 1 : 0;
        return -1;
    }
    decoder->mPosition = static_cast<uint32_t>(target);
    return static_cast<int>(target);
}

int rSoundSourceOggVorbis::closeCallback(void*)
{
    return 0;
}

long rSoundSourceOggVorbis::tellCallback(void* source)
{
    return static_cast<long>(static_cast<Decoder*>(source)->mPosition);
}

bool rSoundSourceOggVorbis::openDecoder(Decoder* decoder)
{
    ScopedSourceLock guard(*this);
    if (!openAccess())
        return false;
    decoder->mpSource = this;
    decoder->mPosition = 0;
    uint8_t first[4] = {};
    if (read(first, sizeof first, &decoder->mPosition) != sizeof first) {
        closeAccess();
        return false;
    }
    if (std::memcmp(first, "OggS", 4) == 0) {
        mScrambleKey = kPlainKey;
    } else {
        mScrambleKey = 0;
        for (uint32_t i = 0; i < 4; ++i)
            mScrambleKey |= uint32_t(swapNibbles(first[i])) << (i * 8);
    }
    decoder->mpFile = new (std::nothrow) OggVorbis_File();
    const ov_callbacks callbacks = {&readCallback, &seekCallback, &closeCallback, &tellCallback};
    static const char kInitial[] = "OggS";
    if (!decoder->mpFile || ov_open_callbacks(decoder, decoder->mpFile, kInitial, 4, callbacks) != 0) {
        // vorbisfile has cleared its state on a failed open.
        delete decoder->mpFile;
        decoder->mpFile = nullptr;
        closeAccess();
        return false;
    }
    return true;
}

void rSoundSourceOggVorbis::closeDecoder(Decoder* decoder)
{
    ScopedSourceLock guard(*this);
    if (!decoder->mpFile)
        return;
    ov_clear(decoder->mpFile);
    delete decoder->mpFile;
    decoder->mpFile = nullptr;
    closeAccess();
}

bool rSoundSourceOggVorbis::seekDecoder(Decoder* decoder, uint32_t frame)
{
    return decoder->mpFile && ov_pcm_seek(decoder->mpFile, frame) == 0;
}

void rSoundSourceOggVorbis::readComment(std::string_view comment)
{
    if (contains(comment, "LoopStart=")) {
        mLoopStart = decimalAt(tail(comment, 10));
    } else if (contains(comment, "LoopEnd=")) {
        mLoopEnd = decimalAt(tail(comment, 8));
    } else if (contains(comment, "Ver=")) {
        mFormatVersion = hexAt(tail(comment, 4), 4);
    } else if (contains(comment, "PeriodNum=")) {
        freePeriods();
        const int32_t count = decimalAt(tail(comment, 10));
        if (count > 0 && !allocatePeriods(static_cast<uint32_t>(count)))
            freePeriods();
        mPeriodFill = 0;
    } else if (contains(comment, "P=") && mpPeriods) {
        const std::string_view text = tail(comment, 2).substr(0, kMaxPeriodText);
        const size_t comma = text.find(',');
        if (comma != std::string_view::npos && mPeriodFill < mPeriodNum)
            mpPeriods[mPeriodFill++] = {decimalAt(text.substr(0, comma)), decimalAt(text.substr(comma + 1))};
    } else if (contains(comment, "Time=")) {
        const std::string_view digits = tail(comment, 5);
        const auto field = [&](size_t at, size_t n) { return decimalAt(tail(digits, at).substr(0, n)); };
        mTimeStamp = {static_cast<int16_t>(field(0, 4)),  static_cast<uint8_t>(field(4, 2)),
                      static_cast<uint8_t>(field(6, 2)),  static_cast<uint8_t>(field(8, 2)),
                      static_cast<uint8_t>(field(10, 2)), static_cast<uint8_t>(field(12, 2))};
    } else if (contains(comment, "MarkerNum=")) {
        const uint32_t count = hexAt(tail(comment, 10), 4);
        if (count > 0 && !allocateMarkers(count))
            mbMarkerFailure = true;
        mMarkerFill = 0;
    } else if (contains(comment, "M=") && mpMarkers) {
        const std::string_view text = tail(comment, 2);
        if (mMarkerFill < mMarkerNum)
            mpMarkers[mMarkerFill++] = {static_cast<uint8_t>(hexAt(text, 2)), hexAt(tail(text, 2), 8)};
    }
}

bool rSoundSourceOggVorbis::parseHeader()
{
    Decoder decoder;
    if (!openDecoder(&decoder))
        return false;
    vorbis_info* info = ov_info(decoder.mpFile, -1);
    vorbis_comment* comments = ov_comment(decoder.mpFile, -1);
    if (!info || !comments) {
        closeDecoder(&decoder);
        return false;
    }
    mChannels = static_cast<uint32_t>(std::max(info->channels, 0));
    mBitPerSample = 0;
    mBitRate = static_cast<uint32_t>(info->bitrate_nominal);
    mSampleRate = static_cast<uint32_t>(info->rate);
    mDuration = static_cast<float>(ov_time_total(decoder.mpFile, -1));
    const ogg_int64_t samples = ov_pcm_total(decoder.mpFile, -1);
    mSamples = samples > 0 ? static_cast<uint32_t>(std::min<ogg_int64_t>(samples, 0xFFFFFFFF)) : 0;
    mLoopStart = mLoopEnd = -1;
    const ogg_int64_t raw = ov_raw_total(decoder.mpFile, -1);
    mDataSize = raw > 0 ? static_cast<uint32_t>(std::min<ogg_int64_t>(raw, 0xFFFFFFFF)) : 0;
    mFormatVersion = 0;
    freePeriods();
    freeMarkers();
    mPeriodFill = mMarkerFill = 0;
    mbMarkerFailure = false;
    for (int i = 0; i < comments->comments; ++i) {
        readComment({comments->user_comments[i], static_cast<size_t>(std::max(comments->comment_lengths[i], 0))});
        if (mFormatVersion != 0 && mFormatVersion != kFormatVersion)
            break;
    }
    bool ok = mFormatVersion == kFormatVersion && !mbMarkerFailure;
    if (ok) {
        if (mPeriodFill == 0)
            freePeriods();
        if (!buildMarkerIndex())
            freeMarkers();
    }
    closeDecoder(&decoder);
    return ok;
}

void rSoundSourceOggVorbis::decode(DecodeBlock* block)
{
    Decoder* decoder = block->mpDecoder;
    block->mDecoded = 0;
    if (!decoder || !decoder->mpFile || mChannels == 0 || block->mPosition >= mSamples)
        return;
    const uint32_t limit = std::min(mSamples, static_cast<uint32_t>(mLoopEnd));
    uint32_t frames = block->mBufferBytes / (mChannels * 4);
    frames = std::min(frames, limit > block->mPosition ? limit - block->mPosition : 0u);
    if (frames > 0) {
        auto* out = static_cast<float*>(block->mpBuffer);
        std::memset(out, 0, block->mBufferBytes);
        uint32_t done = 0;
        while (done < frames) {
            float** pcm = nullptr;
            int section = 0;
            const long got =
                ov_read_float(decoder->mpFile, &pcm, static_cast<int>(std::min(frames - done, kDecodePiece)), &section);
            if (got <= 0)
                break;
            // A chained stream may change its channel count between links.
            const vorbis_info* link = ov_info(decoder->mpFile, -1);
            const uint32_t channels = link ? std::min<uint32_t>(mChannels, static_cast<uint32_t>(link->channels)) : 0;
            for (long f = 0; f < got; ++f)
                for (uint32_t c = 0; c < channels; ++c)
                    out[(done + f) * mChannels + c] = pcm[c][f];
            done += static_cast<uint32_t>(got);
        }
        block->mPosition += done;
        block->mDecoded = done;
        // In place: sample i as 16 bits never overtakes float i.
        auto* bytes = static_cast<uint8_t*>(block->mpBuffer);
        for (uint32_t i = 0; i < done * mChannels; ++i) {
            float value;
            std::memcpy(&value, bytes + size_t(i) * 4, 4);
            value = std::clamp(value, -1.0f, 1.0f);
            const auto sample = static_cast<int16_t>(value * 32767.0f);
            std::memcpy(bytes + size_t(i) * 2, &sample, 2);
        }
    }
    if (block->mPosition >= static_cast<uint32_t>(mLoopEnd)) {
        seekDecoder(decoder, static_cast<uint32_t>(mLoopStart));
        block->mPosition = static_cast<uint32_t>(mLoopStart);
    }
}
