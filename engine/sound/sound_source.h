#pragma once
#include <cstdint>
#include <memory>

#include "engine/framework/resource.h"
#include "platform/critical_section.h"

class KxFile;
class KxFileStream;

// A resource holding one piece of wave data: its format, loop points,
// markers, periods and time stamp, and counted access to its bytes, either
// a block in memory or its own file, opened while an access is open. Banks
// make their sources resident; stream requests read theirs from the file.
// The lock guards load, make resident, access counting, reads and decoding.
class rSoundSource : public cResource {
    KX_DTI_DECLARE(rSoundSource)

public:
    enum Format : uint32_t { FORMAT_UNKNOWN = 0, FORMAT_MSADPCM = 2, FORMAT_OGG_VORBIS = 3 };
    static constexpr uint32_t kFormatVersion = 1;
    static constexpr uint16_t kNoMarker = 0xFFFF;
    // Marker ids from this one on are kept but not indexed.
    static constexpr uint32_t kMarkerIdLimit = 127;

    struct Marker {
        uint8_t mId;
        uint32_t mPosition; // sample frames
    };
    struct Period {
        int32_t mFirst;
        int32_t mSecond;
    };
    struct TimeStamp {
        int16_t mYear;
        uint8_t mMonth, mDay, mHour, mMinute, mSecond;
    };
    // The format members from Channels on.
    struct FormatBlock {
        uint32_t mChannels, mBitPerSample, mBitRate, mSampleRate;
        float mDuration;
        uint32_t mFormat, mFileSize, mSamples;
        int32_t mLoopStart, mLoopEnd;
        uint32_t mDataSize, mMarkerNum;
    };

    rSoundSource();
    ~rSoundSource() override;

    void registerProperties(KxPropertyList* list) override;
    // File streams make the source file-backed, memory streams lend their
    // block, any other stream is copied; then the header is parsed. Refused
    // while an access is open.
    bool load(KxStream* stream) override;
    // Sources are not saved.
    bool save(KxStream*) override { return false; }

    virtual void resetPosition(uint32_t* position) { *position = 0; }
    // Reads the whole file into memory; nothing to do when data is in memory.
    virtual bool makeResident();
    // The data start, clamped below the file size, into the position.
    virtual uint32_t seekToData(uint32_t* position);
    // The loop's data offset into the position; the loop start unchanged
    // when there is no loop.
    virtual uint32_t seekToLoop(uint32_t* position);
    virtual uint32_t getChannels() const { return mChannels; }
    virtual uint32_t getLoopDataOffset() const { return 0; }
    // Byte offset of the wave data in the file.
    virtual uint32_t getDataOffset() const { return 0; }
    // The memory data from the data offset and the sample count.
    virtual bool getData(const uint8_t** data, uint32_t* samples) const;
    virtual uint32_t getSamples() const { return mSamples; }
    virtual uint32_t getBytesForSamples(uint32_t n) const;
    virtual bool isQuality(uint32_t) const { return true; }
    virtual bool parseHeader() { return false; }

    void lock() { mLock.enter(); }
    void unlock() { mLock.leave(); }
    // One access more; the first opens a file-backed source's file. False
    // for a source with neither memory data nor a file, or a file that
    // cannot be opened.
    bool openAccess();
    // One access less; the last closes the file.
    bool closeAccess();
    // Up to n bytes at the position (the source's own when null), which
    // advances; 0 unless an access is open.
    uint32_t read(void* buffer, uint32_t n, uint32_t* position = nullptr);

    // The marker index of the id, or kNoMarker.
    uint16_t findMarkerById(uint32_t id) const;
    // The marker's position, or 0 past the count or at or after the loop end.
    uint32_t getMarkerPosition(uint32_t index) const;
    // The next marker at or after the position before the end of the loop
    // (or of the samples), wrapping through the loop start; kNoMarker.
    uint16_t findNextMarker(uint32_t position) const;
    // The next marker from the loop start when the marker lies in the loop.
    uint16_t wrapMarker(uint32_t index) const;

    const uint8_t* getDataPointer() const { return mpMemory; }
    uint32_t getFileSize() const { return mFileSize; }
    FormatBlock getFormatBlock() const;
    uint32_t getSampleRate() const { return mSampleRate; }
    uint32_t getBitPerSample() const { return mBitPerSample; }
    uint32_t getBitRate() const { return mBitRate; }
    float getDuration() const { return mDuration; }
    uint32_t getFormat() const { return mFormat; }
    int32_t getLoopStart() const { return mLoopStart; }
    int32_t getLoopEnd() const { return mLoopEnd; }
    bool hasLoop() const { return mLoopStart != mLoopEnd; }
    uint32_t getDataSize() const { return mDataSize; }
    uint32_t getFormatVersion() const { return mFormatVersion; }
    uint32_t getMarkerNum() const { return mMarkerNum; }
    const Marker* getMarker(uint32_t index) const { return index < mMarkerNum ? &mpMarkers[index] : nullptr; }
    uint32_t getPeriodNum() const { return mPeriodNum; }
    const Period* getPeriod(uint32_t index) const { return index < mPeriodNum ? &mpPeriods[index] : nullptr; }
    const TimeStamp& getTimeStamp() const { return mTimeStamp; }
    int32_t getAccessCount() const { return mAccessCount; }
    bool isFileBacked() const { return mpFileStream != nullptr; }

    // Whether the type id names a class of sources that can be created.
    static const KxDTI* findSourceType(uint32_t typeId);

protected:
    // The position moved to value, clamped below the file size.
    uint32_t clampBelowFileSize(uint64_t value) const;
    // Replaces the marker table with count zeroed records; false when it
    // cannot be allocated.
    bool allocateMarkers(uint32_t count);
    void freeMarkers();
    bool buildMarkerIndex();
    bool allocatePeriods(uint32_t count);
    void freePeriods();

    uint32_t mChannels = 0;
    uint32_t mBitPerSample = 0;
    uint32_t mBitRate = 0;
    uint32_t mSampleRate = 0;
    float mDuration = 0.0f;
    uint32_t mFormat = FORMAT_UNKNOWN;
    uint32_t mFileSize = 0;
    uint32_t mSamples = 0;
    int32_t mLoopStart = -1;
    int32_t mLoopEnd = -1;
    uint32_t mDataSize = 0;
    uint32_t mMarkerNum = 0;
    uint32_t mPeriodNum = 0;
    std::unique_ptr<Period[]> mpPeriods;
    // Where the file stream stands; a read elsewhere seeks first.
    uint32_t mStreamPosition = 0;
    const uint8_t* mpMemory = nullptr;
    uint32_t mMemorySize = 0;
    uint32_t mReadPosition = 0;
    TimeStamp mTimeStamp = {};
    uint32_t mFormatVersion = 0;
    std::unique_ptr<Marker[]> mpMarkers;
    std::unique_ptr<uint16_t[]> mpMarkerIndex;
    uint16_t mMarkerIndexLength = 0;

private:
    uint16_t findNextMarker(uint32_t position, bool mayWrap) const;
    void dropData();

    platform::CriticalSection mLock;
    std::unique_ptr<KxFile> mpFile;
    std::unique_ptr<KxFileStream> mpFileStream;
    int32_t mAccessCount = 0;
    std::unique_ptr<uint8_t[]> mpOwnedMemory;
};

// Holds a source's lock for a scope.
class ScopedSourceLock {
public:
    explicit ScopedSourceLock(rSoundSource& source) : mSource(source) { mSource.lock(); }
    ~ScopedSourceLock() { mSource.unlock(); }
    ScopedSourceLock(const ScopedSourceLock&) = delete;
    ScopedSourceLock& operator=(const ScopedSourceLock&) = delete;

private:
    rSoundSource& mSource;
};

// The platform's source kinds derive from this; it adds nothing.
class rSoundSourcePC : public rSoundSource {
    KX_DTI_DECLARE(rSoundSourcePC)
};
