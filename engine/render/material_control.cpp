#include "engine/render/material_control.h"

#include <cmath>

#include "engine/core/property/property.h"
#include "engine/core/property/property_list.h"
#include "engine/render/animation.h"
#include "engine/render/material.h"

KX_DTI_DEFINE(uMaterialControl, cUnit, 0, 0)
KX_DTI_DEFINE(uMaterialControl::Controller, KxObject, 0, 0)

namespace {

const uMaterialControl::TargetAccess* gpTargetAccess = nullptr;

} // namespace

void uMaterialControl::setTargetAccess(const TargetAccess* access)
{
    gpTargetAccess = access;
}

uMaterialControl::uMaterialControl()
{
    for (Controller& c : mController)
        c.mpOwner = this;
}

uMaterialControl::~uMaterialControl() = default;

void uMaterialControl::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    using M = uMaterialControl;
    cUnit::registerProperties(list);
    list->addProperty(KxProperty(this, "mpTarget", "uBaseModel", P::getter<P::TYPE_CLASSREF, &M::getTargetObject>(),
                                 P::setter<P::TYPE_CLASSREF, &M::setTargetObject>(), 0x10, nullptr, nullptr));
    list->addProperty(
        P::accessor<P::TYPE_BOOL, &M::getControlAllSlot, &M::setControlAllSlot>(this, "mControlAllSlot", 0x80));
    list->addProperty(
        P::accessor<P::TYPE_CLASS, &M::getControllerAt, nullptr, &M::getControllerCount>(this, "mController", 0x20));
}

void uMaterialControl::setTarget(cUnit* target)
{
    const bool model = target && gpTargetAccess && target->isKindOf(gpTargetAccess->mpModelClass);
    mpTarget = model ? target : nullptr;
}

void uMaterialControl::setTargetObject(KxObject* object)
{
    setTarget(object && object->isKindOf(&cUnit::DTI()) ? static_cast<cUnit*>(object) : nullptr);
}

uint32_t uMaterialControl::getMaterialNum() const
{
    return mpTarget ? gpTargetAccess->getMaterialNum(mpTarget) : 0;
}

nDraw::Material* uMaterialControl::getMaterial(uint32_t index) const
{
    return gpTargetAccess->getMaterial(mpTarget, index);
}

void uMaterialControl::setControlAllSlot(bool on)
{
    if (on == mControlAllSlot)
        return;
    mControlAllSlot = on;
    if (on)
        return;
    for (uint32_t i = 0; i < getMaterialNum(); ++i) {
        if (nDraw::Material* material = getMaterial(i))
            material->resetAnimationSlots();
    }
}

void uMaterialControl::move()
{
    if (mpTarget && mpTarget->getState() != STATE_INIT && mpTarget->getState() != STATE_ACTIVE)
        mpTarget = nullptr;
    if (mpTarget && mControlAllSlot) {
        for (uint32_t i = 0; i < getMaterialNum(); ++i) {
            nDraw::Material* material = getMaterial(i);
            if (!material || !material->hasAnimation())
                continue;
            for (uint32_t slot = 0; slot < nDraw::Material::kAnimationSlots; ++slot)
                material->setAnimationSlot(slot, -1);
        }
    }
    for (Controller& c : mController)
        c.update();
}

// ---- Controller ----

uMaterialControl::Controller::~Controller() = default;

void uMaterialControl::Controller::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    using C = Controller;
    list->addProperty(P::member<P::TYPE_S32>(this, "mControlID", mControlID));
    list->addProperty(
        P::accessor<P::TYPE_VECTOR4, &C::getBaseMapFactor, &C::setBaseMapFactor>(this, "BaseMapFactor", 0x80));
    list->addProperty(
        P::accessor<P::TYPE_FLOAT2, &C::getBaseUVOffset, &C::setBaseUVOffset>(this, "BaseUVOffset", 0x80));
    list->addProperty(P::accessor<P::TYPE_FLOAT2, &C::getBaseUVScale, &C::setBaseUVScale>(this, "BaseUVScale", 0x80));
    list->addProperty(P::member<P::TYPE_STRING>(this, "mAnimation", mAnimation));
    list->addProperty(P::accessor<P::TYPE_U32, &C::getSlot, &C::setSlot>(this, "mSlot", 0x80));
    list->addProperty(P::accessor<P::TYPE_F32, &C::getFrame, &C::setFrame>(this, "mFrame", 0x80));
    list->addProperty(P::accessor<P::TYPE_FLOAT2, &C::getBaseUVOffset, &C::setBaseUVOffset>(this, "UVOffset0", 0x83));
    list->addProperty(P::accessor<P::TYPE_FLOAT2, &C::getUVOffset1, &C::setUVOffset1>(this, "UVOffset1", 0x83));
    list->addProperty(P::accessor<P::TYPE_FLOAT2, &C::getUVOffset2, &C::setUVOffset2>(this, "UVOffset2", 0x83));
}

bool uMaterialControl::Controller::matches(const nDraw::Material* material) const
{
    return material && (mControlID < 0 || material->getId() == uint32_t(mControlID));
}

template <class Fn>
void uMaterialControl::Controller::forEachMatch(Fn fn) const
{
    if (!mpOwner || !mpOwner->mpTarget)
        return;
    for (uint32_t i = 0; i < mpOwner->getMaterialNum(); ++i) {
        nDraw::Material* material = mpOwner->getMaterial(i);
        if (matches(material) && !fn(material))
            return;
    }
}

void uMaterialControl::Controller::update()
{
    if (mAnimation.isEmpty() || mSlot >= nDraw::Material::kAnimationSlots)
        return;
    forEachMatch([&](nDraw::Material* material) {
        const nDraw::Animation* animation = material->getAnimation();
        if (!animation)
            return true;
        const int32_t index = animation->findSequence(mAnimation.getText());
        material->setAnimationSlot(mSlot, index);
        if (index >= 0) {
            // An animation of no frames stays at frame 0.
            const float length = float(animation->getSequence(uint32_t(index)).length);
            material->setAnimationTime(mSlot, length > 0.0f ? std::fmod(mFrame, length) : 0.0f);
        }
        return true;
    });
}

KxVector4 uMaterialControl::Controller::getBaseMapFactor() const
{
    KxVector4 factor{1.0f, 1.0f, 1.0f, 1.0f};
    forEachMatch([&](nDraw::Material* material) {
        factor = material->getBaseColor();
        return false;
    });
    return factor;
}

void uMaterialControl::Controller::setBaseMapFactor(const KxVector4& factor)
{
    forEachMatch([&](nDraw::Material* material) {
        material->setBaseColor(factor);
        return true;
    });
}

KxPropertyValue::Float2 uMaterialControl::Controller::getBaseUVScale() const
{
    if (!mpOwner || !mpOwner->mpTarget)
        return {0.0f, 0.0f};
    KxPropertyValue::Float2 scale{1.0f, 1.0f};
    forEachMatch([&](nDraw::Material* material) {
        const nDraw::Material::UV uv = material->getUVScale();
        scale = {uv[0], uv[1]};
        return false;
    });
    return scale;
}

void uMaterialControl::Controller::setBaseUVScale(KxPropertyValue::Float2 scale)
{
    forEachMatch([&](nDraw::Material* material) {
        material->setUVScale({scale.x, scale.y});
        return true;
    });
}

KxPropertyValue::Float2 uMaterialControl::Controller::getLayerOffset(uint32_t layer) const
{
    KxPropertyValue::Float2 offset{0.0f, 0.0f};
    forEachMatch([&](nDraw::Material* material) {
        // The first match answers the base offset; a layer comes from the
        // first match that has it.
        if (layer != 0 && !material->findParameter(nDraw::Material::kMaterialBlock))
            return true;
        const nDraw::Material::UV uv = material->getLayerUVOffset(layer);
        offset = {uv[0], uv[1]};
        return false;
    });
    return offset;
}

void uMaterialControl::Controller::setLayerOffset(uint32_t layer, KxPropertyValue::Float2 offset)
{
    forEachMatch([&](nDraw::Material* material) {
        material->setLayerUVOffset(layer, {offset.x, offset.y});
        return true;
    });
}
