#include "engine/sound/sound_directional_set.h"

#include <algorithm>

#include "engine/core/serial/stream_writer.h"
#include "engine/sound/sound_bytes.h"
#include "engine/sound/sound_curve_walk.h"

using nSoundBytes::le32;
using nSoundBytes::leF32;

KX_DTI_DEFINE(rSoundDirectionalSet, cResource, 0, 0)

namespace {
constexpr uint16_t kNoEntry = 0xFFFF;
} // namespace

rSoundDirectionalSet::rSoundDirectionalSet()
{
    setAttr(0x12);
}

bool rSoundDirectionalSet::load(KxStream* stream)
{
    std::vector<uint8_t> block;
    if (!nSoundBytes::readTable(stream, kMagic, kVersion, kHeaderSize, block))
        return false;
    const uint8_t* base = block.data();
    const uint32_t entryNum = le32(base + 8);
    const uint32_t curveNum = le32(base + 12);
    const uint64_t curveStart = kHeaderSize + uint64_t(entryNum) * kEntrySize;
    if (!nSoundBytes::fits(kHeaderSize, entryNum, kEntrySize, block.size()) ||
        !nSoundBytes::fits(curveStart, curveNum, kCurveSize, block.size()))
        return false;

    std::vector<Curve> curves(curveNum);
    for (uint32_t i = 0; i < curveNum; ++i) {
        const uint8_t* p = base + curveStart + uint64_t(i) * kCurveSize;
        Curve& curve = curves[i];
        curve = {le32(p), leF32(p + 4), leF32(p + 8), le32(p + 12), le32(p + 16)};
        if (curve.mPointOffset != kNone &&
            !nSoundBytes::fits(curve.mPointOffset, curve.mPointNum, kPointSize, block.size()))
            return false;
    }
    std::vector<Entry> entries(entryNum);
    uint32_t indexLength = 0;
    for (uint32_t i = 0; i < entryNum; ++i) {
        const uint8_t* p = base + kHeaderSize + uint64_t(i) * kEntrySize;
        Entry& entry = entries[i];
        entry = {le32(p), le32(p + 4), kNone};
        const uint32_t offset = le32(p + 8);
        if (entry.mId > kMaxId)
            return false;
        if (offset != kNone) {
            // Only the start of a curve record names a curve.
            if (offset < curveStart || (offset - curveStart) % kCurveSize != 0 ||
                (offset - curveStart) / kCurveSize >= curveNum)
                return false;
            entry.mCurve = static_cast<uint32_t>((offset - curveStart) / kCurveSize);
        }
        indexLength = std::max(indexLength, entry.mId + 1);
    }
    std::vector<uint16_t> index(indexLength, kNoEntry);
    for (uint32_t i = 0; i < entryNum; ++i)
        index[entries[i].mId] = static_cast<uint16_t>(i);

    mEntries = std::move(entries);
    mCurves = std::move(curves);
    mBlock = std::move(block);
    mIdIndex = std::move(index);
    return true;
}

bool rSoundDirectionalSet::save(KxStream* stream)
{
    KxStreamWriter writer(stream, 4096, 4096);
    writer.writeU32(kMagic);
    writer.writeU32(kVersion);
    writer.writeU32(getEntryNum());
    writer.writeU32(static_cast<uint32_t>(mCurves.size()));
    for (const Entry& entry : mEntries) {
        writer.writeU32(entry.mId);
        writer.writeU32(entry.mReserved);
        if (entry.mCurve == kNone)
            writer.writeU32(kNone);
        else
            writer.writeReference(&mCurves[entry.mCurve]);
    }
    for (const Curve& curve : mCurves) {
        writer.patchReference(&curve);
        writer.writeU32(curve.mPointNum);
        writer.writeF32(curve.mZeroValue);
        writer.writeF32(curve.mPiValue);
        writer.writeU32(curve.mReserved);
        if (curve.mPointOffset == kNone)
            writer.writeU32(kNone);
        else
            writer.writeReference(&curve.mPointOffset);
    }
    for (const Curve& curve : mCurves) {
        if (curve.mPointOffset == kNone)
            continue;
        writer.patchReference(&curve.mPointOffset);
        writer.write(mBlock.data() + curve.mPointOffset, curve.mPointNum * kPointSize);
    }
    writer.flush();
    return !writer.hasError();
}

void rSoundDirectionalSet::unload()
{
    mEntries.clear();
    mCurves.clear();
    mBlock.clear();
    mIdIndex.clear();
}

const rSoundDirectionalSet::Entry* rSoundDirectionalSet::findEntry(uint32_t id) const
{
    if (!mIdIndex.empty())
        return id < mIdIndex.size() && mIdIndex[id] != kNoEntry ? &mEntries[mIdIndex[id]] : nullptr;
    for (const Entry& entry : mEntries)
        if (entry.mId == id)
            return &entry;
    return nullptr;
}

float rSoundDirectionalSet::evaluate(uint32_t id, float angle) const
{
    const Entry* entry = findEntry(id);
    if (!entry || entry->mCurve == kNone)
        return 1.0f;
    const Curve& curve = mCurves[entry->mCurve];
    if (angle <= 0.0f)
        return curve.mZeroValue;
    if (angle >= 1.0f)
        return curve.mPiValue;
    const uint32_t pointNum = curve.mPointOffset == kNone ? 0 : curve.mPointNum;
    const uint8_t* points = mBlock.data() + (curve.mPointOffset == kNone ? 0 : curve.mPointOffset);
    return walkSoundCurve(
        angle, curve.mZeroValue, pointNum,
        [&](uint32_t i) { return std::pair(leF32(points + i * kPointSize), leF32(points + i * kPointSize + 4)); },
        curve.mPiValue);
}
