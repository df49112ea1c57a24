#pragma once
#include "engine/framework/unit.h"
#include "engine/render/draw_state.h"

// The base of the post-process filters. So far the rectangle draw other
// units use; the filters themselves come with the post-process issue.
class uFilter : public cUnit {
    KX_DTI_DECLARE(uFilter)

public:
    // One screen-space vertex of the rectangle: clip x, y, colour.
    struct Vertex {
        float x, y;
        uint32_t colour;
        uint32_t unused;
    };

    // Sets the viewport to rect and draws it as one strip of four vertices
    // covering the viewport, with the list's technique; false when the list
    // dropped it.
    static bool drawFilterRect(cDraw* list, const nDraw::DrawRect& rect);
};
