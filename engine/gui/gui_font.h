#pragma once
#include <cstdint>

#include "engine/framework/resource.h"

namespace nDraw {
class Texture;
}
class rTexture;

// A bitmap font of the GUI ("gfd"): glyph records sorted by code that point
// into texture pages, and the metrics of text layout. A static font holds
// every page; a dynamic one draws from a few dynamic textures into which
// the loader copies glyphs from pages held only while copying.
class rGUIFont : public cResource {
    KX_DTI_DECLARE(rGUIFont)

public:
    static constexpr uint32_t kMagic = 0x00444647; // "GFD\0"
    static constexpr uint32_t kVersion = 0x10C06;
    static constexpr uint32_t kMaxPages = 256; // a glyph names its page in 8 bits
    static constexpr uint32_t kNoEntry = 0xFFFF;

    enum Flag : uint32_t {
        FLAG_DYNAMIC = 0x1,
        FLAG_EVEN_INTERVALS = 0x2,
        FLAG_COPY_PENDING = 0x80000000u,
    };
    // Bits of glyph word 3.
    enum GlyphBit : uint32_t {
        GLYPH_RESIDENT = 1u << 16,
        GLYPH_COPY_REQUESTED = 1u << 17,
        GLYPH_BLANK = 1u << 18,
    };
    enum LoaderState : uint32_t {
        LOADER_IDLE,
        LOADER_FIND_PAGE,
        LOADER_REQUEST_PAGE,
        LOADER_WAIT_PAGE,
        LOADER_COPY,
    };

    struct Glyph {
        uint32_t mCode;
        uint32_t mPlace;  // page 0-7, x 8-19, y 20-31
        uint32_t mShape;  // overhang 0-7, width 8-19, height 20-31
        uint32_t mMetric; // advance 0-11, baseline class 12-15, state bits

        uint32_t getPage() const { return mPlace & 0xFF; }
        uint32_t getX() const { return (mPlace >> 8) & 0xFFF; }
        uint32_t getY() const { return mPlace >> 20; }
        uint32_t getOverhang() const { return mShape & 0xFF; }
        uint32_t getWidth() const { return (mShape >> 8) & 0xFFF; }
        uint32_t getHeight() const { return mShape >> 20; }
        uint32_t getAdvance() const { return mMetric & 0xFFF; }
        uint32_t getBaselineClass() const { return (mMetric >> 12) & 0xF; }
        bool isResident() const { return (mMetric & GLYPH_RESIDENT) != 0; }
        bool isBlank() const { return (mMetric & GLYPH_BLANK) != 0; }
    };
    struct DynamicEntry {
        uint32_t mSource; // page 0-7, x 8-19, y 20-31
        uint16_t mGlyph;
        uint16_t mKept;
        uint16_t mLink;
        uint16_t mNextPending;
    };

    rGUIFont();
    ~rGUIFont() override;

    void registerProperties(KxPropertyList* list) override;
    const char* getExtension() override { return "gfd"; }
    bool load(KxStream* stream) override;
    bool save(KxStream* stream) override;
    void unload() override { clear(); }
    void clear();

    // The dynamic texture of that index, or a static font's page texture.
    nDraw::Texture* getTexture(uint32_t page) const;
    const Glyph* findGlyph(uint32_t code) const;
    // A glyph the font can draw now: present and, in a dynamic font,
    // resident.
    bool canDraw(uint32_t code) const;

    // One step of copying glyphs into the dynamic textures; true when no
    // copy work is pending.
    virtual bool stepLoader();
    rGUIFont* getLoaderNext() const { return mpLoaderNext; }
    void setLoaderNext(rGUIFont* font) { mpLoaderNext = font; }

    // The page texture name "<name>_<page, two digits><suffix>".
    void makePageName(char* out, uint32_t size, uint32_t page) const;
    static const char* getSuffixText(uint32_t suffix);

    bool isDynamic() const { return (mFlags & FLAG_DYNAMIC) != 0; }
    uint32_t getFlags() const { return mFlags; }
    uint32_t getFontType() const { return mTypeWord & 0xFF; }
    uint32_t getFontSize() const { return (mTypeWord >> 8) & 0xFFFF; }
    uint32_t getSuffix() const { return mTypeWord >> 24; }
    float getMaxAscent() const { return mMaxAscent; }
    float getMaxDescent() const { return mMaxDescent; }
    uint32_t getTextureNum() const { return mTextureNum; }
    uint32_t getGlyphNum() const { return mGlyphNum; }
    const Glyph* getGlyphs() const { return mpGlyphs; }
    uint32_t getBaselineNum() const { return mBaselineNum; }
    float getBaseline(uint32_t index) const { return index < mBaselineNum ? mpBaselines[index] : 0.0f; }
    const char* getTextureName() const { return mpTextureName ? mpTextureName : ""; }
    uint32_t getDynamicTextureNum() const { return (mCell >> 24) & 0xF; }
    uint32_t getDynamicTextureSize() const { return mCell >> 28; }
    uint32_t getCellWidth() const { return mCell & 0xFFF; }
    uint32_t getCellHeight() const { return (mCell >> 12) & 0xFFF; }
    uint32_t getRowsPerTexture() const { return mRows & 0xFFF; }
    uint32_t getTextureFormat() const { return mTextureFormat; }
    uint32_t getBlockSize() const;
    const DynamicEntry* getDynamicEntries() const { return mpDynamicEntries; }
    uint32_t getLoaderState() const { return mLoaderState; }
    void setCopyBudget(uint32_t budget) { mCopyBudget = budget; }

private:
    friend class sGUI;

    bool readFile(KxStream* stream);
    bool loadPages();
    bool buildDynamic();
    // Puts every glyph that fits its dynamic texture on its page's pending
    // list and queues the font on the GUI system's loader.
    void requestGlyphs();
    void copyPending();
    void finishLoader();

    uint32_t getFontSizeValue() const { return getFontSize(); }
    void setFontSizeValue(uint32_t v) { mTypeWord = (mTypeWord & ~0xFFFF00u) | ((v & 0xFFFF) << 8); }
    uint32_t getFontTypeValue() const { return getFontType(); }
    void setFontTypeValue(uint32_t v) { mTypeWord = (mTypeWord & ~0xFFu) | (v & 0xFF); }
    uint32_t getSuffixValue() const { return getSuffix(); }
    void setSuffixValue(uint32_t v) { mTypeWord = (mTypeWord & 0xFFFFFFu) | (v << 24); }
    bool getDynamicValue() const { return isDynamic(); }
    void setDynamicValue(bool v) { mFlags = v ? mFlags | FLAG_DYNAMIC : mFlags & ~FLAG_DYNAMIC; }
    bool getEvenValue() const { return (mFlags & FLAG_EVEN_INTERVALS) != 0; }
    void setEvenValue(bool v) { mFlags = v ? mFlags | FLAG_EVEN_INTERVALS : mFlags & ~FLAG_EVEN_INTERVALS; }
    uint32_t getDynamicTextureNumValue() const { return getDynamicTextureNum(); }
    void setDynamicTextureNumValue(uint32_t v) { mCell = (mCell & ~0x0F000000u) | ((v & 0xF) << 24); }
    uint32_t getDynamicTextureSizeValue() const { return getDynamicTextureSize(); }
    void setDynamicTextureSizeValue(uint32_t v) { mCell = (mCell & 0x0FFFFFFFu) | ((v & 0xF) << 28); }

    uint32_t mCell = (1u << 24) | (4u << 28);
    uint32_t mRows = kNoEntry << 12;
    uint32_t mTextureFormat = 39;
    uint32_t mTextureOption = 0;
    DynamicEntry* mpDynamicEntries = nullptr;
    nDraw::Texture** mpDynamicTextures = nullptr;
    uint16_t* mpPendingHeads = nullptr;
    uint32_t* mpRowTable = nullptr;
    uint32_t mCopyBudget = 1;
    uint32_t mLoaderState = LOADER_IDLE;
    uint32_t mLoaderPage = 0;
    rTexture* mpLoaderTexture = nullptr;
    uint32_t mVersion = kVersion;
    uint32_t mTextureNum = 0;
    uint32_t mGlyphNum = 0;
    uint32_t mBaselineNum = 0;
    float* mpBaselines = nullptr;
    Glyph* mpGlyphs = nullptr;
    char* mpTextureName = nullptr;
    rTexture** mpPages = nullptr;
    rGUIFont* mpLoaderNext = nullptr;
    uint32_t mTypeWord = (20u << 8) | (3u << 24);
    uint32_t mFlags = 0;
    float mMaxAscent = 0.0f;
    float mMaxDescent = 0.0f;
};
