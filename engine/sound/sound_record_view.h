#pragma once
#include <cstdint>

#include "engine/sound/sound_bytes.h"

// A fixed-size record kept in a loaded block, read at its offsets; an
// offset past the record reads 0.
class cSoundRecordView {
public:
    cSoundRecordView() = default;
    cSoundRecordView(const uint8_t* bytes, uint32_t size) : mpBytes(bytes), mSize(size) {}

    uint8_t getU8(uint32_t offset) const { return offset < mSize ? mpBytes[offset] : 0; }
    uint16_t getU16(uint32_t offset) const
    {
        return uint64_t(offset) + 2 <= mSize ? nSoundBytes::le16(mpBytes + offset) : 0;
    }
    int16_t getS16(uint32_t offset) const { return static_cast<int16_t>(getU16(offset)); }
    uint32_t getU32(uint32_t offset) const
    {
        return uint64_t(offset) + 4 <= mSize ? nSoundBytes::le32(mpBytes + offset) : 0;
    }
    int32_t getS32(uint32_t offset) const { return static_cast<int32_t>(getU32(offset)); }
    float getF32(uint32_t offset) const
    {
        return uint64_t(offset) + 4 <= mSize ? nSoundBytes::leF32(mpBytes + offset) : 0.0f;
    }
    const uint8_t* getBytes() const { return mpBytes; }

private:
    const uint8_t* mpBytes = nullptr;
    uint32_t mSize = 0;
};
