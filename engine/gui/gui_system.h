#pragma once
#include <atomic>
#include <cstdint>

#include "engine/core/base/array.h"
#include "engine/core/property/property.h"
#include "engine/framework/system.h"
#include "engine/gui/gui_icon_info.h"
#include "engine/gui/gui_message_analyzer.h"

class cGUIFontFilter;
class cResource;
class rGUIFont;
class uGUI;
namespace nDraw {
class Texture;
class VertexBuffer;
class IndexBuffer;
} // namespace nDraw
namespace nGUI {
class WrapPoint;
}

// The GUI system: what every GUI unit shares. Languages of three slots, the
// font slots, the message command pool, the triple-buffered dynamic vertex
// and index buffers from which text rents ranges, the property caches that
// bind layout names to properties, path localisation and the alpha-mask
// target. Created once by the game's main system; its lock is always taken.
class sGUI : public cSystem {
    KX_DTI_DECLARE(sGUI)

public:
    using Command = cGUIMessageAnalyzer::Command;

    static constexpr uint32_t kLanguageSlots = 3;
    static constexpr uint32_t kLanguageNum = 22;
    static constexpr uint32_t kFontSlots = 8;
    static constexpr uint32_t kBufferSets = 3;
    static constexpr uint32_t kVertexStride = 96;

    // Settings bits.
    static constexpr uint32_t SETTING_ICON_FONT_FILTER = 1u << 0;
    static constexpr uint32_t SETTING_SYSTEM_FONT = 1u << 1;
    static constexpr uint32_t SETTING_COMPACTION = 1u << 2;

    // A rented span of a dynamic buffer, owned by whoever rents it (usually
    // a text instance). Lists are ordered by offset and start with the
    // system's head range of size 0 at offset 0.
    struct Range {
        static constexpr uint32_t SIZE_MASK = 0xFFFFFF;
        static constexpr uint32_t IN_USE = 1u << 24;
        static constexpr uint32_t BUFFER_SHIFT = 25;
        static constexpr uint32_t BUFFER_MASK = 7u << BUFFER_SHIFT; // sets to refill
        static constexpr uint32_t PINNED = 1u << 28;                // kept in place by compaction
        static constexpr uint32_t FREE_AFTER = 1u << 31;

        uint32_t mOffset = 0;
        // Changed under the system's lock, also by a neighbour's renting and
        // freeing; the owner reads its own bits without the lock.
        std::atomic<uint32_t> mBits{0};
        Range* mpPrev = nullptr;
        Range* mpNext = nullptr;

        uint32_t getSize() const { return mBits & SIZE_MASK; }
        bool isInUse() const { return (mBits & IN_USE) != 0; }
    };

    // A property registered by a class, bound by name from layouts: the
    // type, the event32 count word, the name and the setter or event.
    struct PropertyHandle {
        uint16_t mType = 0;
        uint16_t mExtra = 0;
        const char* mpName = nullptr;
        KxProperty::SetFn mpSetter = nullptr;
        KxProperty::EventFn mpEvent = nullptr;

        // The entry that sets this property on owner.
        KxProperty bind(KxObject* owner) const;
    };

    // One class of a property cache; a class id of 0 ends the cache.
    struct ClassEntry {
        uint32_t mClassId = 0;
        uint32_t mPropertyNum = 0;
        PropertyHandle* mpHandles = nullptr;
    };

    // The settings of the first construction form.
    struct InitializeParam {
        uint32_t mTagCount = 0;
        uint32_t mVertexBytes = 0;
        uint32_t mIndexBytes = 0;
        uint8_t mDefaultWrapPoints = 0;
    };

    // The form the type record's factory uses.
    sGUI() : sGUI(4096, 1024, 16384) {}
    explicit sGUI(const InitializeParam& param);
    sGUI(uint32_t tagCount, uint32_t vertexUnits, uint32_t indexBytes);
    ~sGUI() override;

    static sGUI* mpInstance;

    void registerProperties(KxPropertyList* list) override;

    // Hooks the game's GUI system overrides.
    virtual void onHook0() {}
    virtual void beginFrame();
    virtual void endFrame();
    virtual void onHook1(void*) {}
    // Frees the block a kind-22 command owns.
    virtual void releaseCommandBlock(void* block);
    // Asked when a glyph cannot be had; true when the hook supplied it.
    virtual bool onMissingGlyph(cGUIMessageAnalyzer* analyzer, rGUIFont* font, uint32_t code);
    virtual void onCommandPoolExhausted() {}
    // Tags the message analyzer does not know.
    virtual void onTag(cGUIMessageAnalyzer* analyzer, uint32_t tag, const char* parameter, bool closing, uGUI* unit);
    // The code of the first pair named name in an icon table; -1 for none.
    virtual int32_t findByName(const char* name, const rGUIIconInfo::Entry* table);
    // Blocks of the system's tables, 16-byte aligned, from the GUI category.
    virtual void* allocMemory(uint32_t bytes);
    virtual void freeMemory(void* block);

    // ---- Languages and fonts ----
    // The language number of a slot; slot 3 (a layout's fourth setting)
    // reads slot 0.
    uint32_t getLanguage(uint32_t slot) const;
    // Values of 22 or more and slots past 2 are ignored.
    void setLanguage(uint32_t slot, uint32_t language);
    rGUIFont* getFontSlot(uint32_t index) const;
    void setFontSlot(uint32_t index, rGUIFont* font);
    rGUIFont* getIconFont() const { return mpIconFont; }
    void setIconFont(rGUIFont* font);
    rGUIFont* getRubyFont() const { return mpRubyFont; }
    void setRubyFont(rGUIFont* font);
    void setRubySpace(uint32_t language, bool on);
    uint32_t getEnableRubySpace() const { return mEnableRubySpace; }
    int32_t getRubyLineSpace() const { return mRubyLineSpace; }
    void setRubyLineSpace(int32_t value) { mRubyLineSpace = value; }
    float getRubyRatio() const { return mRubyRatio; }
    void setRubyRatio(float value) { mRubyRatio = value; }
    uint32_t getSettings() const { return mSettings; }
    // Frees both icon tables, then builds them from the icon info when
    // given one; false when the copy failed (both stay empty).
    bool setIconInfo(const rGUIIconInfo* iconInfo);
    const rGUIIconInfo::Entry* getIconTable() const { return mpIconTable; }

    // ---- Paths ----
    // Copies source into destination (capacity bytes, always terminated)
    // with every three-letter language component replaced by the language
    // of the slot. False when the result did not fit.
    bool localizeLanguagePath(char* destination, uint32_t capacity, const char* source, uint32_t slot) const;
    // The same for the platform component, which becomes "win".
    bool localizePlatformPath(char* destination, uint32_t capacity, const char* source) const;
    static const char* getLanguageCode(uint32_t language);

    // ---- Property caches ----
    // One entry per non-abstract class below root, depth first, ended by
    // class id 0; null when allocation failed.
    ClassEntry* buildPropertyCache(const KxDTI& root);
    void freePropertyCache(ClassEntry* cache);
    static const ClassEntry* findClassEntry(const ClassEntry* cache, uint32_t classId);
    static const PropertyHandle* findPropertyHandle(const ClassEntry* entry, const char* name);
    const ClassEntry* getObjectCache() const { return mpObjectCache; }
    const ClassEntry* getInstanceCache() const { return mpInstanceCache; }

    // ---- Command pool ----
    Command* allocCommand(uint8_t kind);
    // A chain of count zeroed commands; null (taking none) when fewer are free.
    Command* allocCommands(uint32_t count);
    void freeCommand(Command* command);
    // Frees the chain and clears the head.
    void freeCommands(Command** chain);
    uint32_t getFreeCommandNum() const { return mFreeCommandNum; }
    uint32_t getCommandCapacity() const { return mCommandCapacity; }

    // ---- Dynamic buffers ----
    bool allocVertexRange(Range* range, uint32_t size);
    bool allocIndexRange(Range* range, uint32_t size);
    void freeVertexRange(Range* range);
    void freeIndexRange(Range* range);
    uint8_t* getVertexData() const { return mpVertexData; }
    uint8_t* getIndexData() const { return mpIndexData; }
    nDraw::VertexBuffer* getVertexBuffer() const { return mpVertexBuffers[mCurrentSet]; }
    nDraw::IndexBuffer* getIndexBuffer() const { return mpIndexBuffers[mCurrentSet]; }
    uint32_t getCurrentSet() const { return mCurrentSet; }
    uint32_t getCurrentSetBit() const { return mCurrentSetBit; }
    uint32_t getVBSize() const { return mVBSize; }
    uint32_t getVBBlankSize() const { return mVBBlankSize; }
    uint32_t getIBSize() const { return mIBSize; }
    uint32_t getIBBlankSize() const { return mIBBlankSize; }
    const Range* getVertexRangeHead() const { return &mVertexHead; }
    const Range* getIndexRangeHead() const { return &mIndexHead; }
    void requestCompaction();
    // Marks a rented range for refilling in every buffer set (the current
    // generation); nothing for a range not in use.
    void stampRange(Range* range);
    // Whether a rented range must be filled again in the current buffer
    // set; clears that mark. The clearing is under the lock: renting a
    // neighbour rewrites the same word.
    bool takeRefill(Range* range);

    // ---- Alpha mask ----
    // The screen-sized target, with one more reference for the caller; null
    // without a renderer.
    nDraw::Texture* acquireAlphaMask();
    void releaseAlphaMask();
    nDraw::Texture* getAlphaMask() const { return mpAlphaMask; }

    // ---- Fonts being loaded ----
    void setFontLoaderQueue(rGUIFont* font) { mpFontLoaderQueue = font; }
    rGUIFont* getFontLoaderQueue() const { return mpFontLoaderQueue; }
    // Appends a font with copy work to the queue (once).
    void queueFontLoader(rGUIFont* font);
    // Takes a font off the queue, as it goes away.
    void dequeueFontLoader(rGUIFont* font);
    void stepFontLoader();

    // ---- Font filters ----
    // The filter of an id with bit 24 set: the embedded filter of the
    // system's filter layout whose id is the id without bit 24; null when
    // there is none.
    cGUIFontFilter* getFontFilter(uint32_t id) const;
    // Holds a reference to the filter layout (releasing the previous one).
    void setFontFilterResource(cResource* resource);

    // ---- Output ----
    // Where GUI output lands: the origin added to every viewport rectangle
    // and the scale every 2D unit is drawn with (the value of scale modes 0
    // and 1). Set by whoever places the GUI on the screen.
    void setOutputOrigin(int32_t x, int32_t y)
    {
        mOutputOrigin[0] = x;
        mOutputOrigin[1] = y;
    }
    int32_t getOutputOriginX() const { return mOutputOrigin[0]; }
    int32_t getOutputOriginY() const { return mOutputOrigin[1]; }
    void setOutputScale(float x, float y)
    {
        mOutputScale[0] = x;
        mOutputScale[1] = y;
    }
    float getOutputScaleX() const { return mOutputScale[0]; }
    float getOutputScaleY() const { return mOutputScale[1]; }

    // ---- Wrap points ----
    const nGUI::WrapPoint* findWrapPoint(uint32_t code) const;
    KxArray& getWrapPointList() { return mWrapPointList; }

private:
    // The free list of one buffer kind.
    struct RangeList {
        Range* mpHead;
        uint32_t* mpBlankSize;
        uint32_t mBufferSize;
    };

    void construct(uint32_t tagCount, uint32_t vertexBytes, uint32_t indexBytes);
    bool allocRange(const RangeList& list, Range* range, uint32_t size);
    void freeRange(const RangeList& list, Range* range);
    void compact(Range* head);
    void stampAll(Range* head);
    void freeIconTables();
    void setHeldFont(rGUIFont** slot, rGUIFont* font);
    void compactionEvent(uint32_t) { requestCompaction(); }
    uint32_t getUseTempMTagCount() const { return mCommandCapacity - mFreeCommandNum; }
    rGUIFont* getFontSlotAt(uint32_t index) { return getFontSlot(index); }
    void setFontSlotAt(rGUIFont* font, uint32_t index) { setFontSlot(index, font); }
    uint32_t getLanguageAt(uint32_t slot) { return getLanguage(slot); }
    void setLanguageAt(uint32_t language, uint32_t slot) { setLanguage(slot, language); }
    uint32_t languageCount() { return kLanguageSlots; }
    uint32_t fontSlotCount() { return kFontSlots; }
    bool getSettingBit0() const { return (mSettings & SETTING_ICON_FONT_FILTER) != 0; }
    void setSettingBit0(bool on);
    bool getSettingBit1() const { return (mSettings & SETTING_SYSTEM_FONT) != 0; }
    void setSettingBit1(bool on);

    nDraw::Texture* mpAlphaMask = nullptr;
    uint32_t mSettings = 0;
    uint32_t mLanguage[kLanguageSlots] = {};
    rGUIFont* mpFontSlot[kFontSlots] = {};
    rGUIFont* mpFontLoaderQueue = nullptr;
    rGUIFont* mpIconFont = nullptr;
    rGUIIconInfo::Entry* mpIconTable = nullptr;
    char* mpIconNames = nullptr;
    cResource* mpFontFilterResource = nullptr;
    uint32_t mEnableRubySpace = 1;
    int32_t mRubyLineSpace = 0;
    float mRubyRatio = 0.5f;
    rGUIFont* mpRubyFont = nullptr;
    uint32_t mFreeCommandNum = 0;
    uint32_t mCommandCapacity = 0;
    Command* mpCommands = nullptr;
    Command** mpFreeCommands = nullptr;
    ClassEntry* mpObjectCache = nullptr;
    ClassEntry* mpInstanceCache = nullptr;
    uint32_t mBufferMask = 0;
    uint32_t mCurrentSet = 0;
    uint32_t mCurrentSetBit = 0;
    uint32_t mVBSize = 0;
    uint32_t mVBBlankSize = 0;
    nDraw::VertexBuffer* mpVertexBuffers[kBufferSets] = {};
    uint8_t* mpVertexData = nullptr;
    Range mVertexHead;
    uint32_t mIBSize = 0;
    uint32_t mIBBlankSize = 0;
    nDraw::IndexBuffer* mpIndexBuffers[kBufferSets] = {};
    uint8_t* mpIndexData = nullptr;
    Range mIndexHead;
    KxArray mWrapPointList;
    int32_t mOutputOrigin[2] = {0, 0};
    float mOutputScale[2] = {1.0f, 1.0f};
    // The renderer's device reset count seen by the last beginFrame.
    uint32_t mResetCount = 0;
};
