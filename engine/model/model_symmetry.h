#pragma once

#include "engine/model/base_model.h"

// A model drawn with a vertex-source shader of its own on every part.
class uModelSymmetry : public uBaseModel {
    KX_DTI_DECLARE(uModelSymmetry)

public:
    // The base pass draw, leaving bound the targets its materials bind.
    void drawPass(cDraw* draw, rModel* model, nDraw::Material* const* materials, const KxVector4& sortPos,
                  int32_t visibility, int32_t extra) override;
    void setupPrimitive(cDraw* draw, const rModel& model, uint32_t index) const override;
};
