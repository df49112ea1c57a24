#include "engine/sound/sound_reverb_table.h"

#include "engine/core/property/property_list.h"

KX_DTI_DEFINE(rSoundReverb, cResource, 0, 0)
KX_DTI_DEFINE_RECORD(rSoundReverb::cSoundReverbData, "rSoundReverb::cSoundReverbData", KxObject, 0, 0,
                     KxDTIFor<rSoundReverb::cSoundReverbData>)

namespace {

constexpr uint32_t kIdOffset = 0;
constexpr uint32_t kLevelOffset = 4;
constexpr uint32_t kParameterOffset = 8;
// The parameters that are whole numbers in the file.
constexpr bool kIsInteger[SoundI3DL2Parameters::kValueNum] = {true,  true,  false, false, true,  false, true,
                                                              false, false, false, false, false, false, false};
constexpr uint16_t kAuthoringOnly = 0x1;

uint32_t presetId(const KxObject* preset)
{
    return static_cast<const rSoundReverb::cSoundReverbData*>(preset)->mId;
}

KxObject* makePreset(const cSoundRecordView& record)
{
    auto* preset = static_cast<rSoundReverb::cSoundReverbData*>(rSoundReverb::cSoundReverbData::DTI().createInstance());
    if (!preset)
        return nullptr;
    SoundI3DL2Parameters parameters;
    for (uint32_t i = 0; i < SoundI3DL2Parameters::kValueNum; ++i) {
        const uint32_t offset = kParameterOffset + i * 4;
        parameters.set(i, kIsInteger[i] ? float(record.getS32(offset)) : record.getF32(offset));
    }
    preset->set(parameters, record.getU32(kIdOffset), record.getF32(kLevelOffset));
    return preset;
}

} // namespace

void rSoundReverb::cSoundReverbData::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    KxObject::registerProperties(list);
    SoundI3DL2Parameters& p = mParameters;
    list->addProperty(P::member<P::TYPE_U32>(this, "mId", mId));
    list->addProperty(P::member<P::TYPE_F32>(this, "mOutputLevel", mOutputLevel));
    list->addProperty(P::member<P::TYPE_S32>(this, "mRoom", p.room));
    list->addProperty(P::member<P::TYPE_S32>(this, "mRoomHF", p.roomHF));
    list->addProperty(P::member<P::TYPE_F32>(this, "mDecayTime", p.decayTime));
    list->addProperty(P::member<P::TYPE_F32>(this, "mDecayHFRatio", p.decayHFRatio));
    list->addProperty(P::member<P::TYPE_S32>(this, "mReflections", p.reflections));
    list->addProperty(P::member<P::TYPE_F32>(this, "mReflectionsDelay", p.reflectionsDelay));
    list->addProperty(P::member<P::TYPE_S32>(this, "mReverb", p.reverb));
    list->addProperty(P::member<P::TYPE_F32>(this, "mReverbDelay", p.reverbDelay));
    list->addProperty(P::member<P::TYPE_F32>(this, "mDiffusion", p.diffusion));
    list->addProperty(P::member<P::TYPE_F32>(this, "mDensity", p.density));
    list->addProperty(P::member<P::TYPE_F32>(this, "mHFReference", p.hfReference));
    list->addProperty(P::member<P::TYPE_F32>(this, "mEarlyReflectionScaler", p.earlyReflectionScaler, kAuthoringOnly));
    list->addProperty(P::member<P::TYPE_F32>(this, "mLFreference", p.lfReference, kAuthoringOnly));
    list->addProperty(P::member<P::TYPE_F32>(this, "mRoomLF", p.roomLF, kAuthoringOnly));
}

void rSoundReverb::cSoundReverbData::set(const SoundI3DL2Parameters& parameters, uint32_t id, float outputLevel)
{
    mParameters = parameters;
    mId = id;
    mOutputLevel = outputLevel;
}

rSoundReverb::rSoundReverb() : mTable(kMagic, kRecordSize, presetId)
{
    setAttr(0x16);
}

void rSoundReverb::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    list->addProperty(P::member<P::TYPE_CLASS>(this, "mReverb", mTable.mPresets));
    cResource::registerProperties(list);
}

bool rSoundReverb::load(KxStream* stream)
{
    return mTable.load(stream, makePreset) && mTable.hasIndex();
}
