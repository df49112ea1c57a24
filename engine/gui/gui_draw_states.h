#pragma once
#include <cstdint>
#include <memory>

#include "engine/core/object/object.h"

namespace nDraw {
class BlendState;
class DepthStencilState;
class RasterizerState;
} // namespace nDraw

namespace nGUI {

// Type records of the GUI's state enumerations; they hold nothing.
class BlendState : public KxObject {
    KX_DTI_DECLARE(BlendState)
};

class SamplerState : public KxObject {
    KX_DTI_DECLARE(SamplerState)
};

// The GUI's language codes by index ("jpn", "eng", ...).
class Language : public KxObject {
    KX_DTI_DECLARE(Language)

public:
    // Null past the last language.
    static const char* getCode(uint32_t index);
};

// The render-state objects the GUI draws with, made once and shared by
// every draw context:
// blend modes 0 replace, 1 straight alpha over, 2 additive by alpha,
// 3 subtractive by alpha, 4 multiply, 5 premultiplied over, 6 screen,
// 7 add, 8 minimum, 9 maximum, 10 invert the target, 11 alpha over keeping
// the target's alpha, 12 additive keeping the target's alpha, 13 alpha
// only, 14 multiply the target's alpha, 15 by the blend factor, 16 over by
// the target's alpha, 17 under by the target's alpha, 18 reverse subtract,
// 19 no colour written, 20 double multiply;
// depth states 1 off, 2 test, 3 test and write, 4 test and sort (no
// write), each with stencil functions 0-4 (off, write, inside, outside,
// unit reference);
// rasterizers: cull none and back, each with the scissor test off or on.
class DrawStates {
public:
    static const DrawStates& get();

    nDraw::BlendState* blend(uint32_t mode) const;
    // Depth states 1-4, stencil functions 0-4.
    nDraw::DepthStencilState* depthStencil(uint32_t depth, uint32_t stencil) const;
    nDraw::RasterizerState* rasterizer(uint32_t cull, bool scissor) const;

    ~DrawStates();

private:
    DrawStates();

    std::unique_ptr<nDraw::BlendState> mBlend[21];
    std::unique_ptr<nDraw::DepthStencilState> mDepthStencil[4][5];
    std::unique_ptr<nDraw::RasterizerState> mRasterizer[2][2];
};

} // namespace nGUI
