#include "engine/model/motion_list.h"

#include <new>

#include "engine/core/io/stream.h"
#include "engine/framework/little_endian.h"
#include "engine/framework/stream_read.h"

KX_DTI_DEFINE(rMotionList, cResource, 0, 0)

namespace {

namespace le = nLittleEndian;
namespace mt = nMotionTrack;

constexpr uint32_t kVersionField = 4;
constexpr uint32_t kCountField = 6;
constexpr std::align_val_t kBlockAlign{16};

// Fields of a motion record.
constexpr uint32_t kTrackArrayField = 0;
constexpr uint32_t kTrackNumField = 4;
constexpr uint32_t kFrameCountField = 8;
constexpr uint32_t kLoopFrameField = 12;
constexpr uint32_t kEndTransField = 16;
constexpr uint32_t kEndRotField = 32;
constexpr uint32_t kFlagsField = 48;
constexpr uint32_t kSequenceField = 52;
constexpr uint32_t kCurveTableField = 56;
// Fields of a sequence block and a curve row.
constexpr uint32_t kEntryNumField = 64;
constexpr uint32_t kEntryOffsetField = 68;
constexpr uint32_t kCurveKeyNumField = 4;
constexpr uint32_t kCurveKeyOffsetField = 8;

} // namespace

// ---- rMotionList::SequenceBlock ----

uint32_t rMotionList::SequenceBlock::getFlags(int32_t from, int32_t to) const
{
    uint32_t flags = 0;
    int64_t end = 0;
    for (uint32_t i = 0; i < mEntryNum; ++i) {
        const uint8_t* entry = mpEntries + i * kSequenceEntrySize;
        end += int32_t(le::read32(entry + 4));
        if (end > from)
            flags |= le::read32(entry);
        if (end > to)
            break;
    }
    return flags;
}

// ---- rMotionList::KeyFrameCurve ----

uint32_t rMotionList::KeyFrameCurve::getWorkTag() const
{
    return le::read32(mpRow) >> 8;
}

uint32_t rMotionList::KeyFrameCurve::getFrame(uint32_t key) const
{
    return (le::read32(mpKeys + key * kCurveKeySize) >> 8) & 0xFFFF;
}

uint32_t rMotionList::KeyFrameCurve::getValue(uint32_t key) const
{
    return le::read32(mpKeys + key * kCurveKeySize + 4);
}

float rMotionList::KeyFrameCurve::getTangent0(uint32_t key) const
{
    return le::readF32(mpKeys + key * kCurveKeySize + 8);
}

float rMotionList::KeyFrameCurve::getTangent1(uint32_t key) const
{
    return le::readF32(mpKeys + key * kCurveKeySize + 12);
}

// ---- rMotionList::Motion ----

uint32_t rMotionList::Motion::getFrameCount() const
{
    return le::read32(mpRecord + kFrameCountField);
}

int32_t rMotionList::Motion::getLoopFrame() const
{
    return int32_t(le::read32(mpRecord + kLoopFrameField));
}

KxVector4 rMotionList::Motion::getEndTrans() const
{
    const uint8_t* p = mpRecord + kEndTransField;
    return {le::readF32(p), le::readF32(p + 4), le::readF32(p + 8), le::readF32(p + 12)};
}

KxQuaternion rMotionList::Motion::getEndRot() const
{
    const uint8_t* p = mpRecord + kEndRotField;
    return {le::readF32(p), le::readF32(p + 4), le::readF32(p + 8), le::readF32(p + 12)};
}

uint32_t rMotionList::Motion::getFlags() const
{
    return le::read32(mpRecord + kFlagsField);
}

// ---- rMotionList ----

void rMotionList::BlockDeleter::operator()(uint8_t* p) const
{
    ::operator delete[](p, kBlockAlign);
}

rMotionList::rMotionList() = default;

rMotionList::~rMotionList() = default;

void rMotionList::unload()
{
    mMotions.clear();
    mpBlock.reset();
    mSize = 0;
}

const rMotionList::Motion* rMotionList::getMotion(uint32_t index) const
{
    if (index >= mMotions.size() || !mMotions[index].mpRecord)
        return nullptr;
    return &mMotions[index];
}

const uint8_t* rMotionList::at(uint64_t offset, uint64_t bytes) const
{
    if (offset > mSize || bytes > mSize - offset)
        return nullptr;
    return mpBlock.get() + offset;
}

bool rMotionList::load(KxStream* stream)
{
    unload();
    if (!stream)
        return false;
    const uint32_t size = stream->getSize();
    if (size == 0)
        return false;
    mpBlock.reset(new (kBlockAlign, std::nothrow) uint8_t[size]);
    if (!mpBlock)
        return false;
    mSize = readUpTo(stream, mpBlock.get(), size);
    if (!parse()) {
        unload();
        return false;
    }
    return true;
}

bool rMotionList::parse()
{
    const uint8_t* header = at(0, kHeaderSize);
    if (!header || le::read32(header) != kMagic || le::read16(header + kVersionField) != kVersion)
        return false;
    const uint32_t count = le::read16(header + kCountField);
    const uint8_t* table = at(kHeaderSize, uint64_t(count) * 4);
    if (!table)
        return false;
    mMotions.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t offset = le::read32(table + 4 * i);
        if (offset != 0 && !parseMotion(offset, mMotions[i]))
            return false;
    }
    return true;
}

bool rMotionList::parseMotion(uint32_t offset, Motion& motion) const
{
    const uint8_t* record = at(offset, kRecordSize);
    if (!record)
        return false;
    motion.mpRecord = record;
    const uint32_t flags = le::read32(record + kFlagsField);
    const uint32_t frameCount = le::read32(record + kFrameCountField);

    const uint32_t trackArray = le::read32(record + kTrackArrayField);
    const uint32_t trackNum = le::read32(record + kTrackNumField);
    if (trackArray != 0 && trackNum != 0) {
        const uint8_t* tracks = at(trackArray, uint64_t(trackNum) * mt::kTrackSize);
        if (!tracks)
            return false;
        motion.mTracks.resize(trackNum);
        for (uint32_t t = 0; t < trackNum; ++t) {
            if (!parseTrack(tracks + t * mt::kTrackSize, !(flags & FLAG_KEEP_TRACK_OFFSETS), frameCount,
                            motion.mTracks[t]))
                return false;
        }
    }

    if (const uint32_t sequence = le::read32(record + kSequenceField)) {
        const uint8_t* blocks = at(sequence, uint64_t(kSequenceBlockNum) * kSequenceBlockSize);
        if (!blocks)
            return false;
        motion.mbSequence = true;
        for (uint32_t k = 0; k < kSequenceBlockNum; ++k) {
            const uint8_t* block = blocks + k * kSequenceBlockSize;
            const int32_t entryNum = int32_t(le::read32(block + kEntryNumField));
            const uint32_t entries = le::read32(block + kEntryOffsetField);
            if (entryNum < 0)
                return false;
            if (flags & FLAG_KEEP_SEQUENCE_OFFSETS || entries == 0 || entryNum == 0)
                continue;
            const uint8_t* p = at(entries, uint64_t(entryNum) * kSequenceEntrySize);
            if (!p)
                return false;
            motion.mSequence[k] = {p, uint32_t(entryNum)};
        }
    }

    const uint32_t curveNum = (flags >> kCurveNumShift) & kCurveNumMask;
    const uint32_t curveTable = le::read32(record + kCurveTableField);
    if (curveNum != 0 && curveTable != 0) {
        const uint8_t* rows = at(curveTable, uint64_t(curveNum) * kCurveRowSize);
        if (!rows)
            return false;
        motion.mCurves.resize(curveNum);
        for (uint32_t c = 0; c < curveNum; ++c) {
            KeyFrameCurve& curve = motion.mCurves[c];
            curve.mpRow = rows + c * kCurveRowSize;
            const uint32_t keyNum = le::read32(curve.mpRow + kCurveKeyNumField);
            const uint32_t keys = le::read32(curve.mpRow + kCurveKeyOffsetField);
            if (flags & FLAG_KEEP_CURVE_OFFSETS || keys == 0 || keyNum == 0)
                continue;
            curve.mpKeys = at(keys, uint64_t(keyNum) * kCurveKeySize);
            if (!curve.mpKeys)
                return false;
            curve.mKeyNum = keyNum;
        }
    }
    return true;
}

bool rMotionList::parseTrack(const uint8_t* record, bool followOffsets, uint32_t frameCount, mt::Track& track) const
{
    track.mpRecord = record;
    if (track.getFormat() >= mt::kVectorFormatNum)
        return false;
    return !followOffsets || mt::resolveTrack({mpBlock.get(), mSize}, record, frameCount, track);
}
