#pragma once
#include <cstdint>

class cDraw;

namespace nGUI {

// The draw context a GUI unit makes for each draw of its layout, over the
// frame's draw list. This form carries the list, the flag word and the
// view; the render state, masks and colour transforms come with drawing.
class Draw {
public:
    enum Flag : uint32_t {
        FLAG_3D = 1u << 0,
        FLAG_DRAWING_ALLOWED = 1u << 1,
        FLAG_UNIT_STENCIL = 1u << 2,
    };

    Draw(cDraw* drawList, bool is3D);

    cDraw* getDrawList() const { return mpDrawList; }
    uint32_t getFlags() const { return mFlags; }
    bool is3D() const { return (mFlags & FLAG_3D) != 0; }
    bool isDrawingAllowed() const { return (mFlags & FLAG_DRAWING_ALLOWED) != 0; }
    // The view the list draws into; 0 without a list.
    uint32_t getViewIndex() const;

private:
    cDraw* mpDrawList;
    uint32_t mFlags;
};

} // namespace nGUI
