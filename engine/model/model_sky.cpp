#include "engine/model/model_sky.h"

#include "engine/core/property/property_list.h"
#include "engine/model/draw_slots.h"
#include "engine/render/draw.h"
#include "engine/render/shader_system.h"

KX_DTI_DEFINE(uModelSky, uBaseModel, 0, 0)

namespace {

constexpr uint32_t kSlotSkyVariant = 0x4D4;
constexpr uint32_t kSkyVariant = 0xFDD264D6;
// The fog block: multiplier and addend first.
constexpr uint32_t kFogBlock = 0x204;
constexpr uint32_t kFogRateFloats = 2;

} // namespace

uModelSky::~uModelSky()
{
    for (uint32_t i = 0; i < kBaseMapNum; ++i)
        setBaseMap(i, nullptr);
}

void uModelSky::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    using M = uModelSky;
    uBaseModel::registerProperties(list);
    list->addProperty(KxProperty(this, "mpBaseMap", "resource", P::getter<P::TYPE_CLASSREF, &M::getBaseMapObject>(),
                                 P::setter<P::TYPE_CLASSREF, &M::setBaseMapObject>(), KX_PROP_ARRAY | KX_PROP_ACCESSOR,
                                 P::countGetter<&M::getBaseMapCount>(), nullptr));
    list->addProperty(P::member<P::TYPE_F32>(this, "mLerp", mLerp));
    list->addProperty(P::member<P::TYPE_F32>(this, "mFogMulRate", mFogMulRate));
    list->addProperty(P::member<P::TYPE_F32>(this, "mFogAddRate", mFogAddRate));
}

void uModelSky::draw(cDraw* list)
{
    const uint32_t slot = kSlotSkyVariant & nModelDraw::kIndexMask;
    const cDraw::Param previous = list->getParam(slot);
    nModelDraw::toObject(list, kSlotSkyVariant, kSkyVariant);
    const sShader2* shaders = sShader2::mpInstance;
    const rShader2::Object* fog = shaders ? shaders->getObject(kFogBlock & nModelDraw::kIndexMask) : nullptr;
    if (fog && fog->getKind() == rShader2::KIND_CBUFFER && fog->mData.size() >= kFogRateFloats) {
        if (float* block = nModelDraw::bindNewBlock(list, kFogBlock, uint32_t(fog->mData.size()))) {
            block[0] = mFogMulRate;
            block[1] = mFogAddRate;
        }
    }
    uBaseModel::draw(list);
    list->setParam(slot, previous.mValue, previous.mId);
}

void uModelSky::setBaseMap(uint32_t i, cResource* resource)
{
    if (i >= kBaseMapNum)
        return;
    if (resource)
        resource->addRef();
    if (mpBaseMap[i])
        mpBaseMap[i]->release();
    mpBaseMap[i] = resource;
}

void uModelSky::setBaseMapObject(KxObject* object, uint32_t i)
{
    setBaseMap(i, object && object->isKindOf(&cResource::DTI()) ? static_cast<cResource*>(object) : nullptr);
}
