#include "engine/render/model_2d.h"

#include <cstring>

#include "engine/render/draw.h"

namespace {

uint32_t floatBits(float f)
{
    uint32_t word;
    std::memcpy(&word, &f, sizeof(word));
    return word;
}

} // namespace

void beginModel2D(cDraw* list, cPrim* prim, const rModel* model, uint32_t param, const Model2DView& view, int32_t sort)
{
    prim->beginModelCamera(list, model, KxVector4(), param, view.mCamera, uint32_t(sort));
}

bool drawModel2D(cDraw* list, cPrim* prim, const nDraw::DrawRect& rect, const Model2DView& view,
                 const Model2DRequest& request)
{
    const uint32_t c = request.mColour;
    const KxColor colour{uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c), uint8_t(c >> 24)};
    cPrim::ModelExtraParams extra;
    extra.mCount = 2;
    extra.mWords[0][0] = request.mParam;
    extra.mWords[0][1] = request.mFlag ? 1u : 0u;
    extra.mWords[1][0] = floatBits(request.mOffset[0]);
    extra.mWords[1][1] = floatBits(request.mOffset[1]);
    return prim->drawModelPartWithCamera(list, rect, request.mGroup, view.mTransform, colour, request.mBlend,
                                         request.mMaterial, request.mExtraValue, 1.0f, &extra);
}

void endModel2D(cDraw* list, cPrim* prim)
{
    prim->endModelCamera(list);
}
