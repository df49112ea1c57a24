#include "engine/gui/gui_draw.h"

#include "engine/render/draw.h"

namespace nGUI {

Draw::Draw(cDraw* drawList, bool is3D) : mpDrawList(drawList), mFlags(FLAG_DRAWING_ALLOWED | (is3D ? FLAG_3D : 0u)) {}

uint32_t Draw::getViewIndex() const
{
    return mpDrawList ? mpDrawList->getView() : 0;
}

} // namespace nGUI
