#pragma once
#include <cstdint>
#include <memory>

#include "engine/effect/effect_block.h"
#include "engine/framework/resource.h"

class rEffectAnim;
class rModel;
class rRenderTargetTexture;
class rTexture;

// Fields of the "e2d" data block that the resource, the 2D effect unit and
// its drawers read, as byte offsets from the start of their record.
namespace nE2d {
// Common header.
constexpr uint32_t kDrawMode = 0;
constexpr uint32_t kLayerCode = 1;
constexpr uint32_t kFlags = 2;
constexpr uint32_t kDrawPriority = 4;
constexpr uint32_t kBaseMapColor = 8;
constexpr uint32_t kNormalMapColor = 12;
constexpr uint32_t kNormalParam = 16;
constexpr uint32_t kNormalMipF = 20;
constexpr uint32_t kDesignWidth = 24;
constexpr uint32_t kDesignHeight = 26;
constexpr uint32_t kModeWord = 28;
constexpr uint32_t kMaskAlpha = 29;
constexpr uint32_t kFadeNearStart = 48;
constexpr uint32_t kFadeNearEnd = 52;
constexpr uint32_t kFadeFarStart = 56;
constexpr uint32_t kFadeFarEnd = 60;
constexpr uint32_t kFlagFade = 0x1;
constexpr uint32_t kFlagDrawView = 0x2;
constexpr uint32_t kFlagHideNear = 0x400;
constexpr uint32_t kFlagHideFar = 0x800;
constexpr uint32_t kDrawViewMask = 0x03FF0000;
// Element header.
constexpr uint32_t kGroupMask = 0;
constexpr uint32_t kMaterialMask = 4;
constexpr uint32_t kParticleCount = 8;
constexpr uint32_t kScreenOffsetX = 16;
constexpr uint32_t kScreenOffsetY = 20;
constexpr uint32_t kDepthWord = 24;
constexpr uint32_t kDrawFlags = 56;
constexpr uint32_t kParentJoint = 60;
constexpr uint32_t kHeaderExtent = 64;
// Kind record.
constexpr uint32_t kLineFlags = 24;
constexpr uint32_t kClosedLine = 1u << 17;
constexpr uint32_t kClipOffset = 72;
constexpr uint32_t kPointWordLine = 80;
constexpr uint32_t kModelPath = 80;
constexpr uint32_t kPivotX = 96;
constexpr uint32_t kPivotY = 100;
constexpr uint32_t kTexturePaths[3] = {112, 176, 240};
constexpr uint32_t kAnimPath = 304;
constexpr uint32_t kPointWord = 368;
constexpr uint32_t kModelFlags = 240;
constexpr uint32_t kModelOpenParam = 256;
constexpr uint32_t kModelSide = 272;
constexpr uint32_t kModelOffsetBlock = 280;
// Clip record: the fields the drawing copies.
constexpr uint32_t kClipExtent = 28;
} // namespace nE2d

// A 2D effect ("e2d"): the element records of one screen-plane effect, kept
// byte for byte and read in place by offset, with the render targets and
// textures of the whole effect and the side resources of every list entry.
// Load proves every list word, record and path it follows to lie in the
// data block, so the 2D effect unit and its drawers may rely on them; side
// resources that are missing are only recorded, per entry.
class rEffect2D : public cResource {
    KX_DTI_DECLARE(rEffect2D)

public:
    static constexpr uint32_t kVersion = 0x20120306;
    static constexpr uint32_t kHeaderSize = 32;
    static constexpr uint32_t kAttr = 22;
    static constexpr uint32_t kPathSize = 64;
    static constexpr uint32_t kTargetNum = 3;
    // Data block layout.
    static constexpr uint32_t kCommonSize = 64;
    static constexpr uint32_t kTargetPaths = 64;
    static constexpr uint32_t kTexturePaths = 256;
    static constexpr uint32_t kListOffset = 448;
    static constexpr uint32_t kEntrySize = 16;
    static constexpr uint32_t kKindNum = 5;

    // List entry words: an offset into the data block above a code byte.
    enum ListWord : uint32_t { WORD_HEADER, WORD_KIND, WORD_BLOCK_A, WORD_BLOCK_B };
    static constexpr uint32_t kCodeMask = 0xFF;
    static constexpr uint32_t kOffsetShift = 8;

    // The side resources of one list entry.
    struct ElementResources {
        enum LoadFlag : uint32_t {
            MISSING_TEXTURE0 = 0x1, // << slot
            MISSING_ANIM = 0x8,
            MISSING_MODEL = 0x10,
            NO_ANIM_PATH = 0x1000,
            NO_MODEL_PATH = 0x2000,
            NO_TEXTURE = 0x4000,
            UNUSABLE_MASK = 0xFFFF,
        };
        uint32_t mLoadFlags = 0;
        rTexture* mpTexture[kTargetNum] = {};
        // The animation of kinds 0-2 or the model of kind 4.
        cResource* mpAnimOrModel = nullptr;

        bool isUsable() const { return (mLoadFlags & UNUSABLE_MASK) == 0; }
        rEffectAnim* getAnim() const;
        rModel* getModel() const;
        void release();
    };

    // Where the blocks of one particle record start, and its whole size.
    struct ParticleLayout {
        uint32_t kindExtra = 0;
        uint32_t blockA = 0;
        uint32_t blockB = 0;
        uint32_t size = 0;
    };

    rEffect2D();
    ~rEffect2D() override;

    void registerProperties(KxPropertyList* list) override;
    const char* getExtension() override { return "e2d"; }
    // False, keeping nothing, for an empty or short stream, another magic or
    // version, a data size past the file or below its list area, or a list
    // word, record or path reaching outside the data block.
    bool load(KxStream* stream) override;
    // The header (its last three words zero) and the data block as held;
    // true when every byte was written.
    bool save(KxStream* stream) override;
    void unload() override { clear(); }
    void clear();

    float getBaseFps() const { return mBaseFps; }
    const uint8_t* getData() const { return mData.data(); }
    uint32_t getDataSize() const { return mData.size(); }
    uint32_t getListNum() const { return mListNum; }
    uint32_t getElementResourceNum() const { return mElementNum; }
    // Null past the entries.
    const ElementResources* getElementResources(uint32_t entry) const;
    uint32_t getRenderTargetNum() const { return mRenderTargetNum; }
    rRenderTargetTexture* getRenderTarget(uint32_t i) const { return i < kTargetNum ? mpRenderTarget[i] : nullptr; }
    rTexture* getTexture(uint32_t i) const { return i < kTargetNum ? mpTexture[i] : nullptr; }

    // Word w of a list entry; 0 past the entries.
    uint32_t getListWord(uint32_t entry, uint32_t w) const;
    // The record a list word names; null for offset 0.
    const uint8_t* resolve(uint32_t word) const;
    // The particle record layout of an entry's emitter: zero for a kind
    // above 4, no kind extra without a kind record.
    ParticleLayout getParticleLayout(uint32_t entry) const;

    uint32_t getResourceSize() const;

private:
    bool checkBlock() const;
    void fixUp();
    uint32_t getListNumValue() const { return mListNum; }

    float mBaseFps = 0.0f;
    EffectBlock mData;
    uint32_t mListNum = 0;
    std::unique_ptr<ElementResources[]> mpElement;
    uint32_t mElementNum = 0;
    rRenderTargetTexture* mpRenderTarget[kTargetNum] = {};
    uint32_t mRenderTargetNum = 0;
    rTexture* mpTexture[kTargetNum] = {};
};
