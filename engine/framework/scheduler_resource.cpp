#include "engine/framework/scheduler_resource.h"

#include <cstring>
#include <new>

#include "engine/core/io/stream.h"
#include "engine/framework/little_endian.h"
#include "engine/framework/resource_system.h"
#include "engine/framework/stream_read.h"

KX_DTI_DEFINE(rScheduler, cResource, 0, 0)

namespace {

namespace le = nLittleEndian;

constexpr uint8_t kMagic[4] = {'S', 'D', 'L', 0};

// Header fields.
constexpr uint32_t kVersionField = 4;
constexpr uint32_t kTrackCountField = 6;
constexpr uint32_t kFrameField = 12;
constexpr uint32_t kMarkerField = 16;
constexpr uint32_t kTextField = 20;
constexpr uint32_t kIntegerFramesBit = 1u << 24;

// Track record fields.
constexpr uint32_t kKindField = 0;
constexpr uint32_t kTypeField = 1;
constexpr uint32_t kKeyCountField = 2;
constexpr uint32_t kLineField = 4;
constexpr uint32_t kNameField = 8;
constexpr uint32_t kClassField = 12;
constexpr uint32_t kGroupField = 16;
constexpr uint32_t kKeyTableField = 24;
constexpr uint32_t kValueTableField = 28;

// [offset, offset + bytes) lies in a block of size bytes.
bool fits(uint64_t offset, uint64_t bytes, uint64_t size)
{
    return offset <= size && bytes <= size - offset;
}

bool isPropertyKind(uint32_t kind)
{
    return kind >= rScheduler::KIND_S32 && kind <= rScheduler::KIND_MATRIX;
}

bool hasName(uint32_t kind)
{
    return kind >= rScheduler::KIND_LABEL && kind <= rScheduler::KIND_MATRIX && kind != rScheduler::KIND_NONE;
}

} // namespace

rScheduler::rScheduler()
{
    setAttr(ATTR_NATIVE);
}

rScheduler::~rScheduler()
{
    releaseBlock();
}

void rScheduler::unload() {}

void rScheduler::releaseBlock()
{
    if (mpTracks && mpResolved) {
        for (uint32_t t = 0; t < mTrackCount; ++t) {
            const Track& track = mpTracks[t];
            if (track.mKind != KIND_RESOURCE)
                continue;
            for (uint32_t i = 0; i < track.mKeyCount; ++i) {
                if (auto* resource = static_cast<cResource*>(const_cast<void*>(mpResolved[track.mFirstResolved + i])))
                    resource->release();
            }
        }
    }
    mpBlock.reset();
    mpTracks.reset();
    mpResolved.reset();
    mSize = mTextOffset = mFrameWord = mMarkerTrack = mTrackCount = mResolvedCount = 0;
}

bool rScheduler::load(KxStream* stream)
{
    releaseBlock();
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
        releaseBlock();
        return false;
    }
    return true;
}

const char* rScheduler::textAt(uint32_t offset) const
{
    if (!mTextOffset || offset < mTextOffset || offset >= mSize)
        return nullptr;
    const auto* text = reinterpret_cast<const char*>(mpBlock.get() + offset);
    return std::memchr(text, 0, mSize - offset) ? text : nullptr;
}

bool rScheduler::parse()
{
    const uint8_t* b = mpBlock.get();
    if (mSize < kHeaderSize || std::memcmp(b, kMagic, sizeof(kMagic)) != 0 || le::read16(b + kVersionField) != kVersion)
        return false;
    const uint32_t count = le::read16(b + kTrackCountField);
    mFrameWord = le::read32(b + kFrameField);
    mMarkerTrack = le::read32(b + kMarkerField);
    mTextOffset = le::read32(b + kTextField);
    if (!fits(kHeaderSize, uint64_t(count) * kTrackSize, mSize))
        return false;
    if (mTextOffset && mTextOffset >= mSize)
        return false;
    if (mMarkerTrack >= count && mMarkerTrack != 0)
        return false;

    mpTracks.reset(new (std::nothrow) Track[count]);
    if (!mpTracks)
        return false;
    mTrackCount = count;
    uint32_t resolved = 0;
    for (uint32_t t = 0; t < count; ++t) {
        const uint8_t* r = b + kHeaderSize + t * kTrackSize;
        Track& track = mpTracks[t];
        track.mKind = r[kKindField];
        track.mPropertyType = r[kTypeField];
        track.mKeyCount = le::read16(r + kKeyCountField);
        track.mLineOrOwner = le::read32(r + kLineField);
        track.mElementIndex = le::read32(r + kClassField);
        track.mGroupMask = le::read64(r + kGroupField);
        const uint32_t kind = track.mKind;
        if (hasName(kind)) {
            const uint32_t name = le::read32(r + kNameField);
            if (name && !(track.mpName = textAt(name)))
                return false;
        }
        if (kind == KIND_UNIT || kind == KIND_SYSTEM)
            track.mpClass = KxDTI::findById(track.mElementIndex);
        if ((kind == KIND_REFERENCE || isPropertyKind(kind)) && track.mLineOrOwner >= count)
            return false;
        if (isPropertyKind(kind) || (mMarkerTrack && t == mMarkerTrack)) {
            track.mKeyOffset = le::read32(r + kKeyTableField);
            if (track.mKeyOffset && !fits(track.mKeyOffset, uint64_t(track.mKeyCount) * 4, mSize))
                return false;
            if (!track.mKeyOffset)
                track.mKeyCount = 0;
        }
        if (isPropertyKind(kind)) {
            track.mValueOffset = le::read32(r + kValueTableField);
            if (track.mValueOffset && !fits(track.mValueOffset, uint64_t(track.mKeyCount) * valueSize(kind), mSize))
                return false;
            if (!track.mValueOffset)
                track.mKeyCount = 0;
        }
        if (kind == KIND_RESOURCE || kind == KIND_TEXT) {
            track.mFirstResolved = resolved;
            resolved += track.mKeyCount;
        }
    }

    // Values that name tracks or texts must name them inside the file.
    mpResolved.reset(new (std::nothrow) const void*[resolved ? resolved : 1]());
    if (!mpResolved)
        return false;
    for (uint32_t t = 0; t < count; ++t) {
        Track& track = mpTracks[t];
        for (uint32_t i = 0; i < track.mKeyCount && isPropertyKind(track.mKind); ++i) {
            const uint32_t v = valueU32(track, i);
            if (track.mKind == KIND_OBJECT && v >= count)
                return false;
            if ((track.mKind == KIND_TEXT || track.mKind == KIND_RESOURCE) && v) {
                const bool resource = track.mKind == KIND_RESOURCE;
                // A resource reference: the class id, then the path.
                if (resource && (v > UINT32_MAX - 4 || !fits(v, 4, mSize)))
                    return false;
                const char* text = textAt(resource ? v + 4 : v);
                if (!text || (resource && v < mTextOffset))
                    return false;
                if (!resource) {
                    mpResolved[track.mFirstResolved + i] = text;
                    continue;
                }
                const KxDTI* type = KxDTI::findById(le::read32(mpBlock.get() + v));
                cResource* got = nullptr;
                if (type && sResource::mpInstance)
                    got = sResource::mpInstance->getResource(type, text, sResource::FLAG_LOAD_NOW);
                mpResolved[track.mFirstResolved + i] = got;
                ++mResolvedCount;
            }
        }
    }
    return true;
}

uint32_t rScheduler::valueSize(uint32_t kind)
{
    switch (kind) {
        case KIND_S32:
        case KIND_F32:
        case KIND_OBJECT:
        case KIND_RESOURCE:
        case KIND_TEXT:
        case KIND_EVENT:
            return 4;
        case KIND_S64:
        case KIND_F64:
            return 8;
        case KIND_VECTOR:
            return 16;
        case KIND_BOOL:
            return 1;
        case KIND_MATRIX:
            return 64;
        default:
            return 0;
    }
}

uint32_t rScheduler::getTrackNum()
{
    return mTrackCount;
}

uint32_t rScheduler::getFrameNum()
{
    return mFrameWord & kKeyFrameMask;
}

bool rScheduler::getFloorFrame()
{
    return (mFrameWord & kIntegerFramesBit) != 0;
}

const rScheduler::Track* rScheduler::getMarkerTrack() const
{
    return mMarkerTrack ? getTrack(mMarkerTrack) : nullptr;
}

uint32_t rScheduler::getKey(const Track& track, uint32_t i) const
{
    if (i >= track.mKeyCount || !track.mKeyOffset)
        return 0;
    return le::read32(mpBlock.get() + track.mKeyOffset + i * 4);
}

const uint8_t* rScheduler::valueAt(const Track& track, uint32_t i) const
{
    if (i >= track.mKeyCount || !track.mValueOffset)
        return nullptr;
    return mpBlock.get() + track.mValueOffset + i * valueSize(track.mKind);
}

uint32_t rScheduler::valueU32(const Track& track, uint32_t i) const
{
    const uint8_t* p = valueAt(track, i);
    if (!p)
        return 0;
    return valueSize(track.mKind) == 1 ? *p : le::read32(p);
}

int64_t rScheduler::valueS64(const Track& track, uint32_t i) const
{
    const uint8_t* p = valueAt(track, i);
    if (!p)
        return 0;
    return valueSize(track.mKind) >= 8 ? int64_t(le::read64(p)) : int64_t(int32_t(le::read32(p)));
}

float rScheduler::valueF32(const Track& track, uint32_t i, uint32_t component) const
{
    const uint8_t* p = valueAt(track, i);
    if (!p || (component + 1) * 4 > valueSize(track.mKind))
        return 0.0f;
    return le::readF32(p + component * 4);
}

double rScheduler::valueF64(const Track& track, uint32_t i) const
{
    const uint8_t* p = valueAt(track, i);
    if (!p)
        return 0.0;
    return track.mKind == KIND_F64 ? le::readF64(p) : double(valueF32(track, i));
}

KxVector4 rScheduler::valueVector(const Track& track, uint32_t i) const
{
    return {valueF32(track, i, 0), valueF32(track, i, 1), valueF32(track, i, 2), valueF32(track, i, 3)};
}

KxMatrix44 rScheduler::valueMatrix(const Track& track, uint32_t i) const
{
    KxMatrix44 m;
    if (!valueAt(track, i) || track.mKind != KIND_MATRIX)
        return m;
    for (uint32_t r = 0; r < 4; ++r)
        for (uint32_t c = 0; c < 4; ++c)
            m.m[r][c] = valueF32(track, i, r * 4 + c);
    return m;
}

cResource* rScheduler::valueResource(const Track& track, uint32_t i) const
{
    if (track.mKind != KIND_RESOURCE || i >= track.mKeyCount)
        return nullptr;
    return static_cast<cResource*>(const_cast<void*>(mpResolved[track.mFirstResolved + i]));
}

const char* rScheduler::valueText(const Track& track, uint32_t i) const
{
    if (track.mKind != KIND_TEXT || i >= track.mKeyCount)
        return nullptr;
    return static_cast<const char*>(mpResolved[track.mFirstResolved + i]);
}
