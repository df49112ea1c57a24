#include "engine/render/filter.h"

#include "engine/render/draw.h"

KX_DTI_DEFINE_ABSTRACT(uFilter, cUnit, 0, KxDTI::FLAG_ABSTRACT)

bool uFilter::drawFilterRect(cDraw* list, const nDraw::DrawRect& rect)
{
    list->setViewport(rect);
    static constexpr Vertex kCorners[4] = {{-1.0f, 1.0f, 0xFFFFFFFF, 0},
                                           {1.0f, 1.0f, 0xFFFFFFFF, 0},
                                           {-1.0f, -1.0f, 0xFFFFFFFF, 0},
                                           {1.0f, -1.0f, 0xFFFFFFFF, 0}};
    return list->drawStrip(kCorners, 4, sizeof(Vertex));
}
