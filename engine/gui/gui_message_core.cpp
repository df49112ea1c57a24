#include "engine/gui/gui_message_core.h"

#include <cstring>

#include "engine/core/property/property_list.h"
#include "engine/gui/gui_draw.h"
#include "engine/gui/gui_font.h"
#include "engine/gui/gui_font_filter.h"
#include "engine/gui/gui_layout.h"
#include "engine/gui/gui_message.h"
#include "engine/gui/gui_system.h"
#include "engine/gui/gui_unit.h"

namespace nGUI {

template <class Base>
MessageCore<Base>::~MessageCore()
{
    clearText();
}

template <class Base>
void MessageCore<Base>::registerMessageProperties(KxPropertyList* list)
{
    using P = KxProperty;
    using C = MessageCore<Base>;
    list->addProperty(P::accessor<P::TYPE_COLOR, &C::getColorValue, &C::setColorValue>(this, "Color"));
    list->addProperty(P::accessor<P::TYPE_U8, &C::getAlphaValue, &C::setAlpha>(this, "Alpha"));
    list->addProperty(P::accessor<P::TYPE_COLOR, &C::getColorValue, &C::setRGBValue>(this, "RGB"));
    list->addProperty(P::accessor<P::TYPE_U32, &C::getFontValue, &C::setFontSlot>(this, "Font"));
    list->addProperty(
        P::accessor<P::TYPE_U32, &C::template getFilterValue<0>, &C::template setFilterValue<0>>(this, "FontFilter0"));
    list->addProperty(
        P::accessor<P::TYPE_U32, &C::template getFilterValue<1>, &C::template setFilterValue<1>>(this, "FontFilter1"));
    list->addProperty(P::accessor<P::TYPE_U32, &C::template getLayoutValue<SAMPLER_STATE_SHIFT, 0xF, true>,
                                  &C::template setLayoutValue<SAMPLER_STATE_SHIFT, 0xF, true>>(this, "SamplerState"));
    list->addProperty(P::accessor<P::TYPE_U32, &C::template getLayoutValue<AUTO_WRAP_SHIFT, 3, false>,
                                  &C::template setLayoutValue<AUTO_WRAP_SHIFT, 3, false>>(this, "AutoWrap"));
    list->addProperty(P::accessor<P::TYPE_BOOL, &C::template getMessageBit<MESSAGE_AUTO_SCALE>,
                                  &C::template setMessageBit<MESSAGE_AUTO_SCALE>>(this, "AutoScale"));
    list->addProperty(P::accessor<P::TYPE_BOOL, &C::template getMessageBit<MESSAGE_MONOSPACE>,
                                  &C::template setMessageBit<MESSAGE_MONOSPACE>>(this, "Monospace"));
    list->addProperty(P::accessor<P::TYPE_BOOL, &C::template getMessageBit<MESSAGE_USE_RUBY>,
                                  &C::template setMessageBit<MESSAGE_USE_RUBY>>(this, "UseRuby"));
    list->addProperty(P::accessor<P::TYPE_S32, &C::getLineSpaceValue, &C::setLineSpace>(this, "LineSpace"));
    list->addProperty(P::accessor<P::TYPE_S32, &C::getLetterSpaceValue, &C::setLetterSpace>(this, "LetterSpace"));
    list->addProperty(P::accessor<P::TYPE_U32, &C::template getLayoutValue<LAYOUT_SHIFT, 0xFF, false>,
                                  &C::template setLayoutValue<LAYOUT_SHIFT, 0xFF, false>>(this, "Layout"));
    list->addProperty(P::accessor<P::TYPE_U32, &C::template getLayoutValue<LETTER_HALIGN_SHIFT, 3, false>,
                                  &C::template setLayoutValue<LETTER_HALIGN_SHIFT, 3, false>>(this, "LetterHAlign"));
    list->addProperty(P::accessor<P::TYPE_U32, &C::template getLayoutValue<LETTER_VALIGN_SHIFT, 3, false>,
                                  &C::template setLayoutValue<LETTER_VALIGN_SHIFT, 3, false>>(this, "LetterVAlign"));
    list->addProperty(P::accessor<P::TYPE_U32, &C::template getLayoutValue<ICON_COLOR_TYPE_SHIFT, 3, false>,
                                  &C::template setLayoutValue<ICON_COLOR_TYPE_SHIFT, 3, false>>(this, "IconColorType"));
    list->addProperty(P::accessor<P::TYPE_SIZE, &C::getFontSizeValue, &C::setFontSizeValue>(this, "FontSize"));
    list->addProperty(P::accessor<P::TYPE_SIZEF, &C::getSizeValue, &C::setSizeValue>(this, "Size"));
    list->addProperty(P::accessor<P::TYPE_U32, &C::getMessageId, &C::setMessageId>(this, "MessageId"));
    list->addProperty(P::accessor<P::TYPE_STRING, &C::getMessageIndex, &C::setMessageIndex>(this, "MessageIndex"));
}

// ---- Settings ----

template <class Base>
KxColor MessageCore<Base>::getColorValue() const
{
    return {uint8_t(mColor), uint8_t(mColor >> 8), uint8_t(mColor >> 16), uint8_t(mColor >> 24)};
}

template <class Base>
void MessageCore<Base>::setColorValue(KxColor color)
{
    setColor(uint32_t(color.r) | uint32_t(color.g) << 8 | uint32_t(color.b) << 16 | uint32_t(color.a) << 24);
}

template <class Base>
void MessageCore<Base>::setRGBValue(KxColor color)
{
    setRGB(uint32_t(color.r) | uint32_t(color.g) << 8 | uint32_t(color.b) << 16);
}

template <class Base>
void MessageCore<Base>::setColor(uint32_t color)
{
    if (color == mColor)
        return;
    mColor = color;
    invalidate();
}

template <class Base>
void MessageCore<Base>::setAlpha(uint8_t alpha)
{
    setColor((mColor & 0x00FFFFFF) | uint32_t(alpha) << 24);
}

template <class Base>
void MessageCore<Base>::setRGB(uint32_t color)
{
    setColor((mColor & 0xFF000000) | (color & 0x00FFFFFF));
}

template <class Base>
void MessageCore<Base>::setFontSize(int32_t width, int32_t height)
{
    if (width == mFontSizeWidth && height == mFontSizeHeight)
        return;
    mFontSizeWidth = width;
    mFontSizeHeight = height;
    mMessageFlags |= MESSAGE_RELAYOUT;
}

template <class Base>
void MessageCore<Base>::setSize(float width, float height)
{
    mSizeWidth = width;
    mSizeHeight = height;
}

template <class Base>
void MessageCore<Base>::setLayoutField(uint32_t shift, uint32_t mask, uint32_t value, bool invalidates)
{
    const uint32_t word = (mLayoutWord & ~(mask << shift)) | ((value & mask) << shift);
    if (word == mLayoutWord)
        return;
    mLayoutWord = word;
    if (invalidates)
        invalidate();
}

template <class Base>
void MessageCore<Base>::getFontSize(int32_t* width, int32_t* height)
{
    *width = mFontSizeWidth;
    *height = mFontSizeHeight;
}

template <class Base>
void MessageCore<Base>::getSize(float* width, float* height)
{
    *width = mSizeWidth;
    *height = mSizeHeight;
}

template <class Base>
rGUIFont* MessageCore<Base>::getFont(int32_t slot) const
{
    const sGUI* gui = sGUI::mpInstance;
    const bool systemFont = !gui || (gui->getSettings() & sGUI::SETTING_SYSTEM_FONT);
    if (this->mpLayout && !systemFont) {
        const rGUI::ResourceEntry* entry = this->mpLayout->findFont(uint32_t(slot));
        cResource* font = entry ? entry->mpResource : nullptr;
        return font && font->getDTI()->isKindOf(&rGUIFont::DTI()) ? static_cast<rGUIFont*>(font) : nullptr;
    }
    return gui && slot >= 0 ? gui->getFontSlot(uint32_t(slot)) : nullptr;
}

// ---- Text ----

template <class Base>
void MessageCore<Base>::clearText()
{
    sGUI* gui = sGUI::mpInstance;
    if (gui)
        gui->freeCommands(&mpCommands);
    mDraw.release();
    mpCommands = nullptr;
    mTextWidth = mTextHeight = 0.0f;
    mMessageFlags &= ~MESSAGE_CACHE_VALID;
}

template <class Base>
void MessageCore<Base>::clear()
{
    clearText();
}

template <class Base>
void MessageCore<Base>::takeText(Command* list, const cGUIMessageAnalyzer& analyzer)
{
    mpCommands = list;
    if (list) {
        mTextWidth = analyzer.getWidth();
        mTextHeight = analyzer.getHeight();
    }
}

template <class Base>
void MessageCore<Base>::setMessage(const char* text, uint32_t length, int32_t page)
{
    clear();
    if (!text)
        return;
    cGUIMessageAnalyzer analyzer(this, kOwnerKind, page);
    Command* list = analyzer.analyze(text, length);
    takeText(list, analyzer);
}

template <class Base>
void MessageCore<Base>::setMessage(const char* text, int32_t speaker, int32_t listener, uint32_t length)
{
    clear();
    if (!text)
        return;
    cGUIMessageAnalyzer analyzer(this, kOwnerKind, -1, speaker, listener);
    Command* list = analyzer.analyze(text, length);
    takeText(list, analyzer);
}

template <class Base>
void MessageCore<Base>::relayout()
{
    if (!mpCommands)
        return;
    cGUIMessageAnalyzer analyzer(this, kOwnerKind, -1);
    if (analyzer.relayout(mpCommands)) {
        mTextWidth = analyzer.getWidth();
        mTextHeight = analyzer.getHeight();
    } else {
        // Wrapping ran out of nodes and returned the list to the pool.
        mpCommands = nullptr;
        clear();
    }
    invalidate();
}

template <class Base>
void MessageCore<Base>::invalidate()
{
    mDraw.invalidate();
}

template <class Base>
void MessageCore<Base>::update(float)
{
    if (!(mMessageFlags & MESSAGE_RELAYOUT))
        return;
    relayout();
    mMessageFlags &= ~MESSAGE_RELAYOUT;
}

template <class Base>
void MessageCore<Base>::setMessageId(uint32_t id)
{
    mMessageId = id;
    mMessageIndex.release();
}

template <class Base>
void MessageCore<Base>::setMessageIndex(const char* label)
{
    if (!this->mpLayout || !label)
        return;
    const rGUI::ResourceEntry* entry = this->mpLayout->findMessage(mMessageId);
    cResource* resource = entry ? entry->mpResource : nullptr;
    if (!resource || !resource->getDTI()->isKindOf(&rGUIMessage::DTI()))
        return;
    const auto* messages = static_cast<const rGUIMessage*>(resource);
    const int32_t number = messages->getIndex(label);
    if (number < 0)
        return;
    if (!mMessageIndex.isEmpty() && std::strcmp(mMessageIndex.getText(), label) == 0)
        return;
    mMessageIndex = label;
    const char* text = messages->getMessage(uint32_t(number));
    if (text && *text)
        setMessage(text, uint32_t(std::strlen(text)), -1);
    else
        clear();
}

// ---- Drawing ----

template <class Base>
void MessageCore<Base>::setFontFilter(uint32_t index, uint32_t id)
{
    if (index >= 2 || mFontFilter[index] == id)
        return;
    mFontFilter[index] = id;
    mMessageFlags &= ~MESSAGE_CACHE_VALID;
    cGUIFontFilter* filters[2];
    findFontFilters(filters);
}

template <class Base>
void MessageCore<Base>::findFontFilters(cGUIFontFilter* (&out)[2])
{
    bool plain = true;
    for (uint32_t i = 0; i < 2; ++i) {
        out[i] = mFontFilter[i] == kNoId ? nullptr : cGUIFontFilter::find(mFontFilter[i], this->mpLayout);
        if (out[i] && out[i]->isUsable() && !out[i]->drawsPlainText())
            plain = false;
    }
    mMessageFlags = plain ? mMessageFlags & ~MESSAGE_FILTER_DRAWS : mMessageFlags | MESSAGE_FILTER_DRAWS;
}

template <class Base>
void MessageCore<Base>::draw(Draw* context)
{
    if (!context || !mpCommands)
        return;
    context->setBlendMode(1);
    context->setSamplerState(getLayoutField(SAMPLER_STATE_SHIFT, 0xF), false);
    context->setRenderMode(1);
    const bool flipY = setDrawTransform(*context);
    cGUIFontFilter* filters[2];
    findFontFilters(filters);
    MessageDraw::Text text;
    text.pageStart = getPageStart();
    text.cursor = getCursor();
    text.types = isTyping();
    text.color = mColor;
    text.iconColorType = getLayoutField(ICON_COLOR_TYPE_SHIFT, 3);
    text.flipY = flipY;
    mDraw.draw(*context, text, filters, (mMessageFlags & MESSAGE_CACHE_VALID) != 0,
               !(mMessageFlags & MESSAGE_FILTER_DRAWS), this);
    mMessageFlags |= MESSAGE_CACHE_VALID;
}

template class MessageCore<cGUIInstNull>;
template class MessageCore<cGUIObj2D>;

} // namespace nGUI
