#pragma once
#include <cstdint>
#include <vector>

#include "engine/gui/gui_obj_polygon.h"

// Many textured quads of one texture, whose vertices the layout file
// prepared in its vertex block; the object draws them with one strip from
// the layout's static buffer, tinted by its left-top colour. Its extra data
// names the quads: their count, the first vertex and one rectangle each.
class cGUIObjTextureSet : public cGUIObjTexture {
    KX_DTI_DECLARE(cGUIObjTextureSet)

public:
    cGUIObjTextureSet() = default;

    void registerProperties(KxPropertyList* list) override;
    KxAABB getBounds() const override;
    void draw(nGUI::Draw* context) override;
    bool hitTest(float x, float y) override;
    // Only the left-top colour: it tints the whole set.
    void setColors(uint32_t color) override;
    // Word 0 the quad count, word 1 the first vertex, then four f32 (left,
    // top, right, bottom) per quad. Data outside the block, or a strip
    // outside the layout's vertex block, leaves no quads.
    void setExtraData(const uint8_t* data, uint32_t bytes) override;

    uint32_t getQuadNum() const { return uint32_t(mRects.size()); }
    uint32_t getFirstVertex() const { return mFirstVertex; }
    const std::vector<ControlRect>& getRects() const { return mRects; }

private:
    std::vector<ControlRect> mRects;
    uint32_t mFirstVertex = 0;
};
