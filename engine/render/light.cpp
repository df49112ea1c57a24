#include "engine/render/light.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <span>

#include "engine/core/property/property_list.h"
#include "engine/core/property/spherical_harmonics.h"
#include "engine/framework/coord.h"
#include "engine/render/draw.h"
#include "engine/render/light_volume.h"
#include "engine/render/render_system.h"
#include "engine/render/scene_params.h"
#include "engine/render/scene_system.h"
#include "engine/render/shader_system.h"
#include "engine/render/texture.h"
#include "engine/render/texture_resource.h"

KX_DTI_DEFINE(uLight, cUnit, 0, 0)

uLight::uLight()
{
    sScene::join(this);
}

uLight::~uLight()
{
    sScene::leave(this, &mTreeHandle);
    if (mpProjectionTexture)
        mpProjectionTexture->release();
    delete mpVolume;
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

void uLight::draw(cDraw* list)
{
    if (getShown() && mpVolume)
        mpVolume->draw(list, this);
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

bool uLight::addToSphericalHarmonics(cDraw*, const KxVector4&, float*)
{
    return false;
}

void uLight::setupForwardDraw(cDraw* draw, uint32_t slot, ForwardMode mode)
{
    using namespace nSceneParam;
    slot &= kLightSlots - 1;
    const uint32_t parity = getParity();
    const uint32_t lightSwitch = LIGHT_SWITCH + slot;
    if (mLightShaderId != 0) {
        const bool useApproximate =
            mApproximateShaderId != 0 &&
            (mode == FORWARD_APPROXIMATE_ALWAYS || (mode == FORWARD_APPROXIMATE && !getApproximateDisable()));
        const uint32_t id = useApproximate ? mApproximateShaderId : mLightShaderId;
        draw->setRuleSlot(lightSwitch, id & sShader2::kIndexMask);
        const float* record = useApproximate ? mApproximateRecord[parity] : mRecord[parity];
        draw->setParam(LIGHT_BLOCK, reinterpret_cast<uintptr_t>(record) | slot, 0);
        nDraw::Texture* texture = mpProjectionTexture ? mpProjectionTexture->getTexture() : nullptr;
        const uint32_t kind = texture ? texture->getKind() : 0;
        sScene::bindTexture(draw, PROJECTION_2D + slot, kind == nDraw::Texture::KIND_2D ? texture : nullptr,
                            kProjection2DIds[slot] & ~sShader2::kIndexMask);
        sScene::bindTexture(draw, PROJECTION_CUBE + slot, kind == nDraw::Texture::KIND_CUBE ? texture : nullptr,
                            kProjectionCubeIds[slot] & ~sShader2::kIndexMask);
    } else {
        draw->setRuleSlot(lightSwitch, lightSwitch);
    }
    const uint32_t secondSwitch = LIGHT_SWITCH_B + slot;
    const sRender* render = sRender::mpInstance;
    if (mLightShaderId == 0 || isLocal() || !render || !render->getDeferredLightingHybridLighting()) {
        draw->setRuleSlot(secondSwitch, secondSwitch);
        return;
    }
    const sScene* scene = sScene::mpInstance;
    if (scene && scene->mUseDeferredLightingHybridLightingForceBalance) {
        draw->setRuleSlot(secondSwitch, FORCE_BALANCE_OPTION);
        draw->setParam(LIGHT_BLOCK_B, reinterpret_cast<uintptr_t>(mApproximateRecord[parity]) | slot, 0);
    } else {
        draw->setRuleSlot(secondSwitch, mLightShaderId & sShader2::kIndexMask);
        draw->setParam(LIGHT_BLOCK_B, reinterpret_cast<uintptr_t>(mRecord[parity]) | slot, 0);
    }
}

void uLight::setProjectionTexture(rTexture* texture)
{
    if (texture == mpProjectionTexture)
        return;
    if (texture)
        texture->addRef();
    if (mpProjectionTexture)
        mpProjectionTexture->release();
    mpProjectionTexture = texture;
}

KxObject* uLight::getProjectionTextureObject() const
{
    return mpProjectionTexture;
}

void uLight::setProjectionTextureObject(KxObject* object)
{
    setProjectionTexture(rTexture::fromObject(object));
}

void uLight::addProjectionTextureProperty(KxPropertyList* list)
{
    using P = KxProperty;
    list->addProperty(KxProperty(
        this, "mpProjectionTexture", "resource", P::getter<P::TYPE_CLASSREF, &uLight::getProjectionTextureObject>(),
        P::setter<P::TYPE_CLASSREF, &uLight::setProjectionTextureObject>(), 0, nullptr, nullptr));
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
    if (!mpVolume && mLightShaderId != 0)
        mpVolume = cLightVolume::create(this);
    if (mpVolume)
        mpVolume->update(this);
    mCachedLightShaderId = static_cast<uint16_t>(mLightShaderId & 0xFFF);
    mCachedApproximateShaderId = static_cast<uint16_t>(mApproximateShaderId & 0xFFF);
    const nDraw::Texture* texture = mpProjectionTexture ? mpProjectionTexture->getTexture() : nullptr;
    mProjectionClass = texture ? uint8_t(texture->getKind()) : 0;
    // Bits 12-19 of the size word: the top of the width and the low
    // nibble of the height.
    mProjectionSize = texture ? uint8_t(((texture->getWidth() >> 12) & 0xF) | ((texture->getHeight() & 0xF) << 4)) : 0;
}

void uLight::initKind(uint32_t kind, uint32_t attr, uint32_t priority, bool local)
{
    mAttrWord = (mAttrWord & ~kKindMask) | (kind << kKindShift);
    setAttr(attr);
    setPriority(priority);
    setAttrFlag(FLAG_LOCAL, local);
}

KxVector3 uLight::toWorld(cUnitRef& parent, int32_t joint, const KxVector3& local)
{
    if (parent.getUnit() && !parent.getUnit()->isActive())
        parent.setUnit(nullptr);
    auto* coord = parent.getUnit() ? static_cast<uCoord*>(parent.getUnit()->castTo(&uCoord::DTI())) : nullptr;
    return coord ? coord->getWorldMatrix(joint).transformPoint(local) : local;
}

float uLight::balanceScale() const
{
    return 1.0f - std::fabs(mBalance) * 0.5f;
}

void uLight::writeCommonWords(float* record, float colourScale) const
{
    const float sign = (getAttr() & ATTR_NEGATIVE) ? -1.0f : 1.0f;
    record[3] = mShadowGroup0;
    record[7] = mShadowGroup1;
    record[8] = mColor.x * sign * colourScale;
    record[9] = mColor.y * sign * colourScale;
    record[10] = mColor.z * sign * colourScale;
    record[11] = mBalance + 1.0f;
}

void uLight::finishRecords(const uint32_t (&ids)[4], uint32_t approximateId, void (*adjust)(float* approximate))
{
    if (getAttr() & ATTR_AMBIENT) {
        mLightShaderId = 0;
        mApproximateShaderId = 0;
        return;
    }
    float* record = currentRecord();
    const uint32_t mode = (mMode >= 1 && mMode <= 3) ? uint32_t(mMode - 1) : 3;
    mLightShaderId = ids[mode];
    if (mode == 2)
        writeCommonWords(record, balanceScale());
    float* approximate = currentApproximateRecord();
    std::memcpy(approximate, record, kRecordWords * sizeof(float));
    if (adjust)
        adjust(approximate);
    // By mode: the colour's scale and word 11.
    const float scales[4] = {0.5f, 0.5f, balanceScale(), 1.0f};
    const float word11[4] = {2.0f, 0.0f, mBalance + 1.0f, 1.0f};
    writeCommonWords(approximate, scales[mode]);
    approximate[11] = word11[mode];
    mApproximateShaderId = approximateId;
}

bool uLight::fadeWeight(float distance, float start, float end, float* weight)
{
    if (distance > end)
        return false;
    if (distance < start)
        *weight = 1.0f;
    else
        *weight = std::clamp(1.0f - (distance - start) / (end - start), 0.0f, 1.0f);
    return true;
}

bool uLight::pointFade(const KxVector3& position, const KxVector4& sample, float start, float end, KxVector3* outDir,
                       float* outWeight)
{
    const KxVector3 toLight = position - KxVector3{sample.x, sample.y, sample.z};
    const float distance = toLight.length();
    constexpr float kShortest = 1.0f / 8388608.0f; // 2^-23
    *outDir = distance < kShortest ? KxVector3{1.0f, 0.0f, 0.0f} : toLight * (1.0f / distance);
    return fadeWeight(distance - sample.w, start, end, outWeight);
}

void uLight::writeDirectional(const KxVector3& direction, const KxVector3& colour, float* out)
{
    std::memset(out, 0, kSHFloats * sizeof(float));
    const float c[3] = {colour.x, colour.y, colour.z};
    KxSphericalHarmonics::projectDirectional(direction, std::span<const float, 3>(c), std::span<float, 9>(out, 9),
                                             std::span<float, 9>(out + 12, 9), std::span<float, 9>(out + 24, 9));
}

void uLight::setSphereBounds(const KxVector3& centre, float radius)
{
    mSphere = {centre.x, centre.y, centre.z, radius};
    mBoundsMin = centre - KxVector3{radius, radius, radius};
    mBoundsMax = centre + KxVector3{radius, radius, radius};
}

void uLight::setSegmentBounds(const KxVector3& end0, const KxVector3& end1, float reach)
{
    const KxVector3 grow{reach, reach, reach};
    mBoundsMin = KxVector3{std::min(end0.x, end1.x), std::min(end0.y, end1.y), std::min(end0.z, end1.z)} - grow;
    mBoundsMax = KxVector3{std::max(end0.x, end1.x), std::max(end0.y, end1.y), std::max(end0.z, end1.z)} + grow;
    const KxVector3 centre = (mBoundsMin + mBoundsMax) * 0.5f;
    mSphere = {centre.x, centre.y, centre.z, (mBoundsMax - mBoundsMin).length() * 0.5f};
}
