#pragma once
#include <cstdint>
#include <vector>

#include "engine/framework/resource.h"

class KxRandom;
class rSoundSource;

// A sound bank ("sbkr"): per bank request number a run of consecutive
// entries, each naming a wave source with its playback parameters and its
// share in a weighted random pick. Files are untrusted: counts, every
// request's entry run and every text are checked before the bank replaces
// what it held.
class rSoundBank : public cResource {
    KX_DTI_DECLARE(rSoundBank)

public:
    static constexpr uint32_t kMagic = 0x524B4253; // "SBKR"
    static constexpr uint32_t kVersion = 4;
    static constexpr uint32_t kHeaderSize = 20;
    static constexpr uint32_t kRequestSize = 12;
    // An entry in the file: its path text, then these bytes (record
    // offsets 4-83).
    static constexpr uint32_t kEntryFileSize = 80;
    static constexpr uint32_t kGroupParamSize = 8;
    // Path buffer: longer paths are cut to 63 characters.
    static constexpr uint32_t kPathSize = 64;
    // Selector that takes every entry.
    static constexpr uint32_t kAnySelector = 255;

    // One bank request: three words as in the file; word 1 is the index of
    // its first entry.
    class Request {
    public:
        uint32_t getNumber() const { return mWord0 & 0xFFFF; }
        bool isExclusive() const { return (mWord0 >> 16) & 1; }
        uint32_t getEntryNum() const { return (mWord0 >> 17) & 0x3FF; }
        bool isNoRepeat() const { return (mWord0 >> 27) & 1; }
        uint32_t getFirstEntry() const { return mWord1; }
        uint32_t getTotalWeight() const { return mWord2 & 0xFFFFFF; }
        uint32_t getGroupKey() const { return mWord2 >> 24; }

        uint32_t mWord0 = 0;
        uint32_t mWord1 = 0;
        uint32_t mWord2 = 0;
    };

    // One entry: the source and the 80 bytes of record offsets 4-83, read
    // through the record offsets below.
    class Entry {
    public:
        enum Offset : uint32_t {
            TYPE_ID = 4,
            NO_WAVE_MODE = 8,
            FLAGS = 9,
            FLAGS2 = 10,
            EXCLUSIVE_CLASS = 11,
            WEIGHT = 12,
            VOLUME = 13,
            RANDOM_VOLUME = 14, // two u8
            PAN = 16,
            RANDOM_PAN = 17, // two i8
            LINK_GROUP = 19,
            PITCH = 20,
            RANDOM_PITCH = 22, // two i16
            START_DELAY = 26,
            KEY_LOW = 28,
            KEY_HIGH = 29,
            KEY_VOLUME = 30,      // two u8
            VOLUME_CURVE = 32,    // two f32
            VOLUME_ENVELOPE = 40, // u16, u16, i16, u16
            PITCH_ENVELOPE = 48,  // u16, u16, i16, u16
            SUSTAIN = 56,
            VOLUME_KEY_TRACK = 57,
            PITCH_OFFSETS = 59, // four i8
            PITCH_KEY_TRACK = 63,
            PITCH_SCALE = 65,
            WEIGHT_LOW = 66,
            WEIGHT_HIGH = 68,
            FILTER_TYPE = 70,
            FILTER_THIRD = 71,
            FILTER_SECOND = 72,
            FILTER_FREQUENCY = 74,
            FILTER_RANDOM = 76,
            FILTER_KEY_TRACK = 78,
            ROOT_KEY = 79,
            SELECTOR_LOW = 80,
            SELECTOR_HIGH = 81,
            REPEAT_WINDOW = 82,
            kRecordSize = 84,
        };
        enum Flag : uint8_t {
            FLAG_NO_KEY_TRACK = 0x01,
            FLAG_RANDOM_VOLUME = 0x02,
            FLAG_RANDOM_PITCH = 0x04,
            FLAG_RANDOM_PAN = 0x08,
            FLAG_VOLUME_ENVELOPE = 0x10,
            FLAG_PITCH_ENVELOPE = 0x20,
            FLAG_NO_REPEAT = 0x40,
        };
        enum Flag2 : uint8_t {
            FLAG2_LINKED = 0x01,
            FLAG2_FILTER = 0x02,
            FLAG2_RANDOM_FILTER = 0x04,
            FLAG2_SILENT = 0x10,
        };

        // Values at a record offset (4-83).
        uint8_t getU8(uint32_t offset) const;
        int8_t getS8(uint32_t offset) const { return static_cast<int8_t>(getU8(offset)); }
        uint16_t getU16(uint32_t offset) const;
        int16_t getS16(uint32_t offset) const { return static_cast<int16_t>(getU16(offset)); }
        uint32_t getU32(uint32_t offset) const;
        float getF32(uint32_t offset) const;

        rSoundSource* getSource() const { return mpSource; }
        uint32_t getTypeId() const { return getU32(TYPE_ID); }
        uint32_t getWeight() const { return getU8(WEIGHT); }
        bool isLinked() const { return getU8(FLAGS2) & FLAG2_LINKED; }
        bool isNoRepeat() const { return getU8(FLAGS) & FLAG_NO_REPEAT; }
        uint32_t getLinkGroup() const { return getU8(LINK_GROUP); }
        bool isKeyInRange(uint32_t key) const { return getU8(KEY_LOW) <= key && key <= getU8(KEY_HIGH); }
        bool isSelectorInRange(uint32_t selector) const
        {
            return getU8(SELECTOR_LOW) <= selector && selector <= getU8(SELECTOR_HIGH);
        }
        // 12 bits of the stored window.
        uint32_t getRepeatWindow() const { return getU16(REPEAT_WINDOW) & 0xFFF; }

        rSoundSource* mpSource = nullptr;
        uint8_t mBytes[kEntryFileSize] = {};
    };

    // Gain factor and pitch offset of the requests that carry its key.
    struct GroupParam {
        float mGain = 1.0f;
        uint8_t mKey = 0;
        uint8_t mReserved = 0;
        int16_t mPitch = 0;
    };

    // Called for each entry started; the ordinal counts the starts of the
    // call from 0. False stops the pick.
    using PickCallback = bool (*)(const Entry* entry, void* context, uint32_t ordinal);

    rSoundBank();
    ~rSoundBank() override;

    const char* getExtension() override { return "sbkr"; }
    bool load(KxStream* stream) override;
    bool save(KxStream* stream) override;
    // Makes every loaded source resident; one that cannot be unloads the
    // bank and fails. A source that did not load is let go.
    bool afterLoad() override;
    void unload() override;

    const Request* findRequest(uint32_t number) const;
    const Entry* getEntry(uint32_t index) const { return index < mEntries.size() ? &mEntries[index] : nullptr; }
    // The entry's index, or -1 for an entry of another bank.
    int32_t getEntryIndex(const Entry* entry) const;
    const GroupParam* findGroupParam(uint32_t key) const;
    // Starts the entries of the bank request for the selector and key: the
    // weight-0 layers within the key range and at most one weighted entry
    // drawn from random, each with its linked entries. Returns the number
    // of starts.
    uint32_t pickEntries(PickCallback callback, void* context, uint32_t number, uint32_t selector, uint32_t key,
                         KxRandom& random) const;

    uint32_t getRequestNum() const { return static_cast<uint32_t>(mRequests.size()); }
    uint32_t getEntryNum() const { return static_cast<uint32_t>(mEntries.size()); }
    uint32_t getGroupParamNum() const { return static_cast<uint32_t>(mGroups.size()); }

private:
    std::vector<Request> mRequests;
    std::vector<Entry> mEntries;
    std::vector<GroupParam> mGroups;
};
