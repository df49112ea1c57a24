#pragma once
#include <cstdint>

#include "engine/math/matrix44.h"
#include "engine/render/draw.h"

// Shader-state slot writes shared by the model draws. Slots are named by
// object codes; the low 12 bits index the list's table.
namespace nModelDraw {

constexpr uint32_t kIndexMask = 0xFFF;

// The slot back to its own default.
inline void toDefault(cDraw* draw, uint32_t slot)
{
    draw->setRuleSlot(slot & kIndexMask, slot & kIndexMask);
}

// The slot to the default of the object of a code.
inline void toObject(cDraw* draw, uint32_t slot, uint32_t object)
{
    draw->setRuleSlot(slot & kIndexMask, object & kIndexMask);
}

// A new block for the slot of code, bound; null when memory ran out.
inline float* bindNewBlock(cDraw* draw, uint32_t code, uint32_t floats)
{
    const uint32_t slot = code & kIndexMask;
    float* block = draw->newConstantBlock(slot, floats);
    if (block)
        draw->setParam(slot, reinterpret_cast<uintptr_t>(block), draw->getParam(slot).mId);
    return block;
}

// Columns 0-2 of m, four floats each.
inline void writeColumns(const KxMatrix44& m, float* out)
{
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 4; ++r)
            out[c * 4 + r] = m.m[r][c];
}

// The negated view-space z of a point: its distance in front of the camera.
inline float viewDepth(const KxMatrix44* view, const KxVector3& p)
{
    return -(p.x * view->m[0][2] + p.y * view->m[1][2] + p.z * view->m[2][2] + view->m[3][2]);
}

} // namespace nModelDraw
