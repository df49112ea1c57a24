#include "engine/sound/sound_speaker_set_xml.h"

#include "engine/core/property/property_list.h"
#include "engine/core/serial/qfs.h"
#include "engine/sound/sound_directional_curve_xml.h"

KX_DTI_DEFINE(rSoundSpeakerSetXml, cResource, 0, 0)

namespace {
constexpr uint32_t kObjectCapacity = 0x10000;
} // namespace

rSoundSpeakerSetXml::rSoundSpeakerSetXml()
{
    setAttr(0x06);
}

rSoundSpeakerSetXml::~rSoundSpeakerSetXml()
{
    for (rSoundDirectionalCurveXml*& curve : mpDirectionalCurve) {
        if (curve)
            curve->release();
        curve = nullptr;
    }
}

void rSoundSpeakerSetXml::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    cResource::registerProperties(list);
    list->addProperty(P::member<P::TYPE_U32>(this, "mCoordinate", mCoordinate));
    list->addProperty(P::member<P::TYPE_U32>(this, "mSpeakerSetting", mSpeakerSetting));
    list->addProperty(P::member<P::TYPE_VECTOR3>(this, "mSpeakerPosition", mSpeakerPosition));
    list->addProperty(P::member<P::TYPE_VECTOR3>(this, "mSpeakerOrientation", mSpeakerOrientation));
    list->addProperty(
        KxProperty(this, "mpDirectionalCurve", "resource", &mpDirectionalCurve[0], KX_PROP_ARRAY, kSpeakerNum));
}

bool rSoundSpeakerSetXml::load(KxStream* stream)
{
    KxQfs qfs(kObjectCapacity);
    // The reader does not check the name.
    return qfs.loadXml(stream, "SoundSpeakrerSet", this, KxQfs::Mode::SCENE, KxQfs::TextFlag::CONVERT) != nullptr;
}

bool rSoundSpeakerSetXml::save(KxStream* stream)
{
    KxQfs qfs(kObjectCapacity);
    return qfs.saveXml(stream, "SoundSpeakerSet", this, KxQfs::Mode::SCENE, KxQfs::TextFlag::CONVERT);
}
