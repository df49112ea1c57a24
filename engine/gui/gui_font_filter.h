#pragma once
#include <cstdint>

#include "engine/core/object/object.h"
#include "engine/gui/gui_draw.h"

class rGUI;
class rTexture;

// A font filter draws an extra pass of a message's glyphs: an outline, a
// drop shadow, or a texture over each line or blended into the glyphs.
// Filters are embedded objects of layouts (and of the GUI system's filter
// layout); messages name up to two by id. The message drawing asks a
// filter for its vertex and index counts, lets it write every glyph's
// copies and index strips, and brackets the pass with begin and end.
class cGUIFontFilter : public KxObject {
    KX_DTI_DECLARE(cGUIFontFilter)

public:
    using Vertex = nGUI::Vertex;
    // One glyph as the message drawing hands it over: its rectangle from
    // the layout, its texel rectangle before the half-texel inset, the text
    // colour (the icon colour for icons), the size scale (current size
    // height over the font's size, 1 without a size) and the pass depth.
    struct Glyph {
        float x = 0.0f;
        float y = 0.0f;
        float width = 0.0f;
        float height = 0.0f;
        float u0 = 0.0f;
        float v0 = 0.0f;
        float u1 = 0.0f;
        float v1 = 0.0f;
        uint32_t color = 0xFFFFFFFF;
        float sizeScale = 1.0f;
        float depth = 0.0f;
        // Instances in the 3D world: y points up.
        bool flipY = false;
    };
    // A line of the message for the per-line constants.
    struct Line {
        float y = 0.0f;
        float height = 0.0f;
        bool flipY = false;
    };

    // Bit 24 of a filter id names the GUI system's filters.
    static constexpr uint32_t kSystemFilter = 1u << 24;
    // The filter a message names: the GUI system's for ids with bit 24, else
    // the layout's embedded filter; null when there is none.
    static cGUIFontFilter* find(uint32_t id, const rGUI* layout);

    // Vertices and indices of a batch of quads glyphs.
    virtual void getCounts(uint32_t quads, uint32_t* vertices, uint32_t* indices) const;
    virtual bool isUsable() const { return true; }
    // Writes this filter's copies of one glyph; returns the vertices written.
    virtual uint32_t writeGlyph(Vertex* out, const Glyph& glyph) const = 0;
    // The index strip of a batch of quads glyphs; returns the indices written.
    virtual uint32_t writeIndices(uint16_t* out, uint32_t firstVertex, uint32_t quads) const;
    // Per-line constants; false for filters without them.
    virtual bool makeLineConstants(const Line&, float (&)[4]) const { return false; }
    virtual void beginPass(nGUI::Draw&) const {}
    virtual void endPass(nGUI::Draw&) const {}
    // Uploads a line's constants before its glyphs draw.
    virtual void drawLine(nGUI::Draw&, const float (&)[4], bool) const {}
    // Whether the message still draws its plain text.
    virtual bool drawsPlainText() const { return true; }
    virtual bool wantsLineBatches() const { return false; }
    // Copies per glyph.
    virtual uint32_t getPassCount() const { return 1; }

    // One copy: the rectangle (left, top, right, bottom) in layout pixels
    // with the glyph's inset texel rectangle, in colour at depth z (the
    // plain text is one such copy).
    static void writeCopy(Vertex* out, const Glyph& glyph, float left, float top, float right, float bottom,
                          uint32_t color, float z);

protected:
    // The filter colour with its alpha scaled by the text colour's.
    static uint32_t blendAlpha(uint32_t filterColor, uint32_t textColor);
};

// An outline: 4 or 8 copies of each glyph around it.
class cGUIFontFilterBorder : public cGUIFontFilter {
    KX_DTI_DECLARE(cGUIFontFilterBorder)

public:
    cGUIFontFilterBorder() = default;
    void registerProperties(KxPropertyList* list) override;
    uint32_t writeGlyph(Vertex* out, const Glyph& glyph) const override;
    // Types 0 and 1: 4 copies; 2 and 3: 8; others none.
    uint32_t getPassCount() const override;

    uint32_t getType() const { return mPacked & 0xF; }
    void setType(uint32_t type) { mPacked = (mPacked & ~0xFu) | (type & 0xF); }
    // Signed, 12 bits.
    int32_t getDistance() const { return int32_t(mPacked << 16) >> 20; }
    void setDistance(int32_t distance) { mPacked = (mPacked & ~0xFFF0u) | ((uint32_t(distance) & 0xFFF) << 4); }
    uint32_t getColor() const { return mColor; }
    void setColor(uint32_t color) { mColor = color; }

private:
    uint32_t mPacked = 1u << 4;
    uint32_t mColor = 0xFF000000;
};

// A drop shadow: one copy moved by Distance in the direction Rotation.
class cGUIFontFilterShadow : public cGUIFontFilter {
    KX_DTI_DECLARE(cGUIFontFilterShadow)

public:
    cGUIFontFilterShadow();
    void registerProperties(KxPropertyList* list) override;
    uint32_t writeGlyph(Vertex* out, const Glyph& glyph) const override;

    uint32_t getDistance() const { return mPacked & 0xFFF; }
    void setDistance(uint32_t distance);
    // Degrees, 10 bits.
    uint32_t getRotation() const { return (mPacked >> 12) & 0x3FF; }
    void setRotation(uint32_t degrees);
    uint32_t getColor() const { return mColor; }
    void setColor(uint32_t color) { mColor = color; }
    float getOffsetX() const { return mOffsetX; }
    float getOffsetY() const { return mOffsetY; }

private:
    void updateOffset();

    uint32_t mPacked = 5u | 45u << 12;
    float mOffsetX = 0.0f;
    float mOffsetY = 0.0f;
    uint32_t mColor = 0xFF000000;
};

// Reserves its pass but writes and draws nothing.
class cGUIFontFilterShading : public cGUIFontFilter {
    KX_DTI_DECLARE(cGUIFontFilterShading)

public:
    cGUIFontFilterShading() = default;
    void registerProperties(KxPropertyList* list) override;
    uint32_t writeGlyph(Vertex*, const Glyph&) const override { return 0; }
    uint32_t writeIndices(uint16_t*, uint32_t, uint32_t) const override { return 0; }

private:
    uint32_t mColor = 0xFF000000;
};

// The base of the two texture filters: one plain copy per glyph, drawn in
// render mode 2 with the filter's texture, in place of the plain text.
class cGUIFontFilterTextured : public cGUIFontFilter {
    KX_DTI_DECLARE(cGUIFontFilterTextured)

public:
    ~cGUIFontFilterTextured() override;
    uint32_t writeGlyph(Vertex* out, const Glyph& glyph) const override;
    bool isUsable() const override { return mpTexture != nullptr; }
    void beginPass(nGUI::Draw& context) const override;
    void endPass(nGUI::Draw& context) const override;
    bool drawsPlainText() const override { return mpTexture == nullptr; }
    bool wantsLineBatches() const override { return true; }

    rTexture* getTexture() const { return mpTexture; }
    // Holds a reference to the texture.
    void setTexture(rTexture* texture);

protected:
    // The texture's width and height; 0 without one.
    float textureWidth() const;
    float textureHeight() const;
    void registerTexture(KxPropertyList* list);

    rTexture* mpTexture = nullptr;
};

// A texture run from the top to the bottom of each line.
class cGUIFontFilterGradationOverlay : public cGUIFontFilterTextured {
    KX_DTI_DECLARE(cGUIFontFilterGradationOverlay)

public:
    cGUIFontFilterGradationOverlay() = default;
    void registerProperties(KxPropertyList* list) override;
    bool makeLineConstants(const Line& line, float (&out)[4]) const override;
    void drawLine(nGUI::Draw& context, const float (&constants)[4], bool flipY) const override;
};

// A texture blended into the glyphs: Type 1 tiles it over the text, Type 0
// runs it per line.
class cGUIFontFilterTextureBlend : public cGUIFontFilterTextured {
    KX_DTI_DECLARE(cGUIFontFilterTextureBlend)

public:
    cGUIFontFilterTextureBlend() = default;
    void registerProperties(KxPropertyList* list) override;
    bool makeLineConstants(const Line& line, float (&out)[4]) const override;
    void drawLine(nGUI::Draw& context, const float (&constants)[4], bool flipY) const override;

    uint32_t getType() const { return mType; }
    void setType(uint32_t type) { mType = type & 0xF; }

private:
    uint32_t mType = 1;
};
