#include "engine/sound/sound_speaker_tables.h"

#include "engine/core/serial/stream_writer.h"
#include "engine/sound/sound_bytes.h"

using nSoundBytes::le32;
using nSoundBytes::leF32;

namespace {

// A first index and a count lie within a table of size entries; -1 names
// nothing.
// An absent range (first kNone) holds nothing: a count beside it would send
// every reader round a loop of up to 2^32 empty steps.
bool rangeFits(uint32_t first, uint32_t count, size_t size)
{
    if (first == cSoundSpeakerTables::kNone)
        return count == 0;
    return uint64_t(first) + count <= size;
}

// A single index: kNone or inside the table.
bool indexFits(uint32_t index, size_t size)
{
    return index == cSoundSpeakerTables::kNone || index < size;
}

KxVector3 readVector(const uint8_t* p)
{
    return {leF32(p), leF32(p + 4), leF32(p + 8)};
}

} // namespace

bool cSoundSpeakerTables::load(std::span<const uint8_t> block, const uint32_t counts[kTableNum],
                               const uint32_t offsets[kTableNum])
{
    clear();
    for (uint32_t t = 0; t < kTableNum; ++t) {
        mbPresent[t] = offsets[t] != kNone;
        mOffsets[t] = offsets[t];
        if (!mbPresent[t] ? counts[t] != 0 : !nSoundBytes::fits(offsets[t], counts[t], kRecordSize[t], block.size())) {
            clear();
            return false;
        }
    }
    mSets.resize(counts[SET]);
    mSpeakers.resize(counts[SPEAKER]);
    mCurves.resize(counts[CURVE]);
    mPoints.resize(counts[POINT]);

    for (size_t i = 0; i < mPoints.size(); ++i) {
        const uint8_t* p = block.data() + offsets[POINT] + i * kRecordSize[POINT];
        mPoints[i] = {leF32(p), leF32(p + 4)};
    }
    bool ok = true;
    for (size_t i = 0; i < mCurves.size(); ++i) {
        const uint8_t* p = block.data() + offsets[CURVE] + i * kRecordSize[CURVE];
        SoundSpeakerCurve& curve = mCurves[i];
        curve = {le32(p), leF32(p + 4), leF32(p + 8), le32(p + 12), nullptr};
        ok = ok && rangeFits(curve.mPointIndex, curve.mPointNum, mPoints.size());
        if (ok && curve.mPointIndex != kNone)
            curve.mpPoints = mPoints.data() + curve.mPointIndex;
    }
    for (size_t i = 0; i < mSpeakers.size(); ++i) {
        const uint8_t* p = block.data() + offsets[SPEAKER] + i * kRecordSize[SPEAKER];
        SoundSpeaker& speaker = mSpeakers[i];
        speaker.mPosition = readVector(p);
        speaker.mAngle = readVector(p + 12);
        speaker.mCurveIndex = le32(p + 24);
        ok = ok && indexFits(speaker.mCurveIndex, mCurves.size());
        if (ok && speaker.mCurveIndex != kNone)
            speaker.mpCurve = &mCurves[speaker.mCurveIndex];
    }
    for (size_t i = 0; i < mSets.size(); ++i) {
        const uint8_t* p = block.data() + offsets[SET] + i * kRecordSize[SET];
        SoundSpeakerSet& set = mSets[i];
        set = {le32(p), le32(p + 4), le32(p + 8), nullptr};
        ok = ok && rangeFits(set.mSpeakerIndex, set.mSpeakerNum, mSpeakers.size());
        if (ok && set.mSpeakerIndex != kNone)
            set.mpSpeakers = mSpeakers.data() + set.mSpeakerIndex;
    }
    if (!ok)
        clear();
    return ok;
}

void cSoundSpeakerTables::clear()
{
    mSets.clear();
    mSpeakers.clear();
    mCurves.clear();
    mPoints.clear();
    for (uint32_t t = 0; t < kTableNum; ++t) {
        mbPresent[t] = false;
        mOffsets[t] = kNone;
    }
}

bool cSoundSpeakerTables::loadFromHeader(std::span<const uint8_t> block, uint32_t countsAt, uint32_t offsetsAt)
{
    uint32_t counts[kTableNum];
    uint32_t offsets[kTableNum];
    if (!nSoundBytes::fits(countsAt, kTableNum, 4, block.size()) ||
        !nSoundBytes::fits(offsetsAt, kTableNum, 4, block.size()))
        return false;
    for (uint32_t t = 0; t < kTableNum; ++t) {
        counts[t] = le32(block.data() + countsAt + t * 4);
        offsets[t] = le32(block.data() + offsetsAt + t * 4);
    }
    return load(block, counts, offsets);
}

void cSoundSpeakerTables::writeReferences(KxStreamWriter& writer) const
{
    for (uint32_t t = 0; t < kTableNum; ++t) {
        if (mbPresent[t])
            writer.writeReference(getReferenceKey(static_cast<Table>(t)));
        else
            writer.writeU32(kNone);
    }
}

uint32_t cSoundSpeakerTables::getCount(Table table) const
{
    switch (table) {
        case SET:
            return static_cast<uint32_t>(mSets.size());
        case SPEAKER:
            return static_cast<uint32_t>(mSpeakers.size());
        case CURVE:
            return static_cast<uint32_t>(mCurves.size());
        case POINT:
            return static_cast<uint32_t>(mPoints.size());
        default:
            return 0;
    }
}

bool cSoundSpeakerTables::resolveSet(uint32_t index, const SoundSpeakerSet** out) const
{
    *out = nullptr;
    if (index == kNone)
        return true;
    if (index >= mSets.size())
        return false;
    *out = &mSets[index];
    return true;
}

void cSoundSpeakerTables::save(KxStreamWriter& writer) const
{
    if (mbPresent[SET]) {
        writer.patchReference(getReferenceKey(SET));
        for (const SoundSpeakerSet& set : mSets) {
            writer.writeU32(set.mCoordinate);
            writer.writeU32(set.mSpeakerNum);
            writer.writeU32(set.mSpeakerIndex);
        }
    }
    if (mbPresent[SPEAKER]) {
        writer.patchReference(getReferenceKey(SPEAKER));
        for (const SoundSpeaker& speaker : mSpeakers) {
            writer.writeVector3(speaker.mPosition);
            writer.writeVector3(speaker.mAngle);
            writer.writeU32(speaker.mCurveIndex);
        }
    }
    if (mbPresent[CURVE]) {
        writer.patchReference(getReferenceKey(CURVE));
        for (const SoundSpeakerCurve& curve : mCurves) {
            writer.writeU32(curve.mPointNum);
            writer.writeF32(curve.mZeroLevel);
            writer.writeF32(curve.mPiLevel);
            writer.writeU32(curve.mPointIndex);
        }
    }
    if (mbPresent[POINT]) {
        writer.patchReference(getReferenceKey(POINT));
        for (const SoundSpeakerCurvePoint& point : mPoints) {
            writer.writeF32(point.mAngle);
            writer.writeF32(point.mLevel);
        }
    }
}
