#pragma once
#include <atomic>
#include <cstdint>
#include <memory>

#include "engine/effect/effect_block.h"
#include "engine/framework/resource.h"

class rEffectAnim;
class rEffectStrip;
class rGrassWind;
class rModel;
class rSoundRequest;
class rTexture;
class rVibration;

// An effect list ("efl"): the elements of one effect, each a kind code and
// raw parameter blocks that the generators read in place by offset, with
// the side resources the blocks name (textures, animations, models, strips,
// sounds, vibrations, grass winds and child lists). Load proves every
// offset, record and path it follows to lie in the data block, so readers
// of the blocks may rely on them; side resources that are missing are only
// recorded, per element.
class rEffectList : public cResource {
    KX_DTI_DECLARE(rEffectList)

public:
    static constexpr uint32_t kVersion = 0x20120306;
    static constexpr uint32_t kHeaderSize = 48;
    static constexpr uint32_t kIndexEntrySize = 16;
    static constexpr uint32_t kPathSize = 64;
    static constexpr uint32_t kAttr = 22;
    static constexpr uint32_t kKindNum = 27;
    // Attribute word fields.
    static constexpr uint32_t kAttrFieldMask = 0xFFF;
    static constexpr uint32_t kJointShareBit = 0x100;

    // The side resources of one element (or of the unit generator).
    struct SideResources {
        // Missing flags.
        enum : uint32_t {
            MISSING_TEXTURE0 = 0x1, // << slot
            MISSING_ANIM = 0x8,
            MISSING_MODEL = 0x10,
            MISSING_STRIP = 0x20,
            MISSING_MOVE_STRIP = 0x40,
            MISSING_CHILD_A = 0x80,
            MISSING_CHILD_B = 0x100,
            MISSING_VIBRATION = 0x200,
            MISSING_SOUND = 0x400,
            MISSING_GRASS_WIND = 0x800,
            NO_ANIM_PATH = 0x1000,
            NO_MODEL_PATH = 0x2000,
            NO_MOVE_STRIP_PATH = 0x4000,
            NO_GRASS_WIND_PATH = 0x8000,
            NO_TEXTURE0 = 0x10000,
            RENDER_TARGET0 = 0x1000000, // << slot
            REFUSING_MASK = 0xFFFFF,
        };
        // Attributes.
        enum : uint32_t {
            ATTR_LIGHT = 0x1,
            ATTR_ADHESION = 0x2,
            ATTR_ELEMENT_FLAG = 0x4,
            ATTR_CHILD_RECORD = 0x8,
            ATTR_FORCE = 0x10,
        };

        uint32_t mMissing = 0;
        uint32_t mAttr = 0;
        rTexture* mpTexture[3] = {};
        rEffectAnim* mpAnim = nullptr;
        rModel* mpModel = nullptr;
        rEffectStrip* mpStrip = nullptr;
        rEffectStrip* mpMoveStrip = nullptr;
        rEffectList* mpChildA = nullptr;
        rEffectList* mpChildB = nullptr;
        rVibration* mpVibration = nullptr;
        rSoundRequest* mpSoundRequest = nullptr;
        rGrassWind* mpGrassWind = nullptr;
        float mValueA = 0.0f;
        float mValueB = 0.0f;
        float mValueC = 5.0f;

        bool isComplete() const { return (mMissing & REFUSING_MASK) == 0; }
        // Of the first texture present in slots 0-2; 0 without one.
        float getTextureInvWidth() const;
        float getTextureInvHeight() const;
        // Drops every reference and zeroes the flags and values.
        void release();
    };

    // Header block offsets (from the data block).
    enum Block : uint32_t { BLOCK_UNIT_COMMON, BLOCK_UNIT_MOVE, BLOCK_UNIT_JOINT, BLOCK_ATTRIBUTE };

    rEffectList();
    ~rEffectList() override;

    void registerProperties(KxPropertyList* list) override;
    const char* getExtension() override { return "efl"; }
    // False for an empty or short stream, another magic or version, a data
    // size past the file, or any offset, record or path that leaves the data
    // block (or a path without its terminator, or a joint number at or above
    // the joint count); the list then stays as it was. False as well while
    // effect units hold the list.
    bool load(KxStream* stream) override;
    // Header (reserved words 0) and the data block; true when the stream
    // took every byte.
    bool save(KxStream* stream) override;
    // Releases everything; refused (false) while effect units hold the list.
    bool clear();
    void unload() override { clear(); }

    // Effect units hold a list while they play it, so that it is neither
    // reloaded nor cleared under them.
    void holdByUnit() { mUnitHolds.fetch_add(1, std::memory_order_acq_rel); }
    void releaseByUnit() { mUnitHolds.fetch_sub(1, std::memory_order_acq_rel); }

    static bool kindUsesParticleRecord(uint32_t kind);

    float getBaseFps() const { return mBaseFps; }
    uint32_t getListNum() const { return mListNum; }
    uint32_t getJointNum() const { return mJointNum; }
    bool getJointShare() const { return (mAttrWord & 0xF00) != 0; }
    uint32_t getUnitGeneratorType() const { return mAttrWord & 0xF; }
    uint32_t getUnitMoveType() const { return (mAttrWord >> 4) & 0xF; }
    uint32_t getAttrWord() const { return mAttrWord; }
    uint32_t getBlockOffset(Block block) const { return mBlockOffset[block]; }
    uint32_t getJointTableOffset() const { return mJointTableOffset; }
    uint32_t getDataSize() const { return mData.size(); }
    const uint8_t* getData() const { return mData.data(); }
    uint32_t getSideNum() const { return mSideNum; }
    // Null past the side records.
    const SideResources* getSide(uint32_t i) const { return i < mSideNum ? &mpSide[i] : nullptr; }
    rEffectList* getChildList() const { return mpChildList; }
    // Word w (0-3) of element i's index entry; 0 past the list.
    uint32_t getIndexWord(uint32_t i, uint32_t w) const;
    // The definition offset of a joint number; 0 past the joint count.
    uint32_t getJointOffset(uint32_t joint) const;
    // The memory the list holds: data, side records and the object.
    uint32_t getResourceSize() const;
    // Fields of the data block by offset; 0 for a field not wholly inside.
    uint32_t readU8(uint64_t at) const { return mData.holds(at, 1) ? mData.data()[at] : 0; }
    uint32_t readU16(uint64_t at) const;
    uint32_t readU32(uint64_t at) const;
    float readF32(uint64_t at) const;
    // True when [at, at + bytes) lies inside the data block.
    bool holds(uint64_t at, uint64_t bytes) const { return mData.holds(at, bytes); }

    // A view of a data block that answers only what lies inside it, and
    // the header fields load takes over.
    class View;
    struct Header;

private:
    void releaseAll();
    void resolve(const View& data);
    uint32_t getListNumValue() const { return mListNum; }
    uint32_t getJointNumValue() const { return mJointNum; }
    uint32_t getUnitGeneratorTypeValue() const { return getUnitGeneratorType(); }
    uint32_t getUnitMoveTypeValue() const { return getUnitMoveType(); }
    bool getJointShareValue() const { return getJointShare(); }

    float mBaseFps = 0.0f;
    EffectBlock mData;
    bool mbLoaded = false;
    std::unique_ptr<SideResources[]> mpSide;
    uint16_t mListNum = 0;
    uint16_t mJointNum = 0;
    uint16_t mSideNum = 0;
    uint16_t mJointTableOffset = 0;
    uint32_t mAttrWord = kJointShareBit;
    rEffectList* mpChildList = nullptr;
    uint32_t mBlockOffset[4] = {};
    std::atomic<int32_t> mUnitHolds{0};
};
