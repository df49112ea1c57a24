#include "engine/sound/sound_eq_table.h"

#include "engine/core/property/property_list.h"

KX_DTI_DEFINE(rSoundEQ, cResource, 0, 0)
KX_DTI_DEFINE_RECORD(rSoundEQ::cEQData, "rSoundEQ::cEQData", KxObject, 0, 0, KxDTIFor<rSoundEQ::cEQData>)

namespace {

constexpr uint32_t kIdOffset = 0;
constexpr uint32_t kCategoryOffset = 4;
constexpr uint32_t kEnableOffset = 8;
constexpr uint32_t kLowTypeOffset = 12;
constexpr uint32_t kHighTypeOffset = 16;
constexpr uint32_t kBandOffset = 20;

uint32_t presetId(const KxObject* preset)
{
    return static_cast<const rSoundEQ::cEQData*>(preset)->mId;
}

KxObject* makePreset(const cSoundRecordView& record)
{
    auto* preset = static_cast<rSoundEQ::cEQData*>(rSoundEQ::cEQData::DTI().createInstance());
    if (!preset)
        return nullptr;
    SoundEqValues values;
    values.enable = record.getU32(kEnableOffset);
    values.lowType = record.getU32(kLowTypeOffset);
    values.highType = record.getU32(kHighTypeOffset);
    for (uint32_t i = 0; i < SoundEqValues::kBandValueNum; ++i)
        values.band[i] = record.getF32(kBandOffset + i * 4);
    preset->set(values, record.getU32(kIdOffset), record.getU32(kCategoryOffset));
    return preset;
}

} // namespace

void rSoundEQ::cEQData::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    static constexpr const char* kBandNames[SoundEqValues::kBandValueNum] = {
        "mLowFreq",     "mLowGain",     "mLowQ",     "mMidLowFreq", "mMidLowGain", "mMidLowQ",
        "mMidHighFreq", "mMidHighGain", "mMidHighQ", "mHighFreq",   "mHighGain",   "mHighQ"};
    KxObject::registerProperties(list);
    list->addProperty(P::member<P::TYPE_U32>(this, "mId", mId));
    list->addProperty(P::member<P::TYPE_U32>(this, "mCategory", mCategory));
    list->addProperty(P::member<P::TYPE_U32>(this, "mEnable", mValues.enable));
    list->addProperty(P::member<P::TYPE_U32>(this, "mLowType", mValues.lowType));
    list->addProperty(P::member<P::TYPE_U32>(this, "mHighType", mValues.highType));
    for (uint32_t i = 0; i < SoundEqValues::kBandValueNum; ++i)
        list->addProperty(P::member<P::TYPE_F32>(this, kBandNames[i], mValues.band[i]));
}

void rSoundEQ::cEQData::set(const SoundEqValues& values, uint32_t id, uint32_t category)
{
    mValues = values;
    mId = id;
    mCategory = category;
}

rSoundEQ::rSoundEQ() : mTable(kMagic, kRecordSize, presetId)
{
    setAttr(0x16);
}

bool rSoundEQ::load(KxStream* stream)
{
    return mTable.load(stream, makePreset);
}
