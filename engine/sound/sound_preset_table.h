#pragma once
#include <cstdint>
#include <memory>

#include "engine/core/base/array.h"
#include "engine/sound/sound_record_view.h"

class KxStream;

// What the reverb and EQ preset resources share: the kept header, the owned
// presets and the index from preset id to array position. Files are
// untrusted: the records must fit in the file before anything held is
// replaced.
class cSoundPresetTable {
public:
    static constexpr uint32_t kHeaderSize = 12;
    static constexpr uint32_t kVersionOffset = 4;
    static constexpr uint32_t kCountOffset = 6;
    static constexpr uint32_t kWordOffset = 8;
    static constexpr uint8_t kVersion = 1;
    static constexpr uint32_t kNoId = 0xFFFFFFFF;

    // Builds one preset from its record; null when it cannot be allocated.
    using MakePreset = KxObject* (*)(const cSoundRecordView& record);
    // The id a preset carries.
    using PresetId = uint32_t (*)(const KxObject* preset);

    // The id index's storage; null when it cannot be allocated. A test
    // injects one that fails.
    using AllocateIndex = uint16_t* (*)(uint32_t length);

    // magic is the file's first four bytes read as a little-endian word.
    cSoundPresetTable(uint32_t magic, uint32_t recordSize, PresetId presetId);

    // False for an empty or short stream, a wrong magic or version, records
    // reaching past the file or a preset that cannot be allocated; the
    // presets held before stay for the first four. Afterwards the id index
    // is built; whether that worked is hasIndex().
    bool load(KxStream* stream, MakePreset makePreset);
    void setIndexAllocator(AllocateIndex allocate) { mAllocateIndex = allocate; }

    // Null when the index is not below the count.
    KxObject* getAt(uint32_t index) const { return mPresets.get(index); }
    // Through the index when there is one, else the first preset with the id.
    KxObject* find(uint32_t id) const;
    uint32_t getCount() const { return mPresets.getLength(); }
    bool hasIndex() const { return mIndex != nullptr; }
    uint32_t getMagic() const { return mMagic; }
    uint8_t getVersion() const { return mVersion; }
    uint32_t getWord() const { return mWord; }

    // Owns its presets; registered by the resources.
    KxArray mPresets;

private:
    uint32_t mMagic;
    uint8_t mVersion = kVersion;
    uint8_t mHeaderByte = 0;
    uint32_t mWord = 0;
    uint32_t mRecordSize;
    PresetId mpPresetId;
    AllocateIndex mAllocateIndex;
    std::unique_ptr<uint16_t[]> mIndex;
    uint32_t mIndexLength = 0;
};
