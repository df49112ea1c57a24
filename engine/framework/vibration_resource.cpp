#include "engine/framework/vibration_resource.h"

#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "engine/core/io/stream.h"
#include "engine/core/property/property.h"
#include "engine/core/property/property_list.h"
#include "engine/framework/little_endian.h"
#include "engine/framework/stream_read.h"

KX_DTI_DEFINE(rVibration, cResource, 0, 0)

namespace {

namespace le = nLittleEndian;

constexpr uint8_t kMagic[4] = {'V', 'I', 'B', 0};

// Header fields.
constexpr uint32_t kVersionField = 4;
constexpr uint32_t kSizeField = 8;
constexpr uint32_t kFpsField = 12;
constexpr uint32_t kCountField = 14;

// Part words: kind in the low byte, record offset above it.
constexpr uint32_t kKindMask = 0xFF;
constexpr uint32_t kOffsetShift = 8;

// Record fields (pad and camera records share the first three).
constexpr uint32_t kFlagsField = 0;
constexpr uint32_t kNearField = 8;
constexpr uint32_t kFarField = 12;
constexpr uint32_t kLeftStartField = 16;
constexpr uint32_t kLeftEndField = 20;
constexpr uint32_t kLeftDurationField = 24;
constexpr uint32_t kRightStartField = 32;
constexpr uint32_t kRightEndField = 36;
constexpr uint32_t kRightDurationField = 40;
constexpr uint32_t kAmplitudeField = 16;
constexpr uint32_t kRatioField = 28;
constexpr uint32_t kPeriodField = 32;
constexpr uint32_t kDurationField = 36;
constexpr uint32_t kFadeField = 40;

void put16(uint8_t* p, uint16_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

void put32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

} // namespace

rVibration::rVibration()
{
    setAttr(kAttr);
}

rVibration::~rVibration() = default;

void rVibration::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    cResource::registerProperties(list);
    list->addProperty(P::accessor<P::TYPE_U32, &rVibration::getResourceSize>(this, "mResourceSize", KX_PROP_READONLY));
    list->addProperty(P::member<P::TYPE_F32>(this, "mBaseFps", mBaseFps, KX_PROP_READONLY));
    list->addProperty(P::member<P::TYPE_U32>(this, "mListNum", mListNum, KX_PROP_READONLY));
}

void rVibration::unload()
{
    mpData.reset();
    mDataSize = 0;
    mBaseFps = 0.0f;
    mListNum = 0;
}

bool rVibration::load(KxStream* stream)
{
    unload();
    if (!stream)
        return false;
    const uint32_t size = stream->getSize();
    if (size < kHeaderSize)
        return false;
    std::vector<uint8_t> file(size);
    const uint32_t at = readUpTo(stream, file.data(), size);
    if (at < kHeaderSize || std::memcmp(file.data(), kMagic, 4) != 0 || le::read32(&file[kVersionField]) != kVersion)
        return false;
    const uint32_t dataSize = le::read32(&file[kSizeField]);
    const uint32_t listNum = le::read16(&file[kCountField]);
    if (dataSize > at - kHeaderSize || uint64_t(listNum) * kEntrySize > dataSize)
        return false;
    // Zero-filled, and never empty so getData always has a block.
    mpData.reset(new (std::nothrow) uint8_t[dataSize ? dataSize : 1]());
    if (!mpData)
        return false;
    std::memcpy(mpData.get(), file.data() + kHeaderSize, dataSize);
    mDataSize = dataSize;
    mListNum = listNum;
    mBaseFps = float(le::read16(&file[kFpsField]));
    for (uint32_t n = 0; n < mListNum; ++n) {
        for (uint32_t part = 0; part < 2; ++part) {
            uint32_t offset = 0;
            if ((partWord(n, part) & kKindMask) != KIND_NONE && !recordAt(n, part, offset)) {
                unload();
                return false;
            }
        }
    }
    return true;
}

bool rVibration::save(KxStream* stream)
{
    if (!stream)
        return false;
    uint8_t header[kHeaderSize] = {};
    std::memcpy(header, kMagic, 4);
    put32(header + kVersionField, kVersion);
    put32(header + kSizeField, mDataSize);
    put16(header + kFpsField, uint16_t(std::lround(mBaseFps)));
    put16(header + kCountField, uint16_t(mListNum));
    uint32_t written = stream->write(header, kHeaderSize);
    if (mDataSize)
        written += stream->write(mpData.get(), mDataSize);
    return written == kHeaderSize + mDataSize;
}

uint32_t rVibration::partWord(uint32_t n, uint32_t part) const
{
    if (n >= mListNum || !mpData)
        return 0;
    return le::read32(mpData.get() + n * kEntrySize + part * 4);
}

bool rVibration::recordAt(uint32_t n, uint32_t part, uint32_t& offset) const
{
    const uint32_t word = partWord(n, part);
    if ((word & kKindMask) == KIND_NONE)
        return false;
    offset = word >> kOffsetShift;
    return uint64_t(offset) + kRecordSize <= mDataSize;
}

uint8_t rVibration::getPadKind(uint32_t n) const
{
    return uint8_t(partWord(n, 0) & kKindMask);
}

uint8_t rVibration::getCameraKind(uint32_t n) const
{
    return uint8_t(partWord(n, 1) & kKindMask);
}

bool rVibration::getPadRecord(uint32_t n, PadRecord& out) const
{
    uint32_t offset = 0;
    if (getPadKind(n) != KIND_ENVELOPE || !recordAt(n, 0, offset))
        return false;
    const uint8_t* r = mpData.get() + offset;
    out.flags = le::read32(r + kFlagsField);
    out.nearDistance = le::readF32(r + kNearField);
    out.farDistance = le::readF32(r + kFarField);
    out.leftStart = le::readF32(r + kLeftStartField);
    out.leftEnd = le::readF32(r + kLeftEndField);
    out.leftDuration = le::read32(r + kLeftDurationField);
    out.rightStart = le::readF32(r + kRightStartField);
    out.rightEnd = le::readF32(r + kRightEndField);
    out.rightDuration = le::read32(r + kRightDurationField);
    return true;
}

bool rVibration::getCameraRecord(uint32_t n, CameraRecord& out) const
{
    uint32_t offset = 0;
    if (getCameraKind(n) != KIND_ENVELOPE || !recordAt(n, 1, offset))
        return false;
    const uint8_t* r = mpData.get() + offset;
    out.flags = le::read32(r + kFlagsField);
    out.nearDistance = le::readF32(r + kNearField);
    out.farDistance = le::readF32(r + kFarField);
    out.amplitude = {le::readF32(r + kAmplitudeField), le::readF32(r + kAmplitudeField + 4),
                     le::readF32(r + kAmplitudeField + 8)};
    out.targetRatio = le::readF32(r + kRatioField);
    out.period = le::read32(r + kPeriodField);
    out.duration = le::read32(r + kDurationField);
    out.fadeOut = le::read32(r + kFadeField);
    return true;
}
