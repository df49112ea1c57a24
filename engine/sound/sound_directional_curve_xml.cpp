#include "engine/sound/sound_directional_curve_xml.h"

#include "engine/core/property/property_list.h"
#include "engine/core/serial/qfs.h"

KX_DTI_DEFINE(rSoundDirectionalCurveXml, cResource, 0, 0)
KX_DTI_DEFINE_RECORD(rSoundDirectionalCurveXml::Element, "rSoundDirectionalCurveXml::Element", KxObject, 0, 0,
                     KxDTIFor<rSoundDirectionalCurveXml::Element>)
KX_DTI_DEFINE_RECORD(rSoundDirectionalCurveXml::Curve, "rSoundDirectionalCurveXml::Curve", KxObject, 0, 0,
                     KxDTIFor<rSoundDirectionalCurveXml::Curve>)

namespace {
constexpr uint32_t kObjectCapacity = 0x10000;
} // namespace

void rSoundDirectionalCurveXml::Element::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    KxObject::registerProperties(list);
    list->addProperty(P::member<P::TYPE_F32>(this, "mAngle", mAngle));
    list->addProperty(P::member<P::TYPE_F32>(this, "mValue", mValue));
}

rSoundDirectionalCurveXml::Curve::Curve()
{
    mElements.setAutoDelete(true);
}

void rSoundDirectionalCurveXml::Curve::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    KxObject::registerProperties(list);
    list->addProperty(P::member<P::TYPE_BOOL>(this, "mEnable", mEnable));
    list->addProperty(P::member<P::TYPE_F32>(this, "mZeroRadianValue", mZeroRadianValue));
    list->addProperty(P::member<P::TYPE_F32>(this, "mPiRadianValue", mPiRadianValue));
    list->addProperty(P::member<P::TYPE_CLASS>(this, "mElements", mElements));
}

rSoundDirectionalCurveXml::rSoundDirectionalCurveXml()
{
    setAttr(0x06);
    mCurves.setAutoDelete(true);
    for (uint32_t i = 0; i < kCurveNum; ++i) {
        Curve* curve = new Curve;
        if (curve && !mCurves.push(curve))
            delete curve;
    }
}

void rSoundDirectionalCurveXml::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    cResource::registerProperties(list);
    list->addProperty(P::member<P::TYPE_CLASS>(this, "mCurves", mCurves));
}

bool rSoundDirectionalCurveXml::load(KxStream* stream)
{
    KxQfs qfs(kObjectCapacity);
    return qfs.loadXml(stream, "SoundDirectionalCurve", this, KxQfs::Mode::SCENE, KxQfs::TextFlag::CONVERT) != nullptr;
}

bool rSoundDirectionalCurveXml::save(KxStream* stream)
{
    KxQfs qfs(kObjectCapacity);
    return qfs.saveXml(stream, "SoundDirectionalCurve", this, KxQfs::Mode::SCENE, KxQfs::TextFlag::CONVERT);
}

void rSoundDirectionalCurveXml::clearSelectedCurve()
{
    if (Curve* curve = getCurve(mSelectedCurve))
        curve->mElements.clear(true);
}
