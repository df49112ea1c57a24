#pragma once
#include <cstdint>

#include "engine/render/prim_obj.h"

// The textures one primitive uses, registered per frame so that a tag
// carries only a 10-bit handle to them.
struct PrimTexSet {
    static constexpr uint32_t TEXTURE0_RESOURCE = 1u << 0; // texture 0 is a texture resource
    static constexpr uint32_t TEXTURE0_DEVICE = 1u << 1;   // texture 0 is a device texture
    static constexpr uint32_t TEXTURE1 = 1u << 2;
    static constexpr uint32_t TEXTURE2 = 1u << 3;
    static constexpr uint32_t TEXTURE3 = 1u << 4; // only together with TEXTURE0_RESOURCE
    uint32_t mFlags = 0;
    const void* mpTexture[4] = {};
    bool operator==(const PrimTexSet&) const = default;
};

// The frame's table of texture sets. Entry 0 is the empty set; the rest is
// handed out in blocks to the recorders under the primitive system's lock.
class cPrimTexHandleManager : public cPrimObj {
    KX_DTI_DECLARE(cPrimTexHandleManager)

public:
    // Handles are 10 bits wide in a tag, so the table holds at most this
    // many entries.
    static constexpr uint32_t kMaxEntries = 1024;

    explicit cPrimTexHandleManager(uint32_t max = 0);
    ~cPrimTexHandleManager() override;
    void registerProperties(KxPropertyList* list) override;

    // Grants up to count entries from the unused part: their number, the
    // first in outBlock and its handle in outBase (null and 0 when the
    // table is used up). The used count grows by the full count.
    uint32_t grant(uint32_t count, PrimTexSet** outBlock, uint32_t* outBase);
    // Every handle but the empty set is free again.
    void reset() { mUsed = 1; }
    // The set of a handle; the empty set for handles outside the table.
    const PrimTexSet& getEntry(uint32_t handle) const;

    uint32_t getTextureMax() const { return mTextureMax; }
    uint32_t getUsed() const { return mUsed; }

private:
    PrimTexSet* mpEntry = nullptr;
    uint32_t mTextureMax = 0;
    uint32_t mUsed = 1;
};

// A recorder's block of texture-set entries: sets are looked up and added
// within the current block without locks; a full block is abandoned (its
// entries stay valid for the frame) for a new one.
class cPrimTexHandle : public cPrimObj {
    KX_DTI_DECLARE(cPrimTexHandle)

public:
    static constexpr uint32_t kBlockEntries = 64;

    // Takes a new block of 64 entries through the primitive system.
    void reserveBlock();
    // The handle of an equal set in the current block, 0 when none.
    uint32_t find(const PrimTexSet& set) const;
    // Stores set in the block (a new one when full) and returns its handle;
    // 0 when no block could be had.
    uint32_t add(const PrimTexSet& set);
    void clear();

    uint32_t getNum() const { return mNum; }
    uint32_t getSize() const { return mSize; }
    uint32_t getBase() const { return mBase; }

private:
    PrimTexSet* mpBlock = nullptr;
    uint32_t mNum = 0;
    uint32_t mSize = 0;
    uint32_t mBase = 0;
};
