#include "engine/render/prim_tag_list.h"

cPrimTagList::cPrimTagList(uint32_t capacity, uint32_t groups)
    : mTags(capacity), mIndex(capacity), mGroupTags(groups ? groups : 1, 0)
{}

cPrimTagList::Tag& cPrimTagList::initTag(Tag& tag, const uint32_t (&key)[2], const uint32_t& word, uintptr_t v0,
                                         uintptr_t v1, uintptr_t v2, uintptr_t v3, uintptr_t v4, uintptr_t v5)
{
    tag.mKey = key[0] & kKeyMask;
    tag.mSecond = key[1];
    tag.mWord = word;
    const uintptr_t values[kValueCount] = {v0, v1, v2, v3, v4, v5};
    for (uint32_t i = 0; i < kValueCount; ++i)
        tag.mValue[i] = values[i];
    return tag;
}

void cPrimTagList::copyTag(Tag& destination, const Tag& source)
{
    destination.mKey = source.mKey;
    destination.mSecond = source.mSecond;
    destination.mWord = source.mWord;
    for (uint32_t i = 0; i + 1 < kValueCount; ++i)
        destination.mValue[i] = source.mValue[i];
}

uint32_t cPrimTagList::append(const Tag* tags, uint32_t n)
{
    if (uint64_t(mTagNum) + n > mTags.size())
        return kFull;
    for (uint32_t i = 0; i < n; ++i) {
        mTags[mTagNum + i] = tags[i];
        mIndex[mTagNum + i] = {&mTags[mTagNum + i], tags[i].mWord};
    }
    mTagNum += n;
    mGroupTags[mGroup] += n;
    return 0;
}
