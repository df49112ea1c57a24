#pragma once
#include <cstdint>

#include "engine/core/property/property_value.h"
#include "engine/gui/gui_draw.h"
#include "engine/gui/gui_obj_2d.h"
#include "engine/gui/gui_system.h"

// A flat rectangle with four corner colours, drawn from a 96-byte slot of
// the GUI system's dynamic vertex buffer that it rewrites only when its
// buffer generation asks for it. It can mask what is drawn inside it (its
// descendants) through the stencil or an off-screen target. A polygon whose
// four alphas are 0 leaves the draw list.
class cGUIObjPolygon : public cGUIObj2D {
    KX_DTI_DECLARE(cGUIObjPolygon)

public:
    enum Corner : uint32_t { LEFT_TOP = 0, RIGHT_TOP = 1, LEFT_BOTTOM = 2, RIGHT_BOTTOM = 3 };
    // State word fields.
    static constexpr uint32_t MASK_MODE_MASK = 0xF;
    static constexpr uint32_t BLEND_SHIFT = 4;
    static constexpr uint32_t REVERSE = 1u << 12;
    static constexpr uint32_t kQuadBytes = 4 * sizeof(nGUI::Vertex);

    cGUIObjPolygon();
    ~cGUIObjPolygon() override;

    void registerProperties(KxPropertyList* list) override;
    bool isDrawable() const override { return true; }
    KxAABB getBounds() const override;
    void drawBegin(nGUI::Draw* context) override;
    void draw(nGUI::Draw* context) override;
    void drawEnd(nGUI::Draw* context) override;
    bool hitTest(float x, float y) override { return hitTestMargin(x, y, 1.0f); }
    void refreshDrawState() override;

    // The point hits the quad of the control rectangle grown by the margin
    // factor about its centre, through the world matrix.
    bool hitTestMargin(float x, float y, float margin) const;
    // 3D layouts: the ray, taken into object space, crosses z = 0 inside
    // the grown control rectangle.
    bool hitTestRay(const KxVector3& origin, const KxVector3& direction, float margin) const override;

    virtual void setColors(uint32_t color);
    virtual void setAlphas(uint8_t alpha);
    virtual void setRGB(uint32_t color);
    virtual void setSize(float width, float height);

    uint32_t getColor(uint32_t corner) const { return mColor[corner & 3]; }
    void setColor(uint32_t corner, uint32_t color);
    float getWidth() const { return mSize.x; }
    float getHeight() const { return mSize.y; }
    uint32_t getStateWord() const { return mState; }
    uint32_t getMaskMode() const { return mState & MASK_MODE_MASK; }
    void setMaskMode(uint32_t mode) { mState = (mState & ~MASK_MODE_MASK) | (mode & MASK_MODE_MASK); }
    uint32_t getBlendMode() const { return (mState >> BLEND_SHIFT) & 0xFF; }
    void setBlendMode(uint32_t mode) { mState = (mState & ~(0xFFu << BLEND_SHIFT)) | (mode & 0xFF) << BLEND_SHIFT; }
    bool isReverse() const { return (mState & REVERSE) != 0; }
    void setReverse(bool on);
    const sGUI::Range& getVertexSlot() const { return mVertexSlot; }

protected:
    // The context's world matrix of this object.
    void setWorld(nGUI::Draw* context) const;
    // Four vertices of the rectangle with the corner colours, texture
    // coordinates (u0, v0)-(u1, v1); reverse swaps the vertex pairs.
    void writeQuad(nGUI::Vertex* out, const ControlRect& r, float u0, float v0, float u1, float v1) const;
    // Records a strip of the quad in the vertex slot.
    void drawSlotQuad(nGUI::Draw* context) const;
    static void releaseSlot(sGUI::Range& slot, bool index);
    // Re-tests visibility by alpha.
    void updateDrawable();

    uint32_t mColor[4] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
    KxPropertyValue::Float2 mSize{32.0f, 32.0f};
    sGUI::Range mVertexSlot;
    uint32_t mState = 1u << BLEND_SHIFT;

private:
    template <uint32_t Corner>
    uint32_t getCorner() const
    {
        return mColor[Corner];
    }
    template <uint32_t Corner>
    void setCorner(uint32_t color)
    {
        setColor(Corner, color);
    }
    template <uint32_t A, uint32_t B>
    void setEdge(uint32_t color);
    uint32_t getBlendValue() const { return getBlendMode(); }
    void setBlendValue(uint32_t mode) { setBlendMode(mode); }
    KxPropertyValue::Float2 getSizeValue() const { return mSize; }
    void setSizeValue(KxPropertyValue::Float2 size) { setSize(size.x, size.y); }
    uint32_t getColorValue() const { return mColor[0]; }
    void setColorValue(uint32_t color) { setColors(color); }
    uint8_t getAlphaValue() const { return uint8_t(mColor[0] >> 24); }
    void setAlphaValue(uint8_t alpha) { setAlphas(alpha); }
    void setRGBValue(uint32_t color) { setRGB(color); }
};

// A textured rectangle from one of the layout's texture entries, drawn
// plainly or tiled over its size (tiling 1 by texel size, 2 by texel size
// against the object's world scale) with one indexed strip.
class cGUIObjTexture : public cGUIObjPolygon {
    KX_DTI_DECLARE(cGUIObjTexture)

public:
    static constexpr uint32_t SAMPLER_MASK = 0xF;
    static constexpr uint32_t TILING_SHIFT = 4;

    cGUIObjTexture();
    ~cGUIObjTexture() override;

    void registerProperties(KxPropertyList* list) override;
    void draw(nGUI::Draw* context) override;
    void refreshDrawState() override;
    void setSize(float width, float height) override;

    uint32_t getTextureId() const { return mTextureId; }
    // Looks the entry up in the layout; an entry without texture counts as
    // none, and without a layout the id becomes -1.
    void setTextureId(uint32_t id);
    const rGUI::ResourceEntry* getTextureEntry() const { return mpTextureEntry; }
    uint32_t getSamplerState() const { return mSampler & SAMPLER_MASK; }
    void setSamplerState(uint32_t state);
    uint32_t getTiling() const { return (mSampler >> TILING_SHIFT) & 3; }
    // Values above 2 are ignored.
    void setTiling(uint32_t mode);
    const KxVector4& getTextureRect() const { return mTextureRect; }
    void setTextureRect(const KxVector4& rect);
    const sGUI::Range& getIndexSlot() const { return mIndexSlot; }

    // The tiles of a tiled draw: columns x rows, each of the tile size;
    // false when the counts cannot be held (then nothing but the mask
    // step draws).
    struct Tiling {
        uint32_t columns = 0;
        uint32_t rows = 0;
        float tileWidth = 0.0f;
        float tileHeight = 0.0f;
    };
    bool calcTiling(Tiling* out) const;

protected:
    void drawPlain(nGUI::Draw* context);
    void drawTiled(nGUI::Draw* context);
    void releaseSlots();

    uint32_t mTextureId = 0xFFFFFFFF;
    const rGUI::ResourceEntry* mpTextureEntry = nullptr;
    uint32_t mSampler = 0;
    KxVector4 mTextureRect{0.0f, 0.0f, 32.0f, 32.0f};
    sGUI::Range mIndexSlot;

private:
    uint32_t getTextureValue() const { return mTextureId; }
    void setTextureValue(uint32_t id) { setTextureId(id); }
    uint32_t getSamplerValue() const { return getSamplerState(); }
    void setSamplerValue(uint32_t state) { setSamplerState(state); }
    uint32_t getTilingValue() const { return getTiling(); }
    void setTilingValue(uint32_t mode) { setTiling(mode); }
    KxVector4 getTextureRectValue() const { return mTextureRect; }
    void setTextureRectValue(KxVector4 rect) { setTextureRect(rect); }
};
