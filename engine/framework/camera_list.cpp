#include "engine/framework/camera_list.h"

#include <cstring>
#include <new>

#include "engine/core/io/stream.h"
#include "engine/framework/little_endian.h"
#include "engine/framework/stream_read.h"

KX_DTI_DEFINE(rCameraList, cResource, 0, 0)

namespace {

namespace le = nLittleEndian;

constexpr uint8_t kMagic[4] = {'L', 'C', 'M', 0};
constexpr uint32_t kVersionField = 4;
constexpr uint32_t kCountField = 6;
constexpr uint32_t kAttr = 0x12;

bool fits(uint64_t offset, uint64_t bytes, uint64_t size)
{
    return offset <= size && bytes <= size - offset;
}

} // namespace

// ---- cTrackCursor ----

void cTrackCursor::initVector(const rCameraList* list, uint32_t header)
{
    mpList = list;
    mHeader = header;
    mKeyData = list->read32(header + rCameraList::kVectorKeyField);
    mKeyCount = list->read32(header + rCameraList::kKeyCountField);
    mTime = 0.0f;
    mbScalar = false;
}

void cTrackCursor::initScalar(const rCameraList* list, uint32_t header)
{
    mpList = list;
    mHeader = header;
    mKeyData = list->read32(header + rCameraList::kScalarKeyField);
    mKeyCount = list->read32(header + rCameraList::kKeyCountField);
    mTime = 0.0f;
    mbScalar = true;
}

KxVector4 cTrackCursor::evalVector(float frame)
{
    mTime = frame;
    if (!mpList || mbScalar)
        return {};
    const uint8_t format = mpList->read8(mHeader);
    if (format != FORMAT_CONSTANT && format != FORMAT_CONSTANT2)
        return {};
    const uint32_t at = mHeader + rCameraList::kVectorConstantField;
    return {mpList->readF32(at), mpList->readF32(at + 4), mpList->readF32(at + 8), mpList->readF32(at + 12)};
}

float cTrackCursor::evalScalar(float frame)
{
    mTime = frame;
    if (!mpList || !mbScalar || mpList->read8(mHeader) != FORMAT_CONSTANT2)
        return 0.0f;
    return mpList->readF32(mHeader + rCameraList::kScalarConstantField);
}

// ---- rCameraList::Cut ----

uint32_t rCameraList::Cut::getFrameCount() const
{
    return mpList->read32(mOffset + kFrameCountField);
}

uint32_t rCameraList::Cut::getFovType() const
{
    return mpList->read32(mOffset + kFovTypeField);
}

KxVector4 rCameraList::Cut::evalVector(uint32_t field, float frame) const
{
    cTrackCursor cursor;
    cursor.initVector(mpList, mOffset + field);
    return cursor.evalVector(frame);
}

KxVector4 rCameraList::Cut::getPosition(float frame) const
{
    return evalVector(kPositionTrack, frame);
}

KxVector4 rCameraList::Cut::getTarget(float frame) const
{
    return evalVector(kTargetTrack, frame);
}

KxVector4 rCameraList::Cut::getRotation(float frame) const
{
    return evalVector(kRotationTrack, frame);
}

float rCameraList::Cut::getFov(float frame) const
{
    cTrackCursor cursor;
    cursor.initScalar(mpList, mOffset + kFovTrack);
    return cursor.evalScalar(frame);
}

// ---- rCameraList ----

rCameraList::rCameraList()
{
    setAttr(kAttr);
}

rCameraList::~rCameraList() = default;

void rCameraList::unload()
{
    mpBlock.reset();
    mSize = 0;
    mCuts.clear();
}

uint8_t rCameraList::read8(uint32_t offset) const
{
    return fits(offset, 1, mSize) ? mpBlock[offset] : 0;
}

uint32_t rCameraList::read32(uint32_t offset) const
{
    return fits(offset, 4, mSize) ? le::read32(mpBlock.get() + offset) : 0;
}

float rCameraList::readF32(uint32_t offset) const
{
    return fits(offset, 4, mSize) ? le::readF32(mpBlock.get() + offset) : 0.0f;
}

const rCameraList::Cut* rCameraList::getCut(uint32_t n) const
{
    if (!mSize || n >= mCuts.size() || !mCuts[n].getTrack(0))
        return nullptr;
    return &mCuts[n];
}

bool rCameraList::load(KxStream* stream)
{
    unload();
    if (!stream)
        return false;
    const uint32_t size = stream->getSize();
    if (size < kHeaderSize)
        return false;
    mpBlock.reset(new (std::nothrow) uint8_t[size]);
    if (!mpBlock)
        return false;
    mSize = readUpTo(stream, mpBlock.get(), size);
    if (!parse()) {
        unload();
        return false;
    }
    return true;
}

bool rCameraList::parse()
{
    if (mSize < kHeaderSize || std::memcmp(mpBlock.get(), kMagic, 4) != 0 ||
        le::read16(mpBlock.get() + kVersionField) != kVersion)
        return false;
    const uint32_t count = le::read16(mpBlock.get() + kCountField);
    if (!fits(kHeaderSize, uint64_t(count) * 4, mSize))
        return false;
    // A key-data offset of 0 is none; any other must lie inside the file.
    auto inside = [this](uint32_t offset) { return offset == 0 || offset < mSize; };
    mCuts.reserve(count);
    for (uint32_t n = 0; n < count; ++n) {
        const uint32_t cut = read32(kHeaderSize + n * 4);
        if (cut != 0) {
            if (!fits(cut, kCutSize, mSize))
                return false;
            for (uint32_t track : {kPositionTrack, kTargetTrack, kRotationTrack}) {
                if (!inside(read32(cut + track + kVectorKeyField)) || !inside(read32(cut + track + kVectorSecondField)))
                    return false;
            }
            if (!inside(read32(cut + kFovTrack + kScalarKeyField)))
                return false;
        }
        mCuts.emplace_back(this, cut);
    }
    return true;
}
