#include "engine/gui/gui_font_filter.h"

#include <cmath>
#include <cstring>
#include <numbers>

#include "engine/core/property/property_list.h"
#include "engine/gui/gui_layout.h"
#include "engine/gui/gui_system.h"
#include "engine/render/texture_resource.h"

KX_DTI_DEFINE_ABSTRACT(cGUIFontFilter, KxObject, 0, 0)
KX_DTI_DEFINE(cGUIFontFilterBorder, cGUIFontFilter, 0, 0)
KX_DTI_DEFINE(cGUIFontFilterShadow, cGUIFontFilter, 0, 0)
KX_DTI_DEFINE(cGUIFontFilterShading, cGUIFontFilter, 0, 0)
KX_DTI_DEFINE_ABSTRACT(cGUIFontFilterTextured, cGUIFontFilter, 0, 0)
KX_DTI_DEFINE(cGUIFontFilterGradationOverlay, cGUIFontFilterTextured, 0, 0)
KX_DTI_DEFINE(cGUIFontFilterTextureBlend, cGUIFontFilterTextured, 0, 0)

namespace {

// sin(2 pi i / 4096) of the engine's 4096-step table.
float tableSine(int32_t index)
{
    return float(std::sin(2.0 * std::numbers::pi * double(index & 4095) / 4096.0));
}

void getTextureProperty(KxObject* owner, uint32_t, void* out, uint32_t size)
{
    rTexture* texture = static_cast<cGUIFontFilterTextured*>(owner)->getTexture();
    if (size >= sizeof(texture))
        std::memcpy(out, &texture, sizeof(texture));
}

void setTextureProperty(KxObject* owner, uint32_t, const void* in, uint32_t size)
{
    KxObject* object = nullptr;
    if (size >= sizeof(object))
        std::memcpy(&object, in, sizeof(object));
    rTexture* texture = object && object->isKindOf(&rTexture::DTI()) ? static_cast<rTexture*>(object) : nullptr;
    static_cast<cGUIFontFilterTextured*>(owner)->setTexture(texture);
}

} // namespace

// ---- Base ----

cGUIFontFilter* cGUIFontFilter::find(uint32_t id, const rGUI* layout)
{
    if (id & kSystemFilter)
        return sGUI::mpInstance ? sGUI::mpInstance->getFontFilter(id) : nullptr;
    KxObject* object = layout ? layout->findEmbeddedObject(id) : nullptr;
    return object && object->isKindOf(&cGUIFontFilter::DTI()) ? static_cast<cGUIFontFilter*>(object) : nullptr;
}

void cGUIFontFilter::getCounts(uint32_t quads, uint32_t* vertices, uint32_t* indices) const
{
    const uint32_t copies = getPassCount() * quads;
    *vertices = 4 * copies;
    *indices = copies ? 6 * copies - 2 : 0;
}

uint32_t cGUIFontFilter::writeIndices(uint16_t* out, uint32_t firstVertex, uint32_t quads) const
{
    return nGUI::writeQuadStrip(out, firstVertex, quads * getPassCount());
}

void cGUIFontFilter::writeCopy(Vertex* out, const Glyph& glyph, float left, float top, float right, float bottom,
                               uint32_t color, float z)
{
    const float sy = glyph.flipY ? -1.0f : 1.0f;
    const float u0 = glyph.u0 + 0.5f, v0 = glyph.v0 + 0.5f, u1 = glyph.u1 - 0.5f, v1 = glyph.v1 - 0.5f;
    out[0] = {left, top * sy, z, color, u0, v0};
    out[1] = {right, top * sy, z, color, u1, v0};
    out[2] = {left, bottom * sy, z, color, u0, v1};
    out[3] = {right, bottom * sy, z, color, u1, v1};
}

uint32_t cGUIFontFilter::blendAlpha(uint32_t filterColor, uint32_t textColor)
{
    const uint32_t alpha = (filterColor >> 24) * (textColor >> 24) / 255;
    return (filterColor & 0xFFFFFF) | alpha << 24;
}

// ---- Border ----

void cGUIFontFilterBorder::registerProperties(KxPropertyList* list)
{
    cGUIFontFilter::registerProperties(list);
    using P = KxProperty;
    using C = cGUIFontFilterBorder;
    list->addProperty(P::accessor<P::TYPE_U32, &C::getType, &C::setType>(this, "Type"));
    list->addProperty(P::accessor<P::TYPE_S32, &C::getDistance, &C::setDistance>(this, "Distance"));
    list->addProperty(P::member<P::TYPE_COLOR>(this, "Color", mColor));
}

uint32_t cGUIFontFilterBorder::getPassCount() const
{
    switch (getType()) {
        case 0:
        case 1:
            return 4;
        case 2:
        case 3:
            return 8;
        default:
            return 0;
    }
}

uint32_t cGUIFontFilterBorder::writeGlyph(Vertex* out, const Glyph& glyph) const
{
    const float f = float(getDistance()) * glyph.sizeScale;
    const float l = glyph.x, t = glyph.y, r = glyph.x + glyph.width, b = glyph.y + glyph.height;
    const uint32_t color = blendAlpha(mColor, glyph.color);
    // Each copy as the moves of its left, top, right and bottom edges.
    struct Move {
        float l, t, r, b;
    };
    Move moves[8];
    uint32_t n = 0;
    const float g = f * float(std::numbers::sqrt2 / 2.0);
    switch (getType()) {
        case 0:
            moves[n++] = {-f, -f, 0, 0};
            moves[n++] = {0, -f, f, 0};
            moves[n++] = {-f, 0, 0, f};
            moves[n++] = {0, 0, f, f};
            break;
        case 1:
        case 2: {
            const float shifts[8][2] = {{-f, -f}, {f, -f}, {-f, f}, {f, f}, {-f, 0}, {0, -f}, {0, f}, {f, 0}};
            const uint32_t count = getType() == 1 ? 4 : 8;
            for (uint32_t i = 0; i < count; ++i)
                moves[n++] = {shifts[i][0], shifts[i][1], shifts[i][0], shifts[i][1]};
            break;
        }
        case 3: {
            const float shifts[8][2] = {{-f, 0}, {-g, -g}, {0, -f}, {g, -g}, {f, 0}, {g, g}, {0, f}, {-g, g}};
            for (const auto& s : shifts)
                moves[n++] = {s[0], s[1], s[0], s[1]};
            break;
        }
        default:
            break;
    }
    for (uint32_t i = 0; i < n; ++i)
        writeCopy(out + 4 * i, glyph, l + moves[i].l, t + moves[i].t, r + moves[i].r, b + moves[i].b, color,
                  glyph.depth - float(i));
    return 4 * n;
}

// ---- Shadow ----

cGUIFontFilterShadow::cGUIFontFilterShadow()
{
    updateOffset();
}

void cGUIFontFilterShadow::registerProperties(KxPropertyList* list)
{
    cGUIFontFilter::registerProperties(list);
    using P = KxProperty;
    using C = cGUIFontFilterShadow;
    list->addProperty(P::accessor<P::TYPE_U32, &C::getDistance, &C::setDistance>(this, "Distance"));
    list->addProperty(P::accessor<P::TYPE_U32, &C::getRotation, &C::setRotation>(this, "Rotation"));
    list->addProperty(P::member<P::TYPE_COLOR>(this, "Color", mColor));
}

void cGUIFontFilterShadow::setDistance(uint32_t distance)
{
    mPacked = (mPacked & ~0xFFFu) | (distance & 0xFFF);
    updateOffset();
}

void cGUIFontFilterShadow::setRotation(uint32_t degrees)
{
    mPacked = (mPacked & ~(0x3FFu << 12)) | (degrees & 0x3FF) << 12;
    updateOffset();
}

void cGUIFontFilterShadow::updateOffset()
{
    const int32_t index = int32_t(float(getRotation()) * 4096.0f / 360.0f);
    mOffsetX = tableSine(index + 1024) * float(getDistance());
    mOffsetY = tableSine(index) * float(getDistance());
}

uint32_t cGUIFontFilterShadow::writeGlyph(Vertex* out, const Glyph& glyph) const
{
    const float dx = mOffsetX * glyph.sizeScale, dy = mOffsetY * glyph.sizeScale;
    writeCopy(out, glyph, glyph.x + dx, glyph.y + dy, glyph.x + glyph.width + dx, glyph.y + glyph.height + dy,
              blendAlpha(mColor, glyph.color), glyph.depth);
    return 4;
}

// ---- Shading ----

void cGUIFontFilterShading::registerProperties(KxPropertyList* list)
{
    cGUIFontFilter::registerProperties(list);
    list->addProperty(KxProperty::member<KxProperty::TYPE_COLOR>(this, "Color", mColor));
}

// ---- Textured ----

cGUIFontFilterTextured::~cGUIFontFilterTextured()
{
    setTexture(nullptr);
}

void cGUIFontFilterTextured::setTexture(rTexture* texture)
{
    if (texture)
        texture->addRef();
    if (mpTexture)
        mpTexture->release();
    mpTexture = texture;
}

void cGUIFontFilterTextured::registerTexture(KxPropertyList* list)
{
    list->addProperty(
        KxProperty(this, "Texture", "resource", &getTextureProperty, &setTextureProperty, 0x10, nullptr, nullptr));
}

float cGUIFontFilterTextured::textureWidth() const
{
    return mpTexture ? float(mpTexture->getBaseWidth()) : 0.0f;
}

float cGUIFontFilterTextured::textureHeight() const
{
    return mpTexture ? float(mpTexture->getBaseHeight()) : 0.0f;
}

uint32_t cGUIFontFilterTextured::writeGlyph(Vertex* out, const Glyph& glyph) const
{
    writeCopy(out, glyph, glyph.x, glyph.y, glyph.x + glyph.width, glyph.y + glyph.height, glyph.color, glyph.depth);
    return 4;
}

void cGUIFontFilterTextured::beginPass(nGUI::Draw& context) const
{
    context.setRenderMode(2);
    context.bindTexture(mpTexture ? mpTexture->getTexture() : nullptr);
}

void cGUIFontFilterTextured::endPass(nGUI::Draw& context) const
{
    context.setRenderMode(1);
}

// ---- Gradation overlay ----

void cGUIFontFilterGradationOverlay::registerProperties(KxPropertyList* list)
{
    cGUIFontFilter::registerProperties(list);
    registerTexture(list);
}

bool cGUIFontFilterGradationOverlay::makeLineConstants(const Line& line, float (&out)[4]) const
{
    const float s = line.flipY ? -1.0f : 1.0f;
    // 2^-23: a line without height takes the texture's whole height.
    const float inverse = line.height < 1.1920929e-7f ? 1.0f : 1.0f / line.height;
    out[0] = 0.0f;
    out[1] = 0.0f;
    out[2] = line.y * s;
    out[3] = s * inverse;
    return true;
}

void cGUIFontFilterGradationOverlay::drawLine(nGUI::Draw& context, const float (&constants)[4], bool) const
{
    context.setFilterConstants(constants, 4);
}

// ---- Texture blend ----

void cGUIFontFilterTextureBlend::registerProperties(KxPropertyList* list)
{
    cGUIFontFilter::registerProperties(list);
    using P = KxProperty;
    using C = cGUIFontFilterTextureBlend;
    list->addProperty(P::accessor<P::TYPE_U32, &C::getType, &C::setType>(this, "Type"));
    registerTexture(list);
}

bool cGUIFontFilterTextureBlend::makeLineConstants(const Line& line, float (&out)[4]) const
{
    const float s = line.flipY ? -1.0f : 1.0f;
    out[0] = out[1] = out[2] = out[3] = 0.0f;
    if (mType == 1) {
        out[0] = 1.0f;
        out[1] = 1.0f;
        out[2] = textureWidth();
        out[3] = textureHeight() * s;
    } else if (mType == 0) {
        out[1] = line.height * s;
    }
    return true;
}

void cGUIFontFilterTextureBlend::drawLine(nGUI::Draw& context, const float (&constants)[4], bool flipY) const
{
    if (mType == 1) {
        context.setFilterConstants(constants, 4);
    } else if (mType == 0) {
        const float values[8] = {2.0f,         2.0f,         textureWidth(), flipY ? -textureHeight() : textureHeight(),
                                 constants[0], constants[1], constants[2],   constants[3]};
        context.setFilterConstants(values, 8);
    }
}
