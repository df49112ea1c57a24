#include "engine/render/light.h"

#include "engine/core/property/property_list.h"
#include "engine/render/scene_system.h"

KX_DTI_DEFINE(uLight, cUnit, 0, 0)

uLight::uLight()
{
    sScene::join(this);
}

uLight::~uLight()
{
    sScene::leave(this, &mTreeHandle);
}

void uLight::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    cUnit::registerProperties(list);
    list->addProperty(P::member<P::TYPE_U32>(this, "mGroup", mGroup, 0x800));
    list->addProperty(P::accessor<P::TYPE_U32, &uLight::getAttr, &uLight::setAttr>(this, "mAttr"));
    list->addProperty(P::accessor<P::TYPE_U32, &uLight::getPriority, &uLight::setPriority>(this, "mPriority"));
    list->addProperty(P::accessor<P::TYPE_VECTOR3, &uLight::getColor, &uLight::setColor>(this, "mColor"));
    list->addProperty(P::accessor<P::TYPE_BOOL, &uLight::getApproximateDisable, &uLight::setApproximateDisable>(
        this, "mApproximateDisable"));
    list->addProperty(P::member<P::TYPE_S32>(this, "mMode", mMode));
    list->addProperty(P::member<P::TYPE_F32>(this, "mBalance", mBalance));
}

uint64_t uLight::getSystemGroup()
{
    return 4;
}

void uLight::move()
{
    mAttrWord ^= FLAG_PARITY;
}

void uLight::lateUpdate()
{
    updateLight();
}

bool uLight::getCenter(KxVector4* outCenter)
{
    if (!isLocal())
        return false;
    *outCenter = mSphere;
    return true;
}

void uLight::getSceneOrder(uint32_t* outCategory, uint32_t* outOrder)
{
    *outCategory = isLocal() ? 0 : 1;
    *outOrder = 255 - (getPriority() & 0xFF);
}

bool uLight::getRangeOBB(RangeBox*)
{
    return false;
}

void uLight::setRangeOBB(const RangeBox&) {}

void uLight::setAttr(uint32_t attr)
{
    attr &= kAttrMask;
    if (getKind() == 0)
        attr &= ~ATTR_KIND_ONLY;
    mAttrWord = (mAttrWord & ~kAttrMask) | attr;
}

void uLight::setPriority(uint32_t priority)
{
    mAttrWord = (mAttrWord & ((1u << kPriorityShift) - 1)) | ((priority & kPriorityMask) << kPriorityShift);
}

void uLight::updateLight()
{
    float* record = currentRecord();
    RangeBox box;
    if (mLightShaderId != 0 && getLimitRangeEnable() && getRangeOBB(&box)) {
        // Maps a point inside the box into [-1, 1] on every axis.
        for (int i = 0; i < 3; ++i) {
            const float h = box.mHalfExtent[i];
            float* row = record + kRangeRowWord + 4 * i;
            row[0] = box.mAxis[i].x / h;
            row[1] = box.mAxis[i].y / h;
            row[2] = box.mAxis[i].z / h;
            row[3] = -box.mAxis[i].dot(box.mOrigin) / h;
        }
    }
    float* approximate = currentApproximateRecord();
    for (uint32_t w = 0; w < 12; ++w) {
        if (mApproximateShaderId != 0 && getLimitRangeEnable())
            approximate[kRangeRowWord + w] = record[kRangeRowWord + w];
        else // no limit: a box of half extent 1e9
            approximate[kRangeRowWord + w] = (w % 5 == 0) ? 1e-9f : 0.0f;
    }
    mCachedLightShaderId = static_cast<uint16_t>(mLightShaderId & 0xFFF);
    mCachedApproximateShaderId = static_cast<uint16_t>(mApproximateShaderId & 0xFFF);
}
