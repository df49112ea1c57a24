#include "engine/gui/gui_draw_states.h"

#include "engine/gui/gui_system.h"
#include "engine/render/state_object.h"

KX_DTI_DEFINE(nGUI::BlendState, KxObject, 0, 0)
KX_DTI_DEFINE(nGUI::SamplerState, KxObject, 0, 0)
KX_DTI_DEFINE(nGUI::Language, KxObject, 0, 0)

namespace nGUI {

namespace {

// Blend factor indices of the state descriptions.
enum : uint8_t {
    ZERO = 0,
    ONE = 1,
    SRC_COLOR = 2,
    INV_SRC_COLOR = 3,
    SRC_ALPHA = 4,
    INV_SRC_ALPHA = 5,
    DEST_ALPHA = 6,
    INV_DEST_ALPHA = 7,
    DEST_COLOR = 8,
    INV_DEST_COLOR = 9,
    BLEND_FACTOR = 11,
    INV_BLEND_FACTOR = 12,
};
enum : uint8_t { ADD = 0, SUBTRACT = 1, REV_SUBTRACT = 2, MIN = 3, MAX = 4 };

struct BlendRow {
    bool on;
    uint8_t src, dest, op, srcAlpha, destAlpha, opAlpha, mask;
};

constexpr BlendRow kBlendRows[21] = {
    {false, ONE, ZERO, ADD, ONE, ZERO, ADD, 0xF},
    {true, SRC_ALPHA, INV_SRC_ALPHA, ADD, ONE, INV_SRC_ALPHA, ADD, 0xF},
    {true, SRC_ALPHA, ONE, ADD, ZERO, ONE, ADD, 0xF},
    {true, SRC_ALPHA, ONE, REV_SUBTRACT, ZERO, ONE, ADD, 0xF},
    {true, DEST_COLOR, ZERO, ADD, DEST_ALPHA, ZERO, ADD, 0xF},
    {true, ONE, INV_SRC_ALPHA, ADD, ONE, INV_SRC_ALPHA, ADD, 0xF},
    {true, INV_DEST_COLOR, ONE, ADD, ONE, INV_SRC_ALPHA, ADD, 0xF},
    {true, ONE, ONE, ADD, ONE, ONE, ADD, 0xF},
    {true, ONE, ONE, MIN, ONE, ONE, MIN, 0xF},
    {true, ONE, ONE, MAX, ONE, ONE, MAX, 0xF},
    {true, INV_DEST_COLOR, ZERO, ADD, ZERO, ONE, ADD, 0xF},
    {true, SRC_ALPHA, INV_SRC_ALPHA, ADD, ZERO, ONE, ADD, 0x7},
    {true, SRC_ALPHA, ONE, ADD, ZERO, ONE, ADD, 0x7},
    {false, ONE, ZERO, ADD, ONE, ZERO, ADD, 0x8},
    {true, ZERO, ONE, ADD, ZERO, SRC_ALPHA, ADD, 0x8},
    {true, BLEND_FACTOR, INV_BLEND_FACTOR, ADD, BLEND_FACTOR, INV_BLEND_FACTOR, ADD, 0xF},
    {true, DEST_ALPHA, INV_DEST_ALPHA, ADD, ONE, INV_SRC_ALPHA, ADD, 0xF},
    {true, INV_DEST_ALPHA, DEST_ALPHA, ADD, ONE, INV_SRC_ALPHA, ADD, 0xF},
    {true, ONE, ONE, REV_SUBTRACT, ONE, ONE, REV_SUBTRACT, 0xF},
    {false, ONE, ZERO, ADD, ONE, ZERO, ADD, 0x0},
    {true, DEST_COLOR, SRC_COLOR, ADD, DEST_ALPHA, SRC_ALPHA, ADD, 0xF},
};

void putWord(uint8_t* bytes, uint32_t offset, uint32_t value)
{
    for (uint32_t i = 0; i < 4; ++i)
        bytes[offset + i] = uint8_t(value >> (8 * i));
}

std::unique_ptr<nDraw::BlendState> makeBlend(const BlendRow& row)
{
    uint8_t desc[nDraw::BlendState::kDescSize] = {};
    putWord(desc, 0,
            uint32_t(row.on) << 1 | uint32_t(row.src) << 9 | uint32_t(row.dest) << 17 | uint32_t(row.op) << 25);
    desc[4] = row.srcAlpha;
    desc[5] = row.destAlpha;
    desc[6] = row.opAlpha;
    desc[8] = row.mask;
    return std::make_unique<nDraw::BlendState>(desc);
}

// Comparison and stencil-operation indices.
enum : uint32_t { LESS_EQUAL = 3, EQUAL = 2, NOT_EQUAL = 5, ALWAYS = 7 };
enum : uint32_t { KEEP = 0, REPLACE = 2 };

std::unique_ptr<nDraw::DepthStencilState> makeDepthStencil(uint32_t depth, uint32_t stencil)
{
    // Depth: bit 0 test, bit 1 write.
    const uint32_t depthBits = depth == 1 ? 0u : depth == 3 ? 3u : 1u;
    uint32_t func = ALWAYS, pass = KEEP;
    switch (stencil) {
        case 1:
            pass = REPLACE;
            break;
        case 2:
        case 4:
            func = EQUAL;
            break;
        case 3:
            func = NOT_EQUAL;
            break;
        default:
            break;
    }
    const uint32_t stencilOn = stencil != 0;
    uint8_t desc[nDraw::DepthStencilState::kDescSize] = {};
    putWord(desc, 0, depthBits | LESS_EQUAL << 2 | stencilOn << 6 | 0xFFu << 7 | 0xFFu << 15 | KEEP << 23 | KEEP << 27);
    putWord(desc, 4, pass | func << 4 | KEEP << 8 | KEEP << 12 | pass << 16 | func << 20);
    return std::make_unique<nDraw::DepthStencilState>(desc);
}

// Cull 0 none, 1 counter-clockwise (back faces).
std::unique_ptr<nDraw::RasterizerState> makeRasterizer(uint32_t cull, bool scissor)
{
    uint8_t desc[nDraw::RasterizerState::kDescSize] = {};
    putWord(desc, 0, 1u | (cull ? 2u : 0u) << 3 | 1u << 7 | uint32_t(scissor) << 8);
    return std::make_unique<nDraw::RasterizerState>(desc);
}

} // namespace

const char* Language::getCode(uint32_t index)
{
    return sGUI::getLanguageCode(index);
}

DrawStates::DrawStates()
{
    for (uint32_t i = 0; i < 21; ++i)
        mBlend[i] = makeBlend(kBlendRows[i]);
    for (uint32_t d = 0; d < 4; ++d)
        for (uint32_t s = 0; s < 5; ++s)
            mDepthStencil[d][s] = makeDepthStencil(d + 1, s);
    for (uint32_t c = 0; c < 2; ++c)
        for (uint32_t s = 0; s < 2; ++s)
            mRasterizer[c][s] = makeRasterizer(c, s != 0);
}

DrawStates::~DrawStates() = default;

const DrawStates& DrawStates::get()
{
    static const DrawStates states;
    return states;
}

nDraw::BlendState* DrawStates::blend(uint32_t mode) const
{
    return mBlend[mode < 21 ? mode : 0].get();
}

nDraw::DepthStencilState* DrawStates::depthStencil(uint32_t depth, uint32_t stencil) const
{
    const uint32_t d = depth >= 1 && depth <= 4 ? depth - 1 : 0;
    return mDepthStencil[d][stencil < 5 ? stencil : 0].get();
}

nDraw::RasterizerState* DrawStates::rasterizer(uint32_t cull, bool scissor) const
{
    return mRasterizer[cull ? 1 : 0][scissor ? 1 : 0].get();
}

} // namespace nGUI
