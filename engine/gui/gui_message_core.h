#pragma once
#include <cstdint>
#include <type_traits>

#include "engine/core/base/color.h"
#include "engine/core/base/string.h"
#include "engine/core/property/property_value.h"
#include "engine/gui/gui_inst_null.h"
#include "engine/gui/gui_message_analyzer.h"
#include "engine/gui/gui_message_draw.h"
#include "engine/gui/gui_obj_2d.h"

class cGUIFontFilter;
class rGUIFont;

namespace nGUI {

// What the message instances and the message layout objects share, over
// their own base (cGUIInstNull or cGUIObj2D): the laid-out command list of
// a text with its extent, the style settings (colour, font slot, sizes,
// alignments, spacing), the labelled-message lookup, the font filters and
// the drawing of the text's passes. The list and the buffer ranges go back
// to the GUI system when the text is cleared.
template <class Base>
class MessageCore : public Base, public cGUIMessageAnalyzer::Owner, public MessageDraw::InlineOwner {
public:
    using Command = cGUIMessageAnalyzer::Command;

    enum MessageFlag : uint32_t {
        MESSAGE_AUTO_SCALE = 1u << 0,
        MESSAGE_MONOSPACE = 1u << 1,
        MESSAGE_USE_RUBY = 1u << 2,
        MESSAGE_TAGS = 1u << 3,
        MESSAGE_RELAYOUT = 1u << 16,
        MESSAGE_CACHE_VALID = 1u << 17,
        MESSAGE_FILTER_DRAWS = 1u << 18,
    };
    // Fields of the layout word; bits 20-23 are the owner's own (see the
    // derived classes).
    static constexpr uint32_t LAYOUT_SHIFT = 0;
    static constexpr uint32_t LETTER_HALIGN_SHIFT = 8;
    static constexpr uint32_t LETTER_VALIGN_SHIFT = 10;
    static constexpr uint32_t SAMPLER_STATE_SHIFT = 12;
    static constexpr uint32_t ICON_COLOR_TYPE_SHIFT = 16;
    static constexpr uint32_t AUTO_WRAP_SHIFT = 18;
    static constexpr uint32_t OWN_FIELD_SHIFT = 20;
    static constexpr uint32_t kDefaultLayoutWord = (3u << LETTER_VALIGN_SHIFT) | (2u << ICON_COLOR_TYPE_SHIFT);
    static constexpr uint32_t kNoId = 0xFFFFFFFF;
    // Font filters with this bit are the GUI system's, the others the layout's.
    static constexpr uint32_t FILTER_SYSTEM = 1u << 24;
    // The draw passes whose batches and buffer ranges the owner keeps: the
    // plain pass, then one for each of the two font filters.
    static constexpr uint32_t kPassNum = MessageDraw::kPassNum;
    using PassCache = MessageDraw::Pass;
    // How the analyzer places the text: layout objects offset it by their
    // anchor.
    static constexpr int32_t kOwnerKind = std::is_base_of_v<cGUIObject, Base> ? 1 : 0;

    MessageCore() { this->mFlags |= Base::FLAG_HAS_UPDATE; }
    // Returns the list and the ranges.
    ~MessageCore() override;

    // Re-lays the text when its font size changed.
    void update(float frames) override;
    // The text's quads: filter passes, then the plain pass unless a filter
    // draws the text itself.
    void draw(Draw* context) override;

    // The whole text (every page).
    void setMessage(const char* text, uint32_t length) { setMessage(text, length, -1); }
    // Clears, then analyses the text; page -1 shows every page. A null text
    // or one that runs out of command nodes leaves the owner empty.
    virtual void setMessage(const char* text, uint32_t length, int32_t page);
    // The whole text with the speaker and listener the selectors choose by.
    virtual void setMessage(const char* text, int32_t speaker, int32_t listener, uint32_t length);
    virtual void clear();
    // Lays the current list out again for the current settings.
    virtual void relayout();
    // Marks every rented range for refilling at the next draw.
    virtual void invalidate();
    virtual Command* getPageStart() const { return mpCommands; }
    // The next command to reveal; null when everything is shown.
    virtual Command* getCursor() const { return nullptr; }
    // Inline objects of the text; nothing in this class.
    void fillInline(Command*) override {}
    void drawInline(Draw&, Command*) override {}

    // The font of a slot: the layout's font of that number, or the GUI
    // system's slot when there is no layout or the system font is forced.
    rGUIFont* getFont(int32_t slot) const;

    Command* getCommands() const { return mpCommands; }
    float getTextWidth() const { return mTextWidth; }
    float getTextHeight() const { return mTextHeight; }
    uint32_t getMessageFlags() const { return mMessageFlags; }
    uint32_t getColor() const { return mColor; }
    void setColor(uint32_t color);
    void setAlpha(uint8_t alpha);
    // Bytes R, G and B of color; the alpha stays.
    void setRGB(uint32_t color);
    void setFontSize(int32_t width, int32_t height);
    void setSize(float width, float height);
    void setFontSlot(uint32_t slot) { mFont = slot; }
    uint32_t getLayoutField(uint32_t shift, uint32_t mask) const { return (mLayoutWord >> shift) & mask; }
    // Sets a field of the layout word; with invalidate a change refreshes
    // the draw cache.
    void setLayoutField(uint32_t shift, uint32_t mask, uint32_t value, bool invalidates);
    void setLineSpace(int32_t space) { mLineSpace = int16_t(space); }
    void setLetterSpace(int32_t space) { mLetterSpace = int16_t(space); }
    uint32_t getMessageId() const { return mMessageId; }
    // Stores a new id and forgets the label applied last.
    void setMessageId(uint32_t id);
    const char* getMessageIndex() const { return mMessageIndex.getText(); }
    // Shows the message of the label in the layout's message resource
    // MessageId names; nothing when either is missing or the label is the
    // one already shown.
    void setMessageIndex(const char* label);
    uint32_t getFontFilter(uint32_t index) const { return index < 2 ? mFontFilter[index] : kNoId; }
    // Looks the filter up again; a change of filter rebuilds the batches.
    void setFontFilter(uint32_t index, uint32_t id);
    // The filters of both ids (null where there is none); sets or clears
    // the bit that skips the plain text.
    void findFontFilters(cGUIFontFilter* (&out)[2]);
    PassCache* getPassCache(uint32_t pass) { return pass < kPassNum ? &mDraw.getPass(pass) : nullptr; }
    const MessageDraw& getMessageDraw() const { return mDraw; }

    // ---- What the analyzer reads ----
    rGUIFont* getSlotFont(int32_t slot) override { return getFont(slot); }
    int32_t getFontSlot() override { return int32_t(mFont); }
    void getFontSize(int32_t* width, int32_t* height) override;
    float getTypingSpeed() override { return 0.0f; }
    int16_t getLetterSpace() override { return mLetterSpace; }
    void getSize(float* width, float* height) override;
    bool isTyping() override { return false; }
    bool areTagsEnabled() override { return (mMessageFlags & MESSAGE_TAGS) != 0; }
    uGUI* getUnit() override { return this->mpOwner; }
    uint32_t getLayoutWord() override { return mLayoutWord; }
    float getLineSpace() override { return float(mLineSpace); }
    bool isAutoScale() override { return (mMessageFlags & MESSAGE_AUTO_SCALE) != 0; }
    bool isMonospace() override { return (mMessageFlags & MESSAGE_MONOSPACE) != 0; }
    bool isUseRuby() override { return (mMessageFlags & MESSAGE_USE_RUBY) != 0; }

protected:
    // Registers "Color" through "MessageIndex", after the owner's own.
    void registerMessageProperties(KxPropertyList* list);
    // Sets the draw state and the world matrix of the owner's text; true
    // for a text in the 3D world (y up).
    virtual bool setDrawTransform(Draw& context) = 0;
    // Adopts what an analyzer made of a text (null: nothing).
    void takeText(Command* list, const cGUIMessageAnalyzer& analyzer);
    // Clears the list, the ranges and the extent.
    void clearText();

    Command* mpCommands = nullptr;
    float mTextWidth = 0.0f;
    float mTextHeight = 0.0f;
    uint32_t mColor = 0xFFFFFFFF;
    int32_t mFontSizeWidth = 16;
    int32_t mFontSizeHeight = 16;
    float mSizeWidth = 0.0f;
    float mSizeHeight = 0.0f;
    uint32_t mMessageFlags = MESSAGE_TAGS;
    uint32_t mFont = 0;
    uint32_t mLayoutWord = kDefaultLayoutWord;
    int16_t mLineSpace = 0;
    int16_t mLetterSpace = 0;
    uint32_t mMessageId = kNoId;
    // A copy of the label applied last: the resource it came from may go.
    KxString mMessageIndex;
    uint32_t mFontFilter[2] = {kNoId, kNoId};
    MessageDraw mDraw;

private:
    KxColor getColorValue() const;
    void setColorValue(KxColor color);
    uint8_t getAlphaValue() const { return uint8_t(mColor >> 24); }
    void setRGBValue(KxColor color);
    uint32_t getFontValue() const { return mFont; }
    template <uint32_t Index>
    uint32_t getFilterValue() const
    {
        return mFontFilter[Index];
    }
    template <uint32_t Index>
    void setFilterValue(uint32_t id)
    {
        setFontFilter(Index, id);
    }
    template <uint32_t Shift, uint32_t Mask, bool Invalidates>
    uint32_t getLayoutValue() const
    {
        return getLayoutField(Shift, Mask);
    }
    template <uint32_t Shift, uint32_t Mask, bool Invalidates>
    void setLayoutValue(uint32_t value)
    {
        setLayoutField(Shift, Mask, value, Invalidates);
    }
    template <uint32_t Bit>
    bool getMessageBit() const
    {
        return (mMessageFlags & Bit) != 0;
    }
    template <uint32_t Bit>
    void setMessageBit(bool on)
    {
        mMessageFlags = on ? (mMessageFlags | Bit) : (mMessageFlags & ~Bit);
    }
    int32_t getLineSpaceValue() const { return mLineSpace; }
    int32_t getLetterSpaceValue() const { return mLetterSpace; }
    KxPropertyValue::Point getFontSizeValue() const { return {mFontSizeWidth, mFontSizeHeight}; }
    void setFontSizeValue(KxPropertyValue::Point size) { setFontSize(size.x, size.y); }
    KxPropertyValue::Float2 getSizeValue() const { return {mSizeWidth, mSizeHeight}; }
    void setSizeValue(KxPropertyValue::Float2 size) { setSize(size.x, size.y); }
};

extern template class MessageCore<cGUIInstNull>;
extern template class MessageCore<cGUIObj2D>;

} // namespace nGUI
