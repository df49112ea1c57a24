#include "engine/model/model_symmetry.h"

#include "engine/model/draw_slots.h"

KX_DTI_DEFINE(uModelSymmetry, uBaseModel, 0, 0)

namespace {

constexpr uint32_t kSlotVertexSource = 0x612;
constexpr uint32_t kSymmetrySource = 0x261FC617;

} // namespace

void uModelSymmetry::drawPass(cDraw* draw, rModel* model, nDraw::Material* const* materials, const KxVector4& sortPos,
                              int32_t visibility, int32_t)
{
    recordPrimitives(draw, model, materials, sortPos, visibility);
}

void uModelSymmetry::setupPrimitive(cDraw* draw, const rModel&, uint32_t) const
{
    nModelDraw::toObject(draw, kSlotVertexSource, kSymmetrySource);
}
