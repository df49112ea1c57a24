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
    mLoadCount = list->getLoadCount();
    mbScalar = false;
    nMotionTrack::initTrackCursor(mCursor, list->findVectorTrack(header));
    nMotionTrack::initFloatTrackCursor(mFloatCursor, nullptr);
}

void cTrackCursor::initScalar(const rCameraList* list, uint32_t header)
{
    mpList = list;
    mHeader = header;
    mKeyData = list->read32(header + rCameraList::kScalarKeyField);
    mKeyCount = list->read32(header + rCameraList::kKeyCountField);
    mTime = 0.0f;
    mLoadCount = list->getLoadCount();
    mbScalar = true;
    nMotionTrack::initTrackCursor(mCursor, nullptr);
    nMotionTrack::initFloatTrackCursor(mFloatCursor, list->findFovTrack(header));
}

KxVector4 cTrackCursor::evalVector(float frame)
{
    mTime = frame;
    // A list loaded or unloaded since init is read through its tracks now.
    if (mpList && mLoadCount != mpList->getLoadCount() && !mbScalar)
        initVector(mpList, mHeader);
    return nMotionTrack::evalTrack(mCursor, frame);
}

float cTrackCursor::evalScalar(float frame)
{
    mTime = frame;
    if (mpList && mLoadCount != mpList->getLoadCount() && mbScalar)
        initScalar(mpList, mHeader);
    return nMotionTrack::evalFloatTrack(mFloatCursor, frame);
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

bool rCameraList::Cut::resolve()
{
    const std::span<const uint8_t> file(mpList->mpBlock.get(), mpList->mSize);
    const uint32_t frames = getFrameCount();
    const uint32_t fields[3] = {kPositionTrack, kTargetTrack, kRotationTrack};
    for (uint32_t i = 0; i < 3; ++i) {
        if (!nMotionTrack::resolveTrack(file, file.data() + mOffset + fields[i], frames, mTracks[i]))
            return false;
    }
    return nMotionTrack::resolveFloatTrack(file, file.data() + mOffset + kFovTrack, frames, mFov);
}

const nMotionTrack::Track* rCameraList::Cut::findVectorTrack(uint32_t header) const
{
    const uint32_t fields[3] = {kPositionTrack, kTargetTrack, kRotationTrack};
    for (uint32_t i = 0; i < 3; ++i) {
        if (mOffset != 0 && header == mOffset + fields[i])
            return &mTracks[i];
    }
    return nullptr;
}

const nMotionTrack::FloatTrack* rCameraList::Cut::findFovTrack(uint32_t header) const
{
    return mOffset != 0 && header == mOffset + kFovTrack ? &mFov : nullptr;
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
    ++mLoadCount;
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

const nMotionTrack::Track* rCameraList::findVectorTrack(uint32_t header) const
{
    for (const Cut& cut : mCuts) {
        if (const nMotionTrack::Track* track = cut.findVectorTrack(header))
            return track;
    }
    return nullptr;
}

const nMotionTrack::FloatTrack* rCameraList::findFovTrack(uint32_t header) const
{
    for (const Cut& cut : mCuts) {
        if (const nMotionTrack::FloatTrack* track = cut.findFovTrack(header))
            return track;
    }
    return nullptr;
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
    ++mLoadCount;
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
        if (cut != 0 && !mCuts.back().resolve())
            return false;
    }
    return true;
}
