#pragma once
#include <cstdint>

#include "engine/render/prim_obj.h"
#include "engine/render/prim_tag.h"

class cPrim;

// One recorder's tags: its share of the system's tag storage, filled by
// append, with a stack of groups (one per open layer above the frame's
// base group) whose storage is rewound when the layer is popped.
class cPrimTagList : public cPrimObj {
    KX_DTI_DECLARE(cPrimTagList)

public:
    static constexpr uint32_t kGroupMax = 6;
    // Results.
    static constexpr uint32_t kStackFull = 9;
    static constexpr uint32_t kStackEmpty = 10;
    static constexpr uint32_t kFull = 12;

    struct Group {
        PrimTag* mpTag = nullptr;
        PrimTagKey* mpKey = nullptr;
        uint32_t mNum = 0;
        uint8_t mFlag = 0;
    };

    void registerProperties(KxPropertyList* list) override;

    // The share of the storage: size tags and keys, the first being tag
    // firstIndex of the storage (null and 0 for none).
    void setStorage(PrimTag* tags, PrimTagKey* keys, uint32_t size, uint32_t firstIndex);
    // Cursors back to the bases, no tags, the base group open.
    void reset();
    // A new group at the cursors; kStackFull when six are open.
    uint32_t pushGroup();
    // Closes the top group and rewinds its storage; kStackEmpty when none.
    uint32_t popGroup();
    // Copies count tags (word 0 bits 30-31 cleared) with their keys into
    // the top group; kFull, nothing appended, when they do not fit or one
    // of them is not drawable (a kind the batch draw lacks, no vertices, or
    // an index count its kind does not give).
    uint32_t append(const PrimTag* tags, uint32_t count);

    uint32_t getGroupNum() const { return mGroupNum; }
    // The top group; the base group's record when none is open.
    const Group& getTopGroup() const { return mGroup[mGroupNum ? mGroupNum - 1 : 0]; }
    PrimTagKey* getTopKeys() const { return getTopGroup().mpKey; }
    uint32_t getTopNum() const { return mGroupNum ? mGroup[mGroupNum - 1].mNum : 0; }
    uint32_t getTagSize() const { return mTagSize; }
    uint32_t getTagNum() const { return mTagNum; }

private:
    Group mGroup[kGroupMax];
    uint32_t mGroupNum = 0;
    PrimTag* mpTagBase = nullptr;
    PrimTagKey* mpKeyBase = nullptr;
    PrimTag* mpTagCursor = nullptr;
    PrimTagKey* mpKeyCursor = nullptr;
    uint32_t mTagSize = 0;
    uint32_t mTagNum = 0;
    uint32_t mFirstIndex = 0;
};

// The system's tag storage, divided among the recorders at each frame
// reset so that appends need no lock.
class cPrimTagManager : public cPrimObj {
    KX_DTI_DECLARE(cPrimTagManager)

public:
    // The budget counts 48 bytes per tag (a record and its key).
    static constexpr uint32_t kBytesPerTag = 48;

    explicit cPrimTagManager(uint32_t bytes = 0);
    ~cPrimTagManager() override;

    // Gives the first count recorders (count at least 1) equal shares and
    // resets their tag lists.
    void distribute(cPrim* const* recorders, uint32_t count);
    // The tag of a key entry; null for an index outside the storage.
    const PrimTag* getTag(uint32_t index) const { return index < mTagMax ? mpTag + index : nullptr; }

    uint32_t getSize() const { return mSize; }
    uint32_t getTagMax() const { return mTagMax; }

private:
    PrimTag* mpTag = nullptr;
    PrimTagKey* mpKey = nullptr;
    uint32_t mSize = 0;
    uint32_t mTagMax = 0;
};
