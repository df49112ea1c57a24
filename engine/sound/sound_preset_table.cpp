#include "engine/sound/sound_preset_table.h"

#include <algorithm>
#include <new>
#include <vector>

#include "engine/sound/sound_bytes.h"

namespace {

uint16_t* allocateIndex(uint32_t length)
{
    return new (std::nothrow) uint16_t[length];
}

} // namespace

cSoundPresetTable::cSoundPresetTable(uint32_t magic, uint32_t recordSize, PresetId presetId)
    : mMagic(magic), mRecordSize(recordSize), mpPresetId(presetId), mAllocateIndex(allocateIndex)
{
    mPresets.setAutoDelete(true);
}

bool cSoundPresetTable::load(KxStream* stream, MakePreset makePreset)
{
    std::vector<uint8_t> block;
    if (!nSoundBytes::readWhole(stream, block) || block.size() < kHeaderSize)
        return false;
    const cSoundRecordView header(block.data(), kHeaderSize);
    if (header.getU32(0) != mMagic || header.getU8(kVersionOffset) != kVersion)
        return false;
    const uint32_t count = header.getU16(kCountOffset);
    if (!nSoundBytes::fits(kHeaderSize, count, mRecordSize, block.size()))
        return false;

    mHeaderByte = header.getU8(kVersionOffset + 1);
    mWord = header.getU32(kWordOffset);
    mPresets.clear(true);
    mIndex.reset();
    mIndexLength = 0;
    for (uint32_t i = 0; i < count; ++i) {
        KxObject* preset = makePreset(cSoundRecordView(block.data() + kHeaderSize + i * mRecordSize, mRecordSize));
        if (!preset)
            return false;
        if (!mPresets.push(preset)) {
            delete preset;
            return false;
        }
    }
    // Ids above the 16-bit range cannot be indexed (a lookup of one finds
    // nothing); -1 marks a preset without an id.
    uint32_t length = 0;
    for (KxObject* preset : mPresets.elements()) {
        const uint32_t id = mpPresetId(preset);
        if (id < 0xFFFF)
            length = std::max(length, id + 1);
    }
    mIndex.reset(mAllocateIndex(std::max(length, 1u)));
    if (!mIndex)
        return true;
    mIndexLength = length;
    std::fill_n(mIndex.get(), length, uint16_t(0xFFFF));
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t id = mpPresetId(mPresets.get(i));
        if (id < 0xFFFF)
            mIndex[id] = static_cast<uint16_t>(i);
    }
    return true;
}

KxObject* cSoundPresetTable::find(uint32_t id) const
{
    if (hasIndex()) {
        return id < mIndexLength && mIndex[id] != 0xFFFF ? mPresets.get(mIndex[id]) : nullptr;
    }
    for (KxObject* preset : mPresets.elements())
        if (mpPresetId(preset) == id)
            return preset;
    return nullptr;
}
