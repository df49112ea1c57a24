#pragma once
#include <cstdint>
#include <vector>

#include "engine/framework/resource.h"
#include "engine/sound/sound_record_view.h"
#include "engine/sound/sound_speaker_tables.h"

class rSoundBank;

// A user field (0-15) of a request record, given the record bytes from its
// user word on: fields 0-7 are 4-bit groups of the word, 8-11 its four user
// bytes, 12-15 four signed 16-bit values; any other number gives 0.
int32_t getSoundUserField(const uint8_t* userWord, uint32_t field);

// The sound-effect request table ("srqr"): one 132-byte record per request
// number, kept as loaded, with the bank and the speaker set each record
// names resolved beside it. Files are untrusted: the header's tables, every
// path index and text and every speaker-set index are checked before the
// table replaces what it held.
class rSoundRequest : public cResource {
    KX_DTI_DECLARE(rSoundRequest)

public:
    static constexpr uint32_t kMagic = 0x52515253; // "SRQR"
    static constexpr uint32_t kVersion = 3;
    static constexpr uint32_t kHeaderSize = 52;
    static constexpr uint32_t kRequestSize = 132;
    static constexpr uint16_t kNoIndex = 0xFFFF;

    // One request record read at its offsets; the bank and speaker set are
    // the resolved forms of the slots at 88 and 128.
    class Request : public cSoundRecordView {
    public:
        enum Offset : uint32_t {
            NUMBER = 0,
            SELECTOR = 2,
            KEY = 3,
            CATEGORY = 4,
            TYPE = 8,
            MATCH_MODE = 12,
            GROUP_KEY1 = 14,
            GROUP_KEY2 = 16,
            GROUP_KEY3 = 18,
            PRIORITY = 20,
            EQUAL_PRIORITY = 21,
            INSTANCE_LIMIT = 24,
            LINK = 28,
            BANK_REQUEST = 30,
            PAN = 32,
            VOLUME = 36,
            REVERB_SEND = 40,
            PITCH = 44,
            START_DELAY = 48,
            RETRIGGER_GUARD = 52,
            CURVES = 56, // three i32
            USER = 68,
            BANK_PATH = 84,
            BANK_SLOT = 88,
            LFE = 96,
            THIRD_CURVE = 100,
            PAN_DEPTH = 104,
            OUTPUT_BUS = 108,
            REVERB_BUS = 110,
            REVERB_GROUP = 112,
            NEAR_DISTANCE = 116,
            DOPPLER = 120,
            SPEAKER_SET = 124,
            SPEAKER_SET_SLOT = 128,
        };

        using cSoundRecordView::cSoundRecordView;

        uint32_t getNumber() const { return getU16(NUMBER); }
        int32_t getUserField(uint32_t field) const { return getSoundUserField(getBytes() + USER, field); }
        rSoundBank* getBank() const { return mpBank; }
        const SoundSpeakerSet* getSpeakerSet() const { return mpSpeakerSet; }

        rSoundBank* mpBank = nullptr;
        const SoundSpeakerSet* mpSpeakerSet = nullptr;
    };

    rSoundRequest();
    ~rSoundRequest() override;

    const char* getExtension() override { return "srqr"; }
    bool load(KxStream* stream) override;
    // Nothing for an empty table; else the file as loaded, its pointer
    // slots as held.
    bool save(KxStream* stream) override;
    void unload() override;

    // Through the number index: null past its length or in a gap.
    const Request* getRequest(uint32_t number) const;
    uint32_t getRequestNum() const { return static_cast<uint32_t>(mRequests.size()); }
    const Request* getRequestAt(uint32_t index) const { return index < mRequests.size() ? &mRequests[index] : nullptr; }
    const cSoundSpeakerTables& getSpeakerTables() const { return mSpeakerTables; }

private:
    std::vector<uint8_t> mBlock;
    std::vector<Request> mRequests;
    cSoundSpeakerTables mSpeakerTables;
    std::vector<uint16_t> mNumberIndex;
    // The bytes of the bank path table and texts, with the padding after
    // them, as loaded.
    uint32_t mPathStart = 0;
    uint32_t mPathEnd = 0;
};
