#pragma once
#include <cstdint>
#include <vector>

#include "engine/framework/resource.h"
#include "engine/sound/sound_record_view.h"
#include "engine/sound/sound_speaker_tables.h"

class rSoundSource;

// The stream request table ("stqr"): one 140-byte record per stream number
// and one source entry per wave source the requests play. Sources of
// resident requests load with the table and are made resident; streamed
// ones are got when a request first plays and let go when none of their
// requests plays. Files are untrusted: every table, index and text is
// checked before the table replaces what it held.
class rSoundStreamRequest : public cResource {
    KX_DTI_DECLARE(rSoundStreamRequest)

public:
    static constexpr uint32_t kMagic = 0x52515453; // "STQR"
    static constexpr uint32_t kVersion = 2;
    static constexpr uint32_t kHeaderSize = 56;
    static constexpr uint32_t kSourceRecordSize = 36;
    static constexpr uint32_t kRequestSize = 140;
    // Full paths hold 258 characters at most.
    static constexpr uint32_t kMaxPathLength = 258;
    static constexpr int32_t kResident = 0;

    class Request : public cSoundRecordView {
    public:
        enum Offset : uint32_t {
            NUMBER = 0,
            CATEGORY = 4,
            TYPE = 8,
            RESIDENCY = 12,
            MATCH_MODE = 16,
            GROUP_KEY1 = 18,
            GROUP_KEY2 = 20,
            GROUP_KEY3 = 22,
            PRIORITY = 24,
            EQUAL_PRIORITY = 25,
            INSTANCE_LIMIT = 28,
            LINK = 32,
            PAN = 34,
            VOLUME = 36,
            REVERB_SEND = 40,
            PITCH = 44,
            START_DELAY = 48,
            RETRIGGER_GUARD = 52,
            CURVES = 56, // three i32
            FADE = 72,
            USER = 76,
            SOURCE = 92,
            LOAD_KIND = 96,
            LFE = 100,
            PAN_DEPTH = 104,
            THIRD_CURVE = 108,
            OUTPUT_BUS = 112,
            REVERB_BUS = 114,
            REVERB_GROUP = 116,
            NEAR_DISTANCE = 120,
            DOPPLER = 124,
            SPEAKER_SET = 128,
            SPEAKER_SET_SLOT = 132,
            SOURCE_SLOT = 136,
        };
        using cSoundRecordView::cSoundRecordView;

        uint32_t getNumber() const { return getU16(NUMBER); }
        int32_t getResidency() const { return getS32(RESIDENCY); }
        int32_t getUserField(uint32_t field) const;
        const SoundSpeakerSet* getSpeakerSet() const { return mpSpeakerSet; }

        const SoundSpeakerSet* mpSpeakerSet = nullptr;
        // Index into the source entries, or -1.
        int32_t mSourceEntry = -1;
    };

    // One wave source of the table, as its record describes it. A fresh
    // entry names no stream and holds no source; its source type is Ogg
    // Vorbis until its record says otherwise.
    struct SourceEntry {
        SourceEntry();

        const char* mpPath = nullptr;
        uint32_t mSamples = 0;
        uint32_t mChannels = 0;
        uint32_t mSampleRate = 0;
        uint32_t mFileSize = 0;
        int32_t mLoopStart = 0;
        int32_t mLoopEnd = 0;
        int32_t mResidency = 0;
        uint32_t mLoadFlags = 0;
        uint32_t mTypeId = 0;
        uint32_t mFormat = 0;
        int32_t mIndex = -1;
        rSoundSource* mpSource = nullptr;
    };

    rSoundStreamRequest();
    ~rSoundStreamRequest() override;

    const char* getExtension() override { return "stqr"; }
    bool load(KxStream* stream) override;
    bool save(KxStream* stream) override;
    // Makes the resident sources resident; a resident source that did not
    // load is let go.
    bool afterLoad() override;
    void unload() override;

    const Request* getRequest(uint32_t number) const;
    const Request* getRequestAt(uint32_t index) const { return index < mRequests.size() ? &mRequests[index] : nullptr; }
    uint32_t getRequestNum() const { return static_cast<uint32_t>(mRequests.size()); }
    uint32_t getSourceEntryNum() const { return static_cast<uint32_t>(mEntries.size()); }
    SourceEntry* getSourceEntry(const Request* request);
    SourceEntry* getSourceEntryAt(uint32_t index) { return index < mEntries.size() ? &mEntries[index] : nullptr; }
    // The entry's source, got through the resource system when the entry
    // has only its path; null when that fails. Under the sound system's lock.
    rSoundSource* getSource(SourceEntry* entry);
    // Lets go of every source none of whose requests is resident or plays.
    void releaseUnusedSources();

private:
    std::vector<uint8_t> mBlock;
    std::vector<Request> mRequests;
    std::vector<SourceEntry> mEntries;
    cSoundSpeakerTables mSpeakerTables;
    std::vector<uint16_t> mNumberIndex;
};
