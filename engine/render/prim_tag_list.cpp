#include "engine/render/prim_tag_list.h"

#include <algorithm>
#include <memory>

#include "engine/core/memory/allocator.h"
#include "engine/core/property/property_list.h"
#include "engine/render/prim.h"

KX_DTI_DEFINE(cPrimTagList, cPrimObj, 0, 0)
KX_DTI_DEFINE(cPrimTagManager, cPrimObj, 0, 0)

void cPrimTagList::registerProperties(KxPropertyList* list)
{
    list->addProperty(KxProperty::member<KxProperty::TYPE_U32>(this, "mTagSize", mTagSize));
}

void cPrimTagList::setStorage(PrimTag* tags, PrimTagKey* keys, uint32_t size, uint32_t firstIndex)
{
    mpTagBase = tags;
    mpKeyBase = keys;
    mTagSize = tags && keys ? size : 0;
    mFirstIndex = firstIndex;
}

void cPrimTagList::reset()
{
    mpTagCursor = mpTagBase;
    mpKeyCursor = mpKeyBase;
    mTagNum = 0;
    mGroup[0] = {mpTagBase, mpKeyBase, 0, 0};
    mGroupNum = 1;
}

uint32_t cPrimTagList::pushGroup()
{
    if (mGroupNum >= kGroupMax)
        return kStackFull;
    mGroup[mGroupNum++] = {mpTagCursor, mpKeyCursor, 0, 0};
    return 0;
}

uint32_t cPrimTagList::popGroup()
{
    if (mGroupNum == 0)
        return kStackEmpty;
    const Group& top = mGroup[--mGroupNum];
    mpTagCursor = top.mpTag;
    mpKeyCursor = top.mpKey;
    mTagNum -= top.mNum;
    return 0;
}

uint32_t cPrimTagList::append(const PrimTag* tags, uint32_t count)
{
    if (mGroupNum == 0 || uint64_t(mTagNum) + count > mTagSize)
        return kFull;
    // Only what the batch draw can draw within what it reserves gets in.
    for (uint32_t i = 0; i < count; ++i) {
        const PrimTag& t = tags[i];
        const uint32_t kind = t.getKind();
        if (!PrimTag::isDrawableKind(kind) || !t.mpVertex || t.mVertexNum == 0 ||
            t.mIndexNum != PrimTag::indexCountFor(kind, t.mVertexNum))
            return kFull;
    }
    const uint32_t first = mFirstIndex + uint32_t(mpTagCursor - mpTagBase);
    for (uint32_t i = 0; i < count; ++i) {
        mpTagCursor[i] = tags[i];
        mpTagCursor[i].mHeader &= PrimTag::kAppendClearMask;
        mpKeyCursor[i] = {tags[i].mKey, first + i};
    }
    mpTagCursor += count;
    mpKeyCursor += count;
    mTagNum += count;
    mGroup[mGroupNum - 1].mNum += count;
    return 0;
}

cPrimTagManager::cPrimTagManager(uint32_t bytes) : mSize(bytes)
{
    const uint32_t max = bytes / kBytesPerTag;
    KxAllocator* allocator = DTI().getAllocator();
    // Both arrays' sizes must fit the allocator's 32-bit sizes.
    if (!allocator || max == 0 || uint64_t(max) * sizeof(PrimTag) > 0xFFFFFFF0u)
        return;
    void* tags = allocator->allocate(uint32_t(max * sizeof(PrimTag)), 16);
    void* keys = allocator->allocate(uint32_t(max * sizeof(PrimTagKey)), 16);
    if (!tags || !keys) {
        allocator->free(tags);
        allocator->free(keys);
        return;
    }
    mpTag = static_cast<PrimTag*>(tags);
    mpKey = static_cast<PrimTagKey*>(keys);
    std::uninitialized_default_construct_n(mpTag, max);
    std::uninitialized_default_construct_n(mpKey, max);
    mTagMax = max;
}

cPrimTagManager::~cPrimTagManager()
{
    if (KxAllocator* allocator = DTI().getAllocator()) {
        allocator->free(mpTag);
        allocator->free(mpKey);
    }
}

void cPrimTagManager::distribute(cPrim* const* recorders, uint32_t count)
{
    count = std::max(count, 1u);
    const uint32_t share = mTagMax / count;
    for (uint32_t i = 0; i < count; ++i) {
        cPrimTagList& list = recorders[i]->getTagList();
        list.setStorage(mpTag ? mpTag + i * share : nullptr, mpKey ? mpKey + i * share : nullptr, share, i * share);
        list.reset();
    }
}
