#include "engine/sound/sound_curve_set.h"

#include "engine/core/serial/stream_writer.h"
#include "engine/sound/sound_bytes.h"
#include "engine/sound/sound_curve_walk.h"

using nSoundBytes::le16;
using nSoundBytes::le32;
using nSoundBytes::leF32;

KX_DTI_DEFINE(rSoundCurveSet, cResource, 0, 0)

rSoundCurveSet::rSoundCurveSet()
{
    setAttr(0x12);
}

bool rSoundCurveSet::load(KxStream* stream)
{
    std::vector<uint8_t> block;
    if (!nSoundBytes::readTable(stream, kMagic, kVersion, kHeaderSize, block))
        return false;
    const uint8_t* base = block.data();
    const uint32_t entryNum = le32(base + 8);
    const uint32_t curveNum = le32(base + 12);
    const uint64_t tableOffset = kHeaderSize + uint64_t(entryNum) * kEntrySize;
    if (!nSoundBytes::fits(kHeaderSize, entryNum, kEntrySize, block.size()) ||
        !nSoundBytes::fits(tableOffset, curveNum, 4, block.size()))
        return false;

    std::vector<Curve> curves(curveNum);
    for (uint32_t i = 0; i < curveNum; ++i) {
        const uint32_t offset = le32(base + tableOffset + i * 4);
        if (!nSoundBytes::fits(offset, 1, kCurveHeadSize, block.size()))
            return false;
        const uint8_t* p = base + offset;
        curves[i] = {le32(p), leF32(p + 4), leF32(p + 8), leF32(p + 12), offset};
        if (!nSoundBytes::fits(uint64_t(offset) + kCurveHeadSize, curves[i].mPointNum, kPointSize, block.size()))
            return false;
    }
    std::vector<Entry> entries(entryNum);
    for (uint32_t i = 0; i < entryNum; ++i) {
        const uint8_t* p = base + kHeaderSize + i * kEntrySize;
        entries[i].mReserved = le16(p);
        for (uint32_t k = 0; k < kKindNum; ++k) {
            entries[i].mCurve[k] = static_cast<int16_t>(le16(p + 2 + k * 2));
            if (entries[i].mCurve[k] >= 0 && uint32_t(entries[i].mCurve[k]) >= curveNum)
                return false;
        }
    }
    mEntries = std::move(entries);
    mCurves = std::move(curves);
    mBlock = std::move(block);
    return true;
}

bool rSoundCurveSet::save(KxStream* stream)
{
    KxStreamWriter writer(stream, 4096, 4096);
    writer.writeU32(kMagic);
    writer.writeU32(kVersion);
    writer.writeU32(getEntryNum());
    writer.writeU32(getCurveNum());
    for (const Entry& entry : mEntries) {
        writer.writeU16(entry.mReserved);
        for (int16_t curve : entry.mCurve)
            writer.writeS16(curve);
    }
    for (const Curve& curve : mCurves)
        writer.writeReference(&curve);
    for (const Curve& curve : mCurves) {
        writer.patchReference(&curve);
        writer.writeU32(curve.mPointNum);
        writer.writeF32(curve.mMaxDistance);
        writer.writeF32(curve.mZeroValue);
        writer.writeF32(curve.mMaxValue);
        writer.write(mBlock.data() + curve.mOffset + kCurveHeadSize, curve.mPointNum * kPointSize);
    }
    writer.flush();
    return !writer.hasError();
}

void rSoundCurveSet::unload()
{
    mEntries.clear();
    mCurves.clear();
    mBlock.clear();
}

float rSoundCurveSet::evaluate(uint32_t kind, uint32_t entryIndex, float distance) const
{
    if (mBlock.empty() || entryIndex >= mEntries.size() || kind >= kKindNum || mEntries[entryIndex].mCurve[kind] < 0)
        return 1.0f;
    const Curve& curve = mCurves[mEntries[entryIndex].mCurve[kind]];
    if (distance >= curve.mMaxDistance)
        return curve.mMaxValue;
    const uint8_t* points = mBlock.data() + curve.mOffset + kCurveHeadSize;
    return walkSoundCurve(
        distance / curve.mMaxDistance, curve.mZeroValue, curve.mPointNum,
        [&](uint32_t i) { return std::pair(leF32(points + i * kPointSize), leF32(points + i * kPointSize + 4)); },
        curve.mMaxValue);
}
