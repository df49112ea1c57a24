#include "engine/render/scene_system.h"

#include <algorithm>

#include "engine/core/property/property_list.h"
#include "engine/framework/unit.h"
#include "engine/framework/unit_system.h"

KX_DTI_DEFINE(sScene, cSystem, 0, 0)

sScene* sScene::mpInstance = nullptr;

sScene::sScene(uint32_t capacity) : mCapacity(capacity)
{
    mpInstance = this;
    mEntries.resize(capacity);
    mSorted.resize(capacity);
    mSortItems.reserve(capacity);
}

sScene::~sScene()
{
    reset();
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
}

void sScene::reset()
{
    sortEntries(false);
    mUnitNum = 0;
    mUnitEntryNum = 0;
    for (Range& r : mRanges)
        r = Range{};
}
