#include "engine/render/primitive_system.h"

#include "engine/render/render_system.h"

KX_DTI_DEFINE(sPrimitive, cSystem, 0, 0)

sPrimitive* sPrimitive::mpInstance = nullptr;

sPrimitive::sPrimitive()
{
    mpInstance = this;
}

sPrimitive::~sPrimitive()
{
    if (mpInstance == this)
        mpInstance = nullptr;
}

void sPrimitive::beginUnitDraw(cDraw*, cDraw* const*, uint32_t, uint32_t) {}

void sPrimitive::draw(cDraw*, cDraw* const*, uint32_t) {}

void* sPrimitive::allocChunk(uint32_t bytes)
{
    return sRender::mpInstance ? sRender::mpInstance->allocVertexMemory(bytes) : nullptr;
}
