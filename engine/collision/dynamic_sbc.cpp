#include "engine/collision/dynamic_sbc.h"

#include <algorithm>
#include <cfloat>

#include "engine/core/memory/allocator.h"
#include "engine/core/property/property_list.h"
#include "engine/framework/main_system.h"
#include "engine/framework/resource_system.h"
#include "engine/model/model.h"
#include "engine/model/model_resource.h"

KX_DTI_DEFINE(uScrollCollision, cUnit, 0, 0)
KX_DTI_DEFINE(uDynamicSbc, uScrollCollision, 0, 0)

namespace {

float component(const KxVector4& v, int axis)
{
    return axis == 0 ? v.x : axis == 1 ? v.y : v.z;
}

} // namespace

// ---- Part trees ----

uDynamicSbc::cPartTreeInfo::cPartTreeInfo()
{
    for (Slot& slot : mTree)
        slot = {nullptr, nullptr, 0, 0, 0};
}

uDynamicSbc::cPartTreeInfo::~cPartTreeInfo()
{
    release();
}

void uDynamicSbc::cPartTreeInfo::release()
{
    for (uint32_t i = kSlotMax; i-- > 0;) {
        Slot& slot = mTree[i];
        delete slot.mpBVH;
        if (slot.mpElementBuf)
            uDynamicSbc::DTI().getAllocator()->free(slot.mpElementBuf);
        slot.mpBVH = nullptr;
        slot.mpElementBuf = nullptr;
    }
}

void uDynamicSbc::cPartTreeInfo::build(uint32_t partNo, uint32_t entryIndex, uint32_t elements)
{
    release();
    mPartNo = partNo;
    mBVHNum = getSlotNum(elements);
    const uint32_t quarter = elements / kSlotMax;
    for (uint32_t i = 0; i < mBVHNum; ++i) {
        Slot& slot = mTree[i];
        slot.mEntryIndex = entryIndex;
        slot.mFirstElement = mBVHNum == 1 ? 0 : i * quarter;
        slot.mElementNum = mBVHNum == 1 ? elements : (i + 1 < mBVHNum ? quarter : elements - 3 * quarter);
        slot.mpBVH = new cBVHCollision;
        slot.mpBVH->setPrimitiveCount(slot.mElementNum, true, true);
        if (slot.mElementNum) {
            slot.mpElementBuf = static_cast<cBVHCollision::Box*>(uDynamicSbc::DTI().getAllocator()->allocate(
                slot.mElementNum * uint32_t(sizeof(cBVHCollision::Box)), 16));
        }
    }
}

// ---- The unit ----

uDynamicSbc::uDynamicSbc()
{
    std::fill(std::begin(mFlgPartsActive), std::end(mFlgPartsActive), true);
    resetBox();
}

uDynamicSbc::~uDynamicSbc()
{
    releaseData();
}

void uDynamicSbc::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    using U = uDynamicSbc;
    list->addProperty(P::member<P::TYPE_U32>(this, "mSbcType", mFilter.mScrType));
    list->addProperty(P::accessor<P::TYPE_U32, &U::getSbcGroup, &U::setSbcGroup>(this, "mSbcGroup"));
    list->addProperty(P::accessor<P::TYPE_CLASSREF, &U::getOwnerObject, &U::setOwnerObject>(this, "mpOwner"));
    list->addProperty(KxProperty(this, "mpStaticData", "resource",
                                 P::getter<P::TYPE_CLASSREF, &U::getStaticDataObject>(),
                                 P::setter<P::TYPE_CLASSREF, &U::setStaticDataObject>(), 0, nullptr, nullptr));
    list->addProperty(P::member<P::TYPE_BOOL>(this, "mFlgMultiThread", mFlgMultiThread));
    list->addProperty(P::accessor<P::TYPE_BOOL, &U::getPartActiveAt, &U::setPartActiveAt, &U::getPartFlagNum>(
        this, "mFlgPartsActive", 0xA0));
    uScrollCollision::registerProperties(list);
}

KxObject* uDynamicSbc::getOwnerObject() const
{
    return mpOwner;
}

void uDynamicSbc::setOwnerObject(KxObject* owner)
{
    setOwner(owner && owner->isKindOf(&uModel::DTI()) ? static_cast<uModel*>(owner) : nullptr, nullptr);
}

KxObject* uDynamicSbc::getStaticDataObject() const
{
    return mpStaticData;
}

void uDynamicSbc::setStaticDataObject(KxObject* resource)
{
    setStaticData(resource && resource->isKindOf(&rDynamicSbc::DTI()) ? static_cast<rDynamicSbc*>(resource) : nullptr);
}

void uDynamicSbc::setSbcGroup(uint32_t index)
{
    mFilter.setScrGroupIndex(uint8_t(std::min<uint32_t>(index, 255)));
}

void uDynamicSbc::setOwner(uModel* owner, rDynamicSbc* resource)
{
    mpOwner = owner;
    if (!owner)
        return;
    if (resource) {
        setStaticData(resource);
    } else {
        if (!owner->getModel())
            return;
        loadStaticData();
    }
    if (mpStaticData)
        build();
    else
        mpOwner = nullptr;
}

void uDynamicSbc::loadStaticData()
{
    if (!mpOwner || !mpOwner->getModel() || !sResource::mpInstance)
        return;
    cResource* found = sResource::mpInstance->getResource(&rDynamicSbc::DTI(), mpOwner->getModel()->getPath(),
                                                          sResource::FLAG_LOAD_NOW);
    if (!found)
        return;
    setStaticData(static_cast<rDynamicSbc*>(found));
    found->release();
}

void uDynamicSbc::setStaticData(rDynamicSbc* resource)
{
    // What was built indexes the old mesh's tables.
    if (resource != mpStaticData)
        releaseBuilt();
    if (resource)
        resource->addRef();
    if (mpStaticData)
        mpStaticData->release();
    mSkinMatrices = {};
    mpStaticData = resource;
    if (resource)
        mSkinMatrices.assign(resource->getBoneNum(), SkinMatrix{});
}

void uDynamicSbc::build()
{
    if (!mpStaticData)
        return;
    const rDynamicSbc& data = *mpStaticData;
    const uint32_t n = data.getVertexNum();
    mSkinnedPositions.assign(n, KxVector4{0.0f, 0.0f, 0.0f, 0.0f});
    const uint32_t q = n / kSkinJobNum;
    for (uint32_t i = 0; i < kSkinJobNum; ++i)
        mJobRange[i] = {i * q, i + 1 < kSkinJobNum ? (i + 1) * q : n};
    mJobRange[kWholeRange] = {0, n};

    mPartNum = data.getPartNum();
    mpPartTrees = mPartNum ? std::make_unique<cPartTreeInfo[]>(mPartNum) : nullptr;
    for (uint32_t i = 0; i < mPartNum; ++i)
        mpPartTrees[i].build(data.mParts[i].mPartNo, i, uint32_t(data.mParts[i].mTriangles.size()));

    if (sCollision::mpInstance) {
        sCollision::cSbcSkinMesh& registry = sCollision::mpInstance->getDynamicRegistry();
        if (mpRegisterInfo)
            registry.unregisterBody(mpRegisterInfo);
        mpRegisterInfo = registry.registerBody(this);
    }
}

void uDynamicSbc::resetBox()
{
    mBoxMin = {FLT_MAX, FLT_MAX, FLT_MAX, 0.0f};
    mBoxMax = {-FLT_MAX, -FLT_MAX, -FLT_MAX, 0.0f};
}

void uDynamicSbc::calcSkinMatrices()
{
    const rDynamicSbc& data = *mpStaticData;
    for (uint32_t j = 0; j < rDynamicSbc::kBoneMapSize; ++j) {
        const uint8_t jointIndex = mpOwner->mJointNumberTable[j];
        const uint8_t bone = data.mBoneMap[j];
        if (jointIndex == uModel::kNoJoint || bone == rDynamicSbc::kNoBone || bone >= mSkinMatrices.size())
            continue;
        const uModel::Joint* joint = mpOwner->getJoint(jointIndex);
        if (!joint)
            continue;
        const KxMatrix44 product = data.mBones[bone].mInvBind * joint->mWmat;
        SkinMatrix& skin = mSkinMatrices[bone];
        for (int r = 0; r < 3; ++r)
            skin.mRow[r] = {product.m[0][r], product.m[1][r], product.m[2][r], product.m[3][r]};
    }
}

void uDynamicSbc::skinRange(uint32_t range)
{
    const rDynamicSbc& data = *mpStaticData;
    const JobRange& r = mJobRange[range];
    for (uint32_t v = r.mFirst; v < r.mEnd; ++v) {
        const KxVector4& w = data.mWeights[v];
        const uint8_t* b = data.mBoneSets[v].mIndex;
        const float weight[4] = {w.x, w.y, w.z, w.w};
        SkinMatrix blend;
        for (int row = 0; row < 3; ++row)
            blend.mRow[row] = mSkinMatrices[b[0]].mRow[row] * weight[0];
        // Blending stops at the first zero weight.
        for (int k = 1; k < 4 && weight[k] != 0.0f; ++k) {
            for (int row = 0; row < 3; ++row)
                blend.mRow[row] = blend.mRow[row] + mSkinMatrices[b[k]].mRow[row] * weight[k];
        }
        const KxVector4& p = data.mPositions[v];
        KxVector4& out = mSkinnedPositions[v];
        out.x = blend.mRow[0].dot(p);
        out.y = blend.mRow[1].dot(p);
        out.z = blend.mRow[2].dot(p);
    }
}

void uDynamicSbc::refitSlot(uint32_t part, uint32_t slotIndex)
{
    cPartTreeInfo::Slot& slot = mpPartTrees[part].mTree[slotIndex];
    if (!slot.mpBVH || !slot.mpElementBuf)
        return;
    const rDynamicSbc& data = *mpStaticData;
    const std::vector<uint32_t>& list = data.mParts[slot.mEntryIndex].mTriangles;
    cBVHCollision::Box all{{FLT_MAX, FLT_MAX, FLT_MAX, 0.0f}, {-FLT_MAX, -FLT_MAX, -FLT_MAX, 0.0f}};
    for (uint32_t e = 0; e < slot.mElementNum; ++e) {
        const rDynamicSbc::Triangle& t = data.mTriangles[list[slot.mFirstElement + e]];
        const KxVector4* corner[3] = {&mSkinnedPositions[t.mVertex[0]], &mSkinnedPositions[t.mVertex[1]],
                                      &mSkinnedPositions[t.mVertex[2]]};
        cBVHCollision::Box& leaf = slot.mpElementBuf[e];
        for (int axis = 0; axis < 3; ++axis) {
            const float a = component(*corner[0], axis), b = component(*corner[1], axis),
                        c = component(*corner[2], axis);
            leaf.min[axis] = std::min(std::min(a, b), c) - kLeafMargin;
            leaf.max[axis] = std::max(std::max(a, b), c) + kLeafMargin;
            all.min[axis] = std::min(all.min[axis], leaf.min[axis]);
            all.max[axis] = std::max(all.max[axis], leaf.max[axis]);
        }
        leaf.min[3] = leaf.max[3] = 0.0f;
    }
    slot.mpBVH->build({all.min[0], all.min[1], all.min[2]}, {all.max[0], all.max[1], all.max[2]}, slot.mpElementBuf,
                      false);
}

void uDynamicSbc::update(bool matrices, bool trees, bool bounds, bool runJobs)
{
    if (!mpOwner || !mpStaticData)
        return;
    mbUpdated = true;
    sMain* main = mFlgMultiThread ? sMain::mpInstance : nullptr;
    if (matrices) {
        calcSkinMatrices();
        if (main) {
            for (uint32_t i = 0; i < kSkinJobNum; ++i)
                main->addJob<&uDynamicSbc::skinRange>(this, i);
            if (runJobs)
                main->runJobs();
        } else {
            skinRange(kWholeRange);
        }
    }
    if (trees) {
        for (uint32_t i = 0; i < mPartNum; ++i) {
            const cPartTreeInfo& info = mpPartTrees[i];
            if (!isPartActive(info.mPartNo))
                continue;
            for (uint32_t slot = 0; slot < info.mBVHNum; ++slot) {
                if (main)
                    main->addJob<&uDynamicSbc::refitSlot>(this, i, slot);
                else
                    refitSlot(i, slot);
            }
        }
        if (main && runJobs)
            main->runJobs();
    }
    if (bounds) {
        resetBox();
        for (uint32_t i = 0; i < mPartNum; ++i) {
            const cPartTreeInfo& info = mpPartTrees[i];
            if (!isPartActive(info.mPartNo))
                continue;
            for (uint32_t slot = 0; slot < info.mBVHNum; ++slot) {
                const cPartTreeInfo::Slot& s = info.mTree[slot];
                if (!s.mpBVH || !s.mElementNum)
                    continue;
                const cBVHCollision::Box& box = s.mpBVH->mRootBox;
                mBoxMin = {std::min(mBoxMin.x, box.min[0]), std::min(mBoxMin.y, box.min[1]),
                           std::min(mBoxMin.z, box.min[2]), 0.0f};
                mBoxMax = {std::max(mBoxMax.x, box.max[0]), std::max(mBoxMax.y, box.max[1]),
                           std::max(mBoxMax.z, box.max[2]), 0.0f};
            }
        }
    }
}

bool uDynamicSbc::isCollidable() const
{
    return mpOwner && mpOwner->getModel() && mbUpdated && getMove();
}

void uDynamicSbc::releaseBuilt()
{
    if (mpRegisterInfo && sCollision::mpInstance)
        sCollision::mpInstance->getDynamicRegistry().unregisterBody(mpRegisterInfo);
    mpRegisterInfo = nullptr;
    mSkinnedPositions = {};
    for (JobRange& range : mJobRange)
        range = {0, 0};
    mpPartTrees.reset();
    mPartNum = 0;
    resetBox();
}

void uDynamicSbc::releaseData()
{
    releaseBuilt();
    if (mpStaticData)
        mpStaticData->release();
    mpStaticData = nullptr;
    mSkinMatrices = {};
}

void uDynamicSbc::move()
{
    if (!mpOwner)
        return;
    for (uint32_t j = 0; j < kPartFlagNum; ++j)
        mFlgPartsActive[j] = mpOwner->isPartsDisp(j);
    if (mpOwner->getState() >= STATE_DYING) {
        mpOwner = nullptr;
        releaseData();
    }
}

void uDynamicSbc::shiftOrigin(const KxVector3&, uint32_t)
{
    update(true, true, true, true);
}

void uDynamicSbc::kill()
{
    if (!getFix() && (getState() == STATE_INIT || getState() == STATE_ACTIVE))
        setState(STATE_DYING);
    releaseData();
}

const uDynamicSbc::Triangle* uDynamicSbc::getPartTriangle(uint32_t part, uint32_t block, uint32_t triangle) const
{
    if (!mpStaticData || part >= mPartNum || part >= mpStaticData->getPartNum())
        return nullptr;
    const cPartTreeInfo& info = mpPartTrees[part];
    if (block >= info.mBVHNum || block >= kSlotMax)
        return nullptr;
    const std::vector<uint32_t>& list = mpStaticData->mParts[part].mTriangles;
    const uint64_t index = uint64_t(info.mTree[block].mFirstElement) + triangle;
    if (index >= list.size())
        return nullptr;
    const uint32_t number = list[index];
    return number < mpStaticData->getTriangleNum() ? &mpStaticData->mTriangles[number] : nullptr;
}

const uDynamicSbc::Attribute* uDynamicSbc::getPartTriangleAttribute(uint32_t part, uint32_t block,
                                                                    uint32_t triangle) const
{
    const Triangle* t = getPartTriangle(part, block, triangle);
    return t && t->mAttribute < mpStaticData->getAttributeNum() ? &mpStaticData->mAttributes[t->mAttribute] : nullptr;
}

const uDynamicSbc::Attribute* uDynamicSbc::getTriangleAttribute(uint32_t triangle) const
{
    if (!mpStaticData || triangle >= mpStaticData->getTriangleNum())
        return nullptr;
    const uint16_t a = mpStaticData->mTriangles[triangle].mAttribute;
    return a < mpStaticData->getAttributeNum() ? &mpStaticData->mAttributes[a] : nullptr;
}
