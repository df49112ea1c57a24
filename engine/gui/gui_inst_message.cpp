#include "engine/gui/gui_inst_message.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/base/color.h"
#include "engine/core/property/property_list.h"
#include "engine/gui/gui_draw.h"
#include "engine/gui/gui_font.h"
#include "engine/gui/gui_font_filter.h"
#include "engine/gui/gui_layout.h"
#include "engine/gui/gui_message.h"
#include "engine/gui/gui_unit.h"
#include "engine/render/draw.h"

KX_DTI_DEFINE(cGUIInstMessage, cGUIInstNull, 0, 0)

namespace {

// Below this a ray runs along the plane (the f32 machine epsilon).
constexpr float kParallel = 1.0f / 8388608.0f;

} // namespace

cGUIInstMessage::~cGUIInstMessage()
{
    clearText();
}

void cGUIInstMessage::registerProperties(KxPropertyList* list)
{
    cGUIInstNull::registerProperties(list);
    using P = KxProperty;
    using C = cGUIInstMessage;
    // Layouts do not scale text instances.
    for (const char* name : {"SclX", "SclY", "SclZ", "ScaleLock"})
        if (KxProperty* p = list->find(name))
            p->mAttr |= KX_PROP_READONLY;
    list->insertProperty(
        P::accessor<P::TYPE_U32, &C::getResolutionAdjustValue, &C::setResolutionAdjustValue>(this, "ResolutionAdjust"),
        list->find("Alignment"));
    list->addProperty(P::accessor<P::TYPE_U32, &C::getBillboardValue, &C::setBillboardValue>(this, "Billboard"));
    list->addProperty(P::accessor<P::TYPE_COLOR, &C::getColorValue, &C::setColorValue>(this, "Color"));
    list->addProperty(P::accessor<P::TYPE_U8, &C::getAlphaValue, &C::setAlpha>(this, "Alpha"));
    list->addProperty(P::accessor<P::TYPE_COLOR, &C::getColorValue, &C::setRGBValue>(this, "RGB"));
    list->addProperty(P::accessor<P::TYPE_U32, &C::getFontValue, &C::setFontSlot>(this, "Font"));
    list->addProperty(P::accessor<P::TYPE_U32, &C::getFilterValue<0>, &C::setFilterValue<0>>(this, "FontFilter0"));
    list->addProperty(P::accessor<P::TYPE_U32, &C::getFilterValue<1>, &C::setFilterValue<1>>(this, "FontFilter1"));
    list->addProperty(P::accessor<P::TYPE_U32, &C::getLayoutValue<SAMPLER_STATE_SHIFT, 0xF, true>,
                                  &C::setLayoutValue<SAMPLER_STATE_SHIFT, 0xF, true>>(this, "SamplerState"));
    list->addProperty(P::accessor<P::TYPE_U32, &C::getLayoutValue<AUTO_WRAP_SHIFT, 3, false>,
                                  &C::setLayoutValue<AUTO_WRAP_SHIFT, 3, false>>(this, "AutoWrap"));
    list->addProperty(
        P::accessor<P::TYPE_BOOL, &C::getMessageBit<MESSAGE_AUTO_SCALE>, &C::setMessageBit<MESSAGE_AUTO_SCALE>>(
            this, "AutoScale"));
    list->addProperty(
        P::accessor<P::TYPE_BOOL, &C::getMessageBit<MESSAGE_MONOSPACE>, &C::setMessageBit<MESSAGE_MONOSPACE>>(
            this, "Monospace"));
    list->addProperty(
        P::accessor<P::TYPE_BOOL, &C::getMessageBit<MESSAGE_USE_RUBY>, &C::setMessageBit<MESSAGE_USE_RUBY>>(this,
                                                                                                            "UseRuby"));
    list->addProperty(P::accessor<P::TYPE_S32, &C::getLineSpaceValue, &C::setLineSpace>(this, "LineSpace"));
    list->addProperty(P::accessor<P::TYPE_S32, &C::getLetterSpaceValue, &C::setLetterSpace>(this, "LetterSpace"));
    list->addProperty(P::accessor<P::TYPE_U32, &C::getLayoutValue<LAYOUT_SHIFT, 0xFF, false>,
                                  &C::setLayoutValue<LAYOUT_SHIFT, 0xFF, false>>(this, "Layout"));
    list->addProperty(P::accessor<P::TYPE_U32, &C::getLayoutValue<LETTER_HALIGN_SHIFT, 3, false>,
                                  &C::setLayoutValue<LETTER_HALIGN_SHIFT, 3, false>>(this, "LetterHAlign"));
    list->addProperty(P::accessor<P::TYPE_U32, &C::getLayoutValue<LETTER_VALIGN_SHIFT, 3, false>,
                                  &C::setLayoutValue<LETTER_VALIGN_SHIFT, 3, false>>(this, "LetterVAlign"));
    list->addProperty(P::accessor<P::TYPE_U32, &C::getLayoutValue<ICON_COLOR_TYPE_SHIFT, 3, false>,
                                  &C::setLayoutValue<ICON_COLOR_TYPE_SHIFT, 3, false>>(this, "IconColorType"));
    list->addProperty(P::accessor<P::TYPE_SIZE, &C::getFontSizeValue, &C::setFontSizeValue>(this, "FontSize"));
    list->addProperty(P::accessor<P::TYPE_SIZEF, &C::getSizeValue, &C::setSizeValue>(this, "Size"));
    list->addProperty(P::accessor<P::TYPE_U32, &C::getMessageId, &C::setMessageId>(this, "MessageId"));
    list->addProperty(P::accessor<P::TYPE_STRING, &C::getMessageIndex, &C::setMessageIndex>(this, "MessageIndex"));
}

// ---- Settings ----

KxColor cGUIInstMessage::getColorValue() const
{
    return {uint8_t(mColor), uint8_t(mColor >> 8), uint8_t(mColor >> 16), uint8_t(mColor >> 24)};
}

void cGUIInstMessage::setColorValue(KxColor color)
{
    setColor(uint32_t(color.r) | uint32_t(color.g) << 8 | uint32_t(color.b) << 16 | uint32_t(color.a) << 24);
}

void cGUIInstMessage::setRGBValue(KxColor color)
{
    setRGB(uint32_t(color.r) | uint32_t(color.g) << 8 | uint32_t(color.b) << 16);
}

void cGUIInstMessage::setColor(uint32_t color)
{
    if (color == mColor)
        return;
    mColor = color;
    invalidate();
}

void cGUIInstMessage::setAlpha(uint8_t alpha)
{
    setColor((mColor & 0x00FFFFFF) | uint32_t(alpha) << 24);
}

void cGUIInstMessage::setRGB(uint32_t color)
{
    setColor((mColor & 0xFF000000) | (color & 0x00FFFFFF));
}

void cGUIInstMessage::setFontSize(int32_t width, int32_t height)
{
    if (width == mFontSizeWidth && height == mFontSizeHeight)
        return;
    mFontSizeWidth = width;
    mFontSizeHeight = height;
    mMessageFlags |= MESSAGE_RELAYOUT;
}

void cGUIInstMessage::setSize(float width, float height)
{
    mSizeWidth = width;
    mSizeHeight = height;
}

void cGUIInstMessage::setLayoutField(uint32_t shift, uint32_t mask, uint32_t value, bool invalidates)
{
    const uint32_t word = (mLayoutWord & ~(mask << shift)) | ((value & mask) << shift);
    if (word == mLayoutWord)
        return;
    mLayoutWord = word;
    if (invalidates)
        invalidate();
}

void cGUIInstMessage::setBillboardValue(uint32_t mode)
{
    const uint32_t before = mLayoutWord;
    setLayoutField(BILLBOARD_SHIFT, 0xF, mode, false);
    if (mLayoutWord != before)
        mFlags |= FLAG_TRANSFORM_CHANGED;
}

void cGUIInstMessage::getFontSize(int32_t* width, int32_t* height)
{
    *width = mFontSizeWidth;
    *height = mFontSizeHeight;
}

void cGUIInstMessage::getSize(float* width, float* height)
{
    *width = mSizeWidth;
    *height = mSizeHeight;
}

rGUIFont* cGUIInstMessage::getFont(int32_t slot) const
{
    const sGUI* gui = sGUI::mpInstance;
    const bool systemFont = !gui || (gui->getSettings() & sGUI::SETTING_SYSTEM_FONT);
    if (mpLayout && !systemFont) {
        const rGUI::ResourceEntry* entry = mpLayout->findFont(uint32_t(slot));
        cResource* font = entry ? entry->mpResource : nullptr;
        return font && font->getDTI()->isKindOf(&rGUIFont::DTI()) ? static_cast<rGUIFont*>(font) : nullptr;
    }
    return gui && slot >= 0 ? gui->getFontSlot(uint32_t(slot)) : nullptr;
}

// ---- Text ----

void cGUIInstMessage::clearText()
{
    sGUI* gui = sGUI::mpInstance;
    if (gui)
        gui->freeCommands(&mpCommands);
    mDraw.release();
    mpCommands = nullptr;
    mTextWidth = mTextHeight = 0.0f;
    mMessageFlags &= ~MESSAGE_CACHE_VALID;
}

void cGUIInstMessage::clear()
{
    clearText();
}

void cGUIInstMessage::takeText(Command* list, const cGUIMessageAnalyzer& analyzer)
{
    mpCommands = list;
    if (list) {
        mTextWidth = analyzer.getWidth();
        mTextHeight = analyzer.getHeight();
    }
}

void cGUIInstMessage::setMessage(const char* text, uint32_t length, int32_t page)
{
    clear();
    if (!text)
        return;
    cGUIMessageAnalyzer analyzer(this, 0, page);
    Command* list = analyzer.analyze(text, length);
    takeText(list, analyzer);
}

void cGUIInstMessage::setMessage(const char* text, int32_t speaker, int32_t listener, uint32_t length)
{
    clear();
    if (!text)
        return;
    cGUIMessageAnalyzer analyzer(this, 0, -1, speaker, listener);
    Command* list = analyzer.analyze(text, length);
    takeText(list, analyzer);
}

void cGUIInstMessage::relayout()
{
    if (!mpCommands)
        return;
    cGUIMessageAnalyzer analyzer(this, 0, -1);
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

void cGUIInstMessage::invalidate()
{
    mDraw.invalidate();
}

void cGUIInstMessage::update(float)
{
    if (!(mMessageFlags & MESSAGE_RELAYOUT))
        return;
    relayout();
    mMessageFlags &= ~MESSAGE_RELAYOUT;
}

void cGUIInstMessage::setMessageId(uint32_t id)
{
    mMessageId = id;
    mMessageIndex.release();
}

void cGUIInstMessage::setMessageIndex(const char* label)
{
    if (!mpLayout || !label)
        return;
    const rGUI::ResourceEntry* entry = mpLayout->findMessage(mMessageId);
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

// ---- Geometry ----

bool cGUIInstMessage::getBillboardTransform(const KxMatrix44* view, KxMatrix44* out) const
{
    const uint32_t mode = getLayoutField(BILLBOARD_SHIFT, 0xF);
    if (mode == 0) {
        *out = mWorld * (mpOwner ? mpOwner->getUnitWorldMatrix() : KxMatrix44());
        return true;
    }
    return getBillboardMatrix(mode, view, out);
}

bool cGUIInstMessage::corners(KxVector3 out[4], float scale, const KxMatrix44& matrix) const
{
    if (mSizeWidth == 0.0f && mSizeHeight == 0.0f)
        return false;
    const float growX = scale != 1.0f ? (scale - 1.0f) * 0.5f * mSizeWidth : 0.0f;
    const float growY = scale != 1.0f ? (scale - 1.0f) * 0.5f * mSizeHeight : 0.0f;
    const float left = -growX, right = mSizeWidth + growX;
    const float top = -growY, bottom = mSizeHeight + growY;
    out[0] = matrix.transformPoint(KxVector3(left, top, 0.0f));
    out[1] = matrix.transformPoint(KxVector3(right, top, 0.0f));
    out[2] = matrix.transformPoint(KxVector3(right, bottom, 0.0f));
    out[3] = matrix.transformPoint(KxVector3(left, bottom, 0.0f));
    return true;
}

bool cGUIInstMessage::hitTest(float x, float y, float scale)
{
    KxVector3 corner[4];
    if ((mFlags & FLAG_3D) || !corners(corner, scale, mWorld))
        return false;
    const KxVector3 point(x, y, 0.0f);
    for (int i = 0; i < 4; ++i) {
        KxVector3 edge = corner[(i + 1) & 3] - corner[i];
        edge.z = 0.0f;
        if (edge.x == 0.0f && edge.y == 0.0f)
            return false;
        KxVector3 offset = point - corner[i];
        offset.z = 0.0f;
        if (offset.dot(edge) < 0.0f)
            return false;
    }
    return true;
}

bool cGUIInstMessage::hitTestRay(const KxRay& ray, float scale, const KxMatrix44* view) const
{
    KxMatrix44 matrix;
    if (!(mFlags & FLAG_3D) || (mSizeWidth == 0.0f && mSizeHeight == 0.0f) || !getBillboardTransform(view, &matrix))
        return false;
    const KxVector3 origin(matrix.m[3][0], matrix.m[3][1], matrix.m[3][2]);
    const KxVector3 normal(matrix.m[2][0], matrix.m[2][1], matrix.m[2][2]);
    const float along = ray.dir.dot(normal);
    if (std::fabs(along) < kParallel)
        return false;
    const float t = (origin - ray.from).dot(normal) / along;
    if (t < 0.0f)
        return false;
    const KxVector3 local = matrix.getInverse().transformPoint(ray.from + ray.dir * t);
    const float growX = scale != 1.0f ? (scale - 1.0f) * 0.5f * mSizeWidth : 0.0f;
    const float growY = scale != 1.0f ? (scale - 1.0f) * 0.5f * mSizeHeight : 0.0f;
    return local.x >= -growX && local.x <= mSizeWidth + growX && local.y >= -growY && local.y <= mSizeHeight + growY;
}

KxAABB cGUIInstMessage::getBounds() const
{
    KxMatrix44 matrix = mWorld;
    if ((mFlags & FLAG_3D) && !getBillboardTransform(nullptr, &matrix))
        matrix = mWorld;
    const KxVector3 corner[4] = {
        matrix.transformPoint(KxVector3(0.0f, 0.0f, 0.0f)),
        matrix.transformPoint(KxVector3(mSizeWidth, 0.0f, 0.0f)),
        matrix.transformPoint(KxVector3(mSizeWidth, mSizeHeight, 0.0f)),
        matrix.transformPoint(KxVector3(0.0f, mSizeHeight, 0.0f)),
    };
    KxAABB box{corner[0], corner[0]};
    for (const KxVector3& c : corner) {
        box.minpos = KxVector3(std::min(box.minpos.x, c.x), std::min(box.minpos.y, c.y), std::min(box.minpos.z, c.z));
        box.maxpos = KxVector3(std::max(box.maxpos.x, c.x), std::max(box.maxpos.y, c.y), std::max(box.maxpos.z, c.z));
    }
    return box;
}

// ---- Drawing ----

void cGUIInstMessage::setFontFilter(uint32_t index, uint32_t id)
{
    if (index >= 2 || mFontFilter[index] == id)
        return;
    mFontFilter[index] = id;
    mMessageFlags &= ~MESSAGE_CACHE_VALID;
    cGUIFontFilter* filters[2];
    findFontFilters(filters);
}

void cGUIInstMessage::findFontFilters(cGUIFontFilter* (&out)[2])
{
    bool plain = true;
    for (uint32_t i = 0; i < 2; ++i) {
        out[i] = mFontFilter[i] == kNoId ? nullptr : cGUIFontFilter::find(mFontFilter[i], mpLayout);
        if (out[i] && out[i]->isUsable() && !out[i]->drawsPlainText())
            plain = false;
    }
    mMessageFlags = plain ? mMessageFlags & ~MESSAGE_FILTER_DRAWS : mMessageFlags | MESSAGE_FILTER_DRAWS;
}

void cGUIInstMessage::draw(nGUI::Draw* context)
{
    if (!context || !mpCommands)
        return;
    context->setBlendMode(1);
    context->setSamplerState(getLayoutField(SAMPLER_STATE_SHIFT, 0xF), false);
    context->setRenderMode(1);
    const bool in3D = (mFlags & FLAG_3D) != 0;
    if (in3D) {
        const cDraw* list = context->getDrawList();
        KxMatrix44 matrix;
        if (getBillboardTransform(list ? list->getViewMatrix() : nullptr, &matrix))
            context->setWorldMatrix3D(matrix);
    } else {
        context->setWorldMatrix(mWorld);
    }
    cGUIFontFilter* filters[2];
    findFontFilters(filters);
    nGUI::MessageDraw::Text text;
    text.pageStart = getPageStart();
    text.cursor = getCursor();
    text.types = isTyping();
    text.color = mColor;
    text.iconColorType = getLayoutField(ICON_COLOR_TYPE_SHIFT, 3);
    text.flipY = in3D;
    mDraw.draw(*context, text, filters, (mMessageFlags & MESSAGE_CACHE_VALID) != 0,
               !(mMessageFlags & MESSAGE_FILTER_DRAWS), this);
    mMessageFlags |= MESSAGE_CACHE_VALID;
}
