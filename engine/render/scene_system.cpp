#include "engine/render/scene_system.h"

#include <algorithm>

#include "engine/core/property/property_list.h"
#include "engine/framework/unit.h"
#include "engine/framework/unit_system.h"
#include "engine/math/geometry/geom_sphere.h"

KX_DTI_DEFINE(sScene, cSystem, 0, 0)

sScene* sScene::mpInstance = nullptr;

sScene::sScene(uint32_t capacity) : mCapacity(capacity)
{
    mpInstance = this;
    mEntries.resize(capacity);
    mSorted.resize(capacity);
    mSortItems.reserve(capacity);
    mpLightTree = new cDynamicBVHCollision;
    mpLightTree->reserveNodes(2 * kLightTreeLeaves - 1);
}

sScene::~sScene()
{
    reset();
    delete mpLightTree;
    if (mpInstance == this)
        mpInstance = nullptr;
}

void sScene::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    cSystem::registerProperties(list);
    list->addProperty(P::member<P::TYPE_U32>(this, "mUnitNum", mUnitNum, KX_PROP_READONLY));
    list->addProperty(P::member<P::TYPE_U32>(this, "mUnitEntryNum", mUnitEntryNum, KX_PROP_READONLY));
    list->addProperty(P::member<P::TYPE_BOOL>(this, "mUseBVH", mUseBVH));
    list->addProperty(P::member<P::TYPE_U32>(this, "TextureDetail", mTextureDetail));
    list->addProperty(P::member<P::TYPE_U32>(this, "TextureMipLimite", mTextureMipLimit));
}

uint32_t sScene::getTextureDetail(const char*)
{
    return mTextureDetail;
}

void sScene::setTextureDetail(uint32_t detail)
{
    mTextureDetail = std::min(detail, kLowestDetail);
}

void sScene::setTextureMipLimit(uint32_t limit)
{
    mTextureMipLimit = std::min(limit, kLargestMipLimit);
}

void sScene::addObject(cUnit* unit)
{
    if (!unit)
        return;
    ScopedLock guard(*this);
    if (mUnitEntryNum < mCapacity)
        mEntries[mUnitEntryNum++] = unit;
}

void sScene::removeObject(cUnit* unit)
{
    ScopedLock guard(*this);
    for (uint32_t i = 0; i < mUnitEntryNum; ++i) {
        if (mEntries[i] == unit) {
            mEntries[i] = mEntries[--mUnitEntryNum];
            return;
        }
    }
}

void sScene::sortEntries(bool drawnOnly)
{
    sUnit* units = sUnit::mpInstance;
    mSortItems.clear();
    for (uint32_t i = 0; i < mUnitEntryNum; ++i) {
        cUnit* unit = mEntries[i];
        if (drawnOnly && !(units && units->isUnitDrawn(unit)))
            continue;
        uint32_t category = 9;
        uint32_t order = 0;
        if (unit->isActive())
            unit->getSceneOrder(&category, &order);
        // A category beyond the table counts as "anything else".
        category = std::min(category & 0xF, kCategoryCount - 1);
        const uint32_t address = static_cast<uint32_t>((reinterpret_cast<uintptr_t>(unit) >> 4) & 0xFFFFF);
        const uint32_t key = (((category << 8) | (order & 0xFF)) << 20) | address;
        mSortItems.push_back({key, i, category, unit});
    }
    // Address bits repeat between units 16 MiB apart, so equal keys occur:
    // the registration index keeps their order stable.
    std::sort(mSortItems.begin(), mSortItems.end(), [](const SortItem& a, const SortItem& b) {
        return a.mKey != b.mKey ? a.mKey < b.mKey : a.mIndex < b.mIndex;
    });
    for (Range& r : mRanges)
        r = Range{};
    mUnitNum = static_cast<uint32_t>(mSortItems.size());
    uint32_t first = 0;
    for (uint32_t i = 0; i < mUnitNum; ++i) {
        mSorted[i] = mSortItems[i].mpUnit;
        Range& r = mRanges[mSortItems[i].mCategory];
        if (r.mCount == 0)
            r.mFirst = first;
        ++r.mCount;
        ++first;
    }
}

void sScene::move()
{
    sortEntries(true);
    if (mUseBVH)
        updateLightTree();
}

void sScene::updateLightTree()
{
    // Lights of category 1 that still hold a node have stopped being local:
    // left in the tree they would be answered twice.
    for (uint32_t c = 0; c < 2; ++c) {
        for (uint32_t i = mRanges[c].mFirst; i < mRanges[c].mFirst + mRanges[c].mCount; ++i) {
            auto* light = static_cast<uLight*>(mSorted[i]->castTo(&uLight::DTI()));
            if (!light)
                continue;
            uLight::TreeHandle& handle = light->getTreeHandle();
            if (!light->isLocal()) {
                removeTreeNode(&handle);
            } else if (handle.mpNode) {
                mpLightTree->updateLeaf(handle.mpNode, light->getBoundsMin(), light->getBoundsMax(), 1);
            } else {
                ScopedLock guard(*this);
                handle.mpNode = mpLightTree->insertLeaf(light->getBoundsMin(), light->getBoundsMax(), light);
                handle.mTree = 0;
            }
        }
    }
}

void sScene::removeTreeNode(uLight::TreeHandle* handle)
{
    if (!handle->mpNode)
        return;
    if ((handle->mTree & 0xF) == 0 && mpLightTree->hasNodes()) {
        ScopedLock guard(*this);
        mpLightTree->removeLeaf(handle->mpNode, true);
        if (!mpLightTree->hasNodes())
            mpLightTree->clear();
    }
    *handle = {};
}

void sScene::shiftOrigin(const KxVector3& offset, const KxVector3&)
{
    mpLightTree->translate(offset);
}

void sScene::reset()
{
    sortEntries(false);
    for (uint32_t i = 0; i < mUnitNum; ++i)
        if (auto* light = static_cast<uLight*>(mSorted[i]->castTo(&uLight::DTI())))
            removeTreeNode(&light->getTreeHandle());
    mpLightTree->clear();
    mUnitNum = 0;
    mUnitEntryNum = 0;
    for (Range& r : mRanges)
        r = Range{};
}

namespace {

// Ahead among equal priorities: global lights, then by address bits.
uint32_t lightTieKey(const uLight* light)
{
    return ((light->getAttrWord() & uLight::FLAG_LOCAL) << 14) |
           static_cast<uint32_t>((reinterpret_cast<uintptr_t>(light) >> 4) & 0xFFFFF);
}

// A unit of the light categories that is not a light serves no draw.
bool lightServesDraw(uLight* light, uint32_t view, uint32_t groupMask)
{
    return light && (light->mGroup & groupMask) != 0 && view < cUnit::kViewCount &&
           (light->getDrawView() >> view & 1) != 0 && light->getLightShaderId() != 0;
}

bool spheresTouch(const KxVector4& a, const KxVector4& b)
{
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    const float r = a.w + b.w;
    return dx * dx + dy * dy + dz * dz <= r * r;
}

} // namespace

bool sScene::insertLight(uLight** list, uint32_t* count, uint32_t capacity, uLight* light)
{
    const uint32_t priority = light->getPriority();
    const uint32_t tie = lightTieKey(light);
    uint32_t at = 0;
    while (at < *count) {
        const uint32_t p = list[at]->getPriority();
        if (p < priority || (p == priority && lightTieKey(list[at]) > tie))
            break;
        ++at;
    }
    if (at >= capacity)
        return false;
    const uint32_t last = std::min(*count, capacity - 1);
    for (uint32_t i = last; i > at; --i)
        list[i] = list[i - 1];
    list[at] = light;
    *count = std::min(*count + 1, capacity);
    return true;
}

uint32_t sScene::getLights(uLight** out, uint32_t view, uint32_t groupMask, uint32_t capacity, const KxVector4& sphere)
{
    uint32_t count = 0;
    const Range global = mRanges[1];
    for (uint32_t i = global.mFirst; i < global.mFirst + global.mCount && count < capacity; ++i) {
        auto* light = static_cast<uLight*>(mSorted[i]->castTo(&uLight::DTI()));
        if (lightServesDraw(light, view, groupMask))
            out[count++] = light;
    }
    sUnit* units = sUnit::mpInstance;
    if (mUseBVH && mpLightTree->hasNodes()) {
        struct Query {
            uLight** out;
            uint32_t* count;
            uint32_t capacity, view, groupMask;
            const KxVector4* sphere;
            sUnit* units;
        } query{out, &count, capacity, view, groupMask, &sphere, units};
        const KxGeomSphere shape(KxVector3{sphere.x, sphere.y, sphere.z}, sphere.w);
        // The tree holds lights that may have stopped being drawn: the
        // callback asks again.
        mpLightTree->queryWorkerStack(
            &shape, nullptr,
            [](void*, const KxGeometry*, void* leaf, void* user) -> int32_t {
                auto* q = static_cast<Query*>(user);
                auto* light = static_cast<uLight*>(leaf);
                if (lightServesDraw(light, q->view, q->groupMask) && q->units && q->units->isUnitDrawn(light) &&
                    spheresTouch(light->getBoundingSphere(), *q->sphere))
                    insertLight(q->out, q->count, q->capacity, light);
                return 0;
            },
            &query);
        return count;
    }
    const Range local = mRanges[0];
    for (uint32_t i = local.mFirst; i < local.mFirst + local.mCount; ++i) {
        auto* light = static_cast<uLight*>(mSorted[i]->castTo(&uLight::DTI()));
        if (lightServesDraw(light, view, groupMask) && units && units->isUnitDrawn(light) &&
            spheresTouch(light->getBoundingSphere(), sphere))
            insertLight(out, &count, capacity, light);
    }
    return count;
}
