#include "engine/sound/sound_curve_xml.h"

#include <vector>

#include "engine/core/property/property_list.h"
#include "engine/core/serial/qfs.h"

KX_DTI_DEFINE(rSoundCurveXml, cResource, 0, 0)
KX_DTI_DEFINE_RECORD(rSoundCurveXml::Element, "rSoundCurveXml::Element", KxObject, 0, 0,
                     KxDTIFor<rSoundCurveXml::Element>)
KX_DTI_DEFINE_RECORD(rSoundCurveXml::Curve, "rSoundCurveXml::Curve", KxObject, 0, 0, KxDTIFor<rSoundCurveXml::Curve>)

namespace {
constexpr uint32_t kObjectCapacity = 0x10000;
} // namespace

void rSoundCurveXml::Element::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    KxObject::registerProperties(list);
    list->addProperty(P::member<P::TYPE_F32>(this, "mDistance", mDistance));
    list->addProperty(P::member<P::TYPE_F32>(this, "mValue", mValue));
}

rSoundCurveXml::Curve::Curve()
{
    mPoints.setAutoDelete(true);
}

void rSoundCurveXml::Curve::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    KxObject::registerProperties(list);
    list->addProperty(P::member<P::TYPE_F32>(this, "mMaxDistance", mMaxDistance));
    list->addProperty(P::member<P::TYPE_F32>(this, "mElements[0].maxDistValue", mMaxDistValue));
    list->addProperty(P::member<P::TYPE_F32>(this, "mElements[0].zeroDistValue", mZeroDistValue));
    list->addProperty(P::member<P::TYPE_CLASS>(this, "mElements[0].points", mPoints));
}

rSoundCurveXml::rSoundCurveXml()
{
    setAttr(0x06);
}

void rSoundCurveXml::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    cResource::registerProperties(list);
    list->addProperty(P::member<P::TYPE_BOOL>(this, "mEnable", mEnable));
    list->addProperty(P::member<P::TYPE_CLASS>(this, "mCurve", mCurve));
}

bool rSoundCurveXml::load(KxStream* stream)
{
    KxQfs qfs(kObjectCapacity);
    return qfs.loadXml(stream, "SoundCurve", this, KxQfs::Mode::SCENE, KxQfs::TextFlag::CONVERT) != nullptr;
}

bool rSoundCurveXml::save(KxStream* stream)
{
    if (mCurve.mPoints.getLength() > kMaxPoints)
        return false;
    std::vector<float> kept;
    for (KxObject* object : mCurve.mPoints.elements()) {
        auto* point = static_cast<Element*>(object);
        kept.push_back(point ? point->mDistance : 0.0f);
        if (point && point->mDistance > 1.0f)
            point->mDistance = 1.0f;
    }
    KxQfs qfs(kObjectCapacity);
    const bool ok = qfs.saveXml(stream, "SoundCurve", this, KxQfs::Mode::SCENE, KxQfs::TextFlag::CONVERT);
    for (size_t i = 0; i < kept.size(); ++i)
        if (auto* point = static_cast<Element*>(mCurve.mPoints.get(static_cast<uint32_t>(i))))
            point->mDistance = kept[i];
    return ok;
}
