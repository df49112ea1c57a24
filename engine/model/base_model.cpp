#include "engine/model/base_model.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "engine/core/memory/allocator.h"
#include "engine/core/property/property.h"
#include "engine/core/property/property_list.h"
#include "engine/framework/camera_system.h"
#include "engine/framework/unit_system.h"
#include "engine/model/model_resource.h"
#include "engine/render/command_cache.h"
#include "engine/render/material.h"
#include "engine/render/material_control.h"
#include "engine/render/material_null.h"
#include "engine/render/material_resource.h"

KX_DTI_DEFINE(uBaseModel, uCoord, 0, 0)

namespace {

constexpr uint64_t kSystemBaseModelBit = 1ull << 5;
// The parameter whose bound object marks noise-animated and object-space
// materials, and the objects that do.
constexpr uint32_t kMaterialKindSlot = 0x5E6C5637 & 0xFFF;
constexpr uint32_t kNoiseCodes[] = {0x3F765641, 0xE1EE1642};
constexpr uint32_t kObjectSpaceCode = 0xB8722644;
constexpr uint32_t kViewportNum = 8;

// The unit system drives the draw-command cache of every base model.
void releaseMaterials(cUnit* model)
{
    static_cast<uBaseModel*>(model)->releaseMaterials();
}

void checkDrawCache(cUnit* model)
{
    static_cast<uBaseModel*>(model)->checkDrawCache();
}

const UnitModelInterface kUnitModelInterface{&uBaseModel::DTI(), &releaseMaterials, &checkDrawCache};

[[maybe_unused]] const bool kUnitModelRegistered = (sUnit::setModelInterface(&kUnitModelInterface), true);

// Material controls reach their target's materials.
uint32_t materialNum(cUnit* model)
{
    return static_cast<uBaseModel*>(model)->getMaterialNum();
}

nDraw::Material* materialAt(cUnit* model, uint32_t index)
{
    return static_cast<uBaseModel*>(model)->getMaterial(index);
}

const uMaterialControl::TargetAccess kTargetAccess{&uBaseModel::DTI(), &materialNum, &materialAt};

[[maybe_unused]] const bool kTargetAccessRegistered = (uMaterialControl::setTargetAccess(&kTargetAccess), true);

bool isIdentityRow(const KxMatrix44& m, uint32_t row)
{
    for (uint32_t c = 0; c < 4; ++c) {
        if (m.m[row][c] != (row == c ? 1.0f : 0.0f))
            return false;
    }
    return true;
}

} // namespace

uBaseModel::uBaseModel()
{
    setAllParts(true);
    mBoundingOBB[0] = {1.0f, 0.0f, 0.0f, 0.0f};
    mBoundingOBB[1] = {0.0f, 1.0f, 0.0f, 0.0f};
    mBoundingOBB[2] = {0.0f, 0.0f, 1.0f, 0.0f};
    mBoundingOBB[3] = {0.0f, 0.0f, 0.0f, 1.0f};
    mBoundingOBB[4] = {1.0f, 1.0f, 1.0f, 0.0f};
    setDrawMode(7);
    releaseMaterials();
}

uBaseModel::~uBaseModel()
{
    clearMaterials();
    if (mpMaterialData)
        mpMaterialData->release();
    if (mpModel)
        mpModel->release();
    releaseMaterials();
}

void uBaseModel::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    using M = uBaseModel;
    uCoord::registerProperties(list);
    list->addProperty(KxProperty(this, "mpModel", "resource", P::getter<P::TYPE_CLASSREF, &M::getModelObject>(),
                                 P::setter<P::TYPE_CLASSREF, &M::setModelObject>(), 0, nullptr, nullptr));
    list->addProperty(KxProperty(this, "mpMaterialData", "resource",
                                 P::getter<P::TYPE_CLASSREF, &M::getMaterialDataObject>(),
                                 P::setter<P::TYPE_CLASSREF, &M::setMaterialDataObject>(), 0, nullptr, nullptr));
    list->addProperty(P::accessor<P::TYPE_U32, &M::getViewDraw>(this, "mViewDraw", 0x83));
    list->addProperty(P::initEvent(this, P::TYPE_EVENT32, "AllOn", P::eventFunction<&M::allOn>(), 0, 0xA));
    list->addProperty(P::initEvent(this, P::TYPE_EVENT32, "AllOff", P::eventFunction<&M::allOff>(), 0, 0xA));
    list->addProperty(P::accessor<P::TYPE_BOOL, &M::getPartsDispAt, &M::setPartsDispAt, &M::getPartsDispCount>(
        this, "PartsDisp", 0xA0));
    list->addProperty(P::member<P::TYPE_U32>(this, "mLightGroup", mLightGroup, 0x800));
    list->addProperty(P::accessor<P::TYPE_U32, &M::getLightAttr, &M::setLightAttr>(this, "mLightAttr", 0x80));
    list->addProperty(P::accessor<P::TYPE_U32, &M::getMaxLightNum, &M::setMaxLightNum>(this, "mMaxLightNum", 0x80));
    list->addProperty(P::member<P::TYPE_F32>(this, "LightReciver", LightReciver));
    list->addProperty(P::accessor<P::TYPE_BOOL, &M::getMultiShadowReceive, &M::setMultiShadowReceive>(
        this, "mMultiShadowReceive", 0x80));
    list->addProperty(
        P::accessor<P::TYPE_U32, &M::getMaxNumGroup0MultiShadowReceive, &M::setMaxNumGroup0MultiShadowReceive>(
            this, "mMaxNumGroup0MultiShadowReceive", 0x80));
    list->addProperty(
        P::accessor<P::TYPE_U32, &M::getMaxNumGroup1MultiShadowReceive, &M::setMaxNumGroup1MultiShadowReceive>(
            this, "mMaxNumGroup1MultiShadowReceive", 0x80));
    list->addProperty(P::member<P::TYPE_VECTOR4>(this, "mAmbientMask", mAmbientMask));
    list->addProperty(P::accessor<P::TYPE_S32, &M::getVFCullLevel, &M::setVFCullLevel>(this, "mVFCullLevel", 0x80));
    list->addProperty(P::accessor<P::TYPE_S32, &M::getLODType, &M::setLODType>(this, "mLODType", 0x80));
    list->addProperty(P::accessor<P::TYPE_S32, &M::getZPrepassDist, &M::setZPrepassDist>(this, "mZPrepassDist", 0x80));
    list->addProperty(P::member<P::TYPE_F32>(this, "mLODLowDist", mLODLowDist));
    list->addProperty(P::member<P::TYPE_F32>(this, "mLODMidDist", mLODMidDist));
    list->addProperty(P::accessor<P::TYPE_U32, &M::getDrawPriority, &M::setDrawPriority>(this, "mDrawPriority", 0x80));
    list->addProperty(P::accessor<P::TYPE_S32, &M::getPriorityBias, &M::setPriorityBias>(this, "mPriorityBias", 0x80));
    list->addProperty(
        P::accessor<P::TYPE_S32, &M::getShaderQuality, &M::setShaderQuality>(this, "mShaderQuality", 0x80));
    list->addProperty(P::member<P::TYPE_F32>(this, "mTransparency", mTransparency));
    list->addProperty(
        P::accessor<P::TYPE_BOOL, &M::getFlatTransparency, &M::setFlatTransparency>(this, "mFlatTransparency", 0x80));
    list->addProperty(
        P::accessor<P::TYPE_BOOL, &M::getDissolveEnable, &M::setDissolveEnable>(this, "mDissolveEnable", 0x80));
    list->addProperty(P::accessor<P::TYPE_BOOL, &M::getFixPosition, &M::setFixPosition>(this, "mFixPosition", 0x80));
    list->addProperty(
        P::accessor<P::TYPE_BOOL, &M::getShaderAttributes, &M::setShaderAttributes>(this, "mShaderAttributes", 0x80));
    list->addProperty(P::accessor<P::TYPE_U32, &M::getCacheMode, &M::setCacheMode>(this, "mCacheMode", 0x80));
    list->addProperty(
        P::initEvent(this, P::TYPE_EVENT, "Clear Cache", P::eventFunction<&M::releaseMaterials>(), 0, 0xA));
    list->addProperty(P::accessor<P::TYPE_U32, &M::getDebugFlags, &M::setDebugFlags>(this, "mDebugFlags", 0x80));
    list->addProperty(KxProperty::initAccessor(
        this, P::TYPE_CLASSREF, "mpMaterials", P::getter<P::TYPE_CLASSREF, &M::getMaterialObject>(),
        P::setter<P::TYPE_CLASSREF, &M::setMaterialObjectAt>(), 0x23, P::countGetter<&M::getMaterialCount>()));
    list->addProperty(
        P::initEvent(this, P::TYPE_EVENT, "Reset All Material", P::eventFunction<&M::resetMaterials>(), 0, 0xA));
}

uint64_t uBaseModel::getSystemGroup()
{
    return kSystemBaseModelBit;
}

void uBaseModel::move()
{
    updateViewDraw();
    updateLocalMatrix();
    updateWorldMatrix();
}

void uBaseModel::postMove()
{
    updateMaterials();
}

const char* uBaseModel::getName()
{
    if (!mpModel)
        return uCoord::getName();
    const char* path = mpModel->getPath();
    const char* slash = std::strrchr(path, '\\');
    return slash ? slash + 1 : path;
}

void uBaseModel::updateWorldMatrix()
{
    updateWorldMatrixBits();
    updateBounds();
}

void uBaseModel::updateWorldMatrixBits()
{
    uCoord::updateWorldMatrix();
    const KxMatrix44& w = getWorldMatrixRef();
    const bool rotated = !isIdentityRow(w, 0) || !isIdentityRow(w, 1) || !isIdentityRow(w, 2);
    setBits(mDrawFlag, 6, 2, rotated ? 3 : 0);
    setBits(mDrawFlag, 8, 1, isIdentityRow(w, 3) ? 0 : 1);
}

void uBaseModel::updateBounds()
{
    if (!mpModel)
        return;
    const KxMatrix44& w = getWorldMatrixRef();
    const KxVector4& sphere = mpModel->getBoundingSphere();
    const KxVector3 centre = w.transformPoint({sphere.x, sphere.y, sphere.z});
    mBoundingSphere = {centre.x, centre.y, centre.z, sphere.w * std::max({mScale.x, mScale.y, mScale.z})};
    const KxVector4& min = mpModel->getBoundingBoxMin();
    const KxVector4& max = mpModel->getBoundingBoxMax();
    const KxVector3 box{(min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f, (min.z + max.z) * 0.5f};
    for (int r = 0; r < 3; ++r)
        mBoundingOBB[r] = w.getRow(r);
    const KxVector3 boxCentre = w.transformPoint(box);
    mBoundingOBB[3] = {boxCentre.x, boxCentre.y, boxCentre.z, 1.0f};
    mBoundingOBB[4] = {max.x - box.x, max.y - box.y, max.z - box.z, 0.0f};
    mLightReceivePos = {mBoundingSphere.x, mBoundingSphere.y, mBoundingSphere.z};
}

bool uBaseModel::getBoundingSphere(KxVector4* out)
{
    if (!mpModel)
        return false;
    *out = mBoundingSphere;
    return true;
}

void uBaseModel::getSortPosition(KxVector4* out)
{
    *out = {mBoundingSphere.x, mBoundingSphere.y, mBoundingSphere.z, 0.0f};
    cUnit* top = getParent();
    while (top && top->isKindOf(&uCoord::DTI()) && static_cast<uCoord*>(top)->getParent())
        top = static_cast<uCoord*>(top)->getParent();
    KxVector4 sphere;
    if (top && top->isKindOf(&uBaseModel::DTI()) && static_cast<uBaseModel*>(top)->getBoundingSphere(&sphere))
        *out = {sphere.x, sphere.y, sphere.z, 0.0f};
}

void uBaseModel::updateViewDraw()
{
    const uint16_t views = uint16_t((getFlags() & kViewMask) >> kViewShift);
    const uint32_t shown = FLAG_DRAW | FLAG_SHOWN;
    if (getState() != STATE_ACTIVE || (getFlags() & shown) != shown) {
        mDrawState &= ~1u;
        mViewDraw = 0;
        mViewDrawWork = views;
        return;
    }
    if (mDrawState & 1) {
        mViewDraw = mViewDrawWork;
        mViewDrawWork = views;
        mDrawState &= ~1u;
    }
    mViewDraw &= views;
    if (sCamera* camera = sCamera::mpInstance) {
        for (uint32_t i = 0; i < kViewportNum; ++i) {
            if (!camera->getViewport(i).mVisible)
                mViewDraw &= uint16_t(~(1u << i));
        }
    }
}

void uBaseModel::updateMaterials()
{
    if (!mpModel)
        return;
    for (uint32_t i = 0; i < mMaterialNum; ++i) {
        if (nDraw::Material* material = mpMaterials[i]) {
            material->update(mDeltaTime);
            if (material->hasAnimation())
                mMaterialAnimating |= 1;
        }
    }
}

void uBaseModel::setModel(rModel* model)
{
    if (model == mpModel)
        return;
    if (mpModel)
        mpModel->release();
    releaseMaterials();
    if (model)
        model->addRef();
    clearMaterials();
    if (model) {
        mMaterialNum = model->getMaterialNum();
        mpMaterials = mMaterialNum <= kInlineMaterialNum
                          ? mInlineMaterials
                          : static_cast<nDraw::Material**>(
                                DTI().getAllocator()->allocate(mMaterialNum * uint32_t(sizeof(nDraw::Material*)), 16));
        std::fill(mpMaterials, mpMaterials + mMaterialNum, nullptr);
        uint32_t largest = 0;
        for (uint32_t i = 0; i < model->getPartNum(); ++i)
            largest = std::max(largest, model->getPart()[i].mNo);
        mPartsDispSnapshotSize = largest < kPartsDispNum ? largest / 32 * 4 + 4 : kPartsDispWords * 4;
        mLODLowDist = float(model->getLODLowDist());
        mLODMidDist = float(model->getLODMidDist());
    } else {
        mPartsDispSnapshotSize = 0;
        mLODLowDist = 1000.0f;
        mLODMidDist = 3000.0f;
    }
    mDrawState &= ~2u;
    mpModel = model;
    resetMaterials();
}

void uBaseModel::setMaterialData(rMaterial* materials)
{
    if (materials == mpMaterialData)
        return;
    if (mpMaterialData)
        mpMaterialData->release();
    mpMaterialData = materials;
    if (materials)
        materials->addRef();
    resetMaterials();
}

void uBaseModel::setMaterialObject(nDraw::Material* material, uint32_t index)
{
    if (index >= mMaterialNum || mpMaterials[index] == material)
        return;
    delete mpMaterials[index];
    mpMaterials[index] = material;
    releaseMaterials();
}

void uBaseModel::resetMaterials()
{
    if (!mpModel)
        return;
    for (uint32_t i = 0; i < mMaterialNum; ++i) {
        delete mpMaterials[i];
        nDraw::Material* source = nullptr;
        if (mpMaterialData)
            source =
                mpMaterialData->findMaterial(i < mpModel->getMaterialNum() ? mpModel->getMaterialName(i) : "Invalid");
        else
            source = mpModel->getMaterial(i);
        nDraw::Material* copy = source ? source->clone() : new nDraw::MaterialNull;
        mpMaterials[i] = copy;
        releaseMaterials();
        for (const nDraw::Material::Parameter& p : copy->getParameters()) {
            if (p.getSlot() != kMaterialKindSlot)
                continue;
            if (std::find(std::begin(kNoiseCodes), std::end(kNoiseCodes), p.mId) != std::end(kNoiseCodes))
                mLightFlag |= LIGHT_NOISE;
            if (p.mId == kObjectSpaceCode)
                mLightFlag |= LIGHT_OBJECT_SPACE;
        }
    }
}

void uBaseModel::clearMaterials()
{
    if (mpMaterials) {
        for (uint32_t i = 0; i < mMaterialNum; ++i)
            delete mpMaterials[i];
        if (mpMaterials != mInlineMaterials)
            DTI().getAllocator()->free(mpMaterials);
        std::fill(std::begin(mInlineMaterials), std::end(mInlineMaterials), nullptr);
    }
    mpMaterials = nullptr;
    mMaterialNum = 0;
}

void uBaseModel::releaseMaterials()
{
    for (DrawCacheEntry& entry : mDrawCache) {
        delete entry.mpCache;
        entry = DrawCacheEntry();
    }
}

void uBaseModel::checkDrawCache()
{
    if (!mCacheMode)
        return;
    mDrawCacheFree = int32_t(kCacheEntryCount);
    if (std::memcmp(mPartsDisp, mPartsDispSnapshot, mPartsDispSnapshotSize) != 0) {
        std::memcpy(mPartsDispSnapshot, mPartsDisp, mPartsDispSnapshotSize);
        releaseMaterials();
        return;
    }
    std::stable_sort(std::begin(mDrawCache), std::end(mDrawCache),
                     [](const DrawCacheEntry& a, const DrawCacheEntry& b) { return a.mFrame > b.mFrame; });
}

void uBaseModel::setAllParts(bool on)
{
    std::fill(std::begin(mPartsDisp), std::end(mPartsDisp), on ? ~0u : 0u);
}

void uBaseModel::setPartsDisp(bool on, uint32_t bit)
{
    if (bit >= kPartsDispNum)
        return;
    setBits(mPartsDisp[bit / 32], bit % 32, 1, on);
}

void uBaseModel::setPriorityBias(int32_t v)
{
    mPriorityBias = std::clamp(v, -kMaxPriorityBias, kMaxPriorityBias);
}

void uBaseModel::setCacheMode(uint32_t mode)
{
    if (mode == mCacheMode)
        return;
    mCacheMode = mode;
    releaseMaterials();
}

KxObject* uBaseModel::getModelObject() const
{
    return mpModel;
}

void uBaseModel::setModelObject(KxObject* object)
{
    setModel(object && object->isKindOf(&rModel::DTI()) ? static_cast<rModel*>(object) : nullptr);
}

KxObject* uBaseModel::getMaterialDataObject() const
{
    return mpMaterialData;
}

void uBaseModel::setMaterialDataObject(KxObject* object)
{
    setMaterialData(object && object->isKindOf(&rMaterial::DTI()) ? static_cast<rMaterial*>(object) : nullptr);
}

KxObject* uBaseModel::getMaterialObject(uint32_t index) const
{
    return index < mMaterialNum ? mpMaterials[index] : nullptr;
}

void uBaseModel::setMaterialObjectAt(KxObject* object, uint32_t index)
{
    if (object && !object->isKindOf(&nDraw::Material::DTI()))
        return;
    setMaterialObject(static_cast<nDraw::Material*>(object), index);
}
