#pragma once
#include <cstdint>

#include "engine/core/base/color.h"
#include "engine/math/matrix44.h"
#include "engine/render/prim.h"

class cDraw;
class rModel;
namespace nDraw {
struct DrawRect;
}

// View settings of a model drawn into a screen rectangle: the perspective
// camera it is seen through and the model's own transform.
struct Model2DView {
    cPrim::ModelCamera mCamera;
    KxMatrix44 mTransform = KxMatrix44::IDENTITY;
};

// What one model-in-rectangle request hands the model draw besides its
// rectangle and view.
struct Model2DRequest {
    // The model's group drawn.
    uint8_t mGroup = 0;
    // 0xAARRGGBB.
    uint32_t mColour = 0xFFFFFFFF;
    // Intensity, 256 is 1.0.
    uint32_t mBlend = 256;
    uint32_t mMaterial[2] = {};
    uint32_t mExtraValue = 0;
    uint32_t mParam = 0;
    float mOffset[2] = {};
    bool mFlag = false;
};

// Models drawn into screen rectangles through a recorder's model path with
// a camera of its own: one opening per batch of requests under one view's
// camera, one request per rectangle, one closing that gives the list its
// camera back. param is handed to the model's lighting as its light mask;
// the sort value orders requests of equal depth.
void beginModel2D(cDraw* list, cPrim* prim, const rModel* model, uint32_t param, const Model2DView& view, int32_t sort);
// True when the group was recorded. The request's parameter, flag and
// offset pair reach the model's colour constants as its word pairs.
bool drawModel2D(cDraw* list, cPrim* prim, const nDraw::DrawRect& rect, const Model2DView& view,
                 const Model2DRequest& request);
void endModel2D(cDraw* list, cPrim* prim);
// The model access primitive models use now (see cPrim::setModelAccess),
// for those that stand in for it a while.
const PrimModelAccess* getPrimModelAccess();
