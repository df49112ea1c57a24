#pragma once
#include <cstdint>
#include <vector>

// A list of primitive tags: fixed-size records that effects and particles
// append for each small primitive, sorted and drawn in batches by the
// primitive system. Each appended tag gets an index entry {tag, word 2}
// and counts towards the current group. So far the fields and operations
// every caller shares; sorting and drawing come with the primitives.
class cPrimTagList {
public:
    // Answer of append when the list is full.
    static constexpr uint32_t kFull = 12;
    // Word 0 keeps 30 bits of the sort key.
    static constexpr uint32_t kKeyMask = 0x3FFFFFFF;
    static constexpr uint32_t kValueCount = 6;

    // Words 0-2, then six caller values (objects or counts), then a word
    // these operations leave alone.
    struct Tag {
        uint32_t mKey = 0;
        uint32_t mSecond = 0;
        uint32_t mWord = 0;
        uintptr_t mValue[kValueCount] = {};
        uint32_t mLast = 0;
    };
    struct IndexEntry {
        const Tag* mpTag = nullptr;
        uint32_t mWord = 0;
    };

    cPrimTagList(uint32_t capacity, uint32_t groups);

    // Fills words 0-8 of tag: the key's first word (top two bits cleared),
    // its second word, word, and the six values in order.
    static Tag& initTag(Tag& tag, const uint32_t (&key)[2], const uint32_t& word, uintptr_t v0, uintptr_t v1,
                        uintptr_t v2, uintptr_t v3, uintptr_t v4, uintptr_t v5);
    // Copies the first eight words (the last value and word 9 stay).
    static void copyTag(Tag& destination, const Tag& source);
    // Appends n tags with their index entries and counts them in the
    // current group; kFull (nothing appended) when they do not fit, else 0.
    uint32_t append(const Tag* tags, uint32_t n);

    uint32_t getTagNum() const { return mTagNum; }
    uint32_t getCapacity() const { return uint32_t(mTags.size()); }
    const Tag& getTag(uint32_t i) const { return mTags[i]; }
    const IndexEntry& getIndex(uint32_t i) const { return mIndex[i]; }
    void setGroup(uint32_t group) { mGroup = group < mGroupTags.size() ? group : 0; }
    uint32_t getGroupTagNum(uint32_t group) const { return mGroupTags[group]; }

private:
    std::vector<Tag> mTags;
    std::vector<IndexEntry> mIndex;
    uint32_t mTagNum = 0;
    uint32_t mGroup = 0;
    std::vector<uint32_t> mGroupTags;
};
