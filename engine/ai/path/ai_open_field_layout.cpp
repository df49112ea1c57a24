#include "engine/ai/path/ai_open_field_layout.h"

#include <algorithm>

#include "engine/ai/system/ai_object.h"

KX_DTI_DEFINE(rAIOpenFieldLayout, cResource, 0, 0)

rAIOpenFieldLayout::~rAIOpenFieldLayout()
{
    nAI::freeArray(DTI(), mpBoundaryNode);
}

bool rAIOpenFieldLayout::setNumberOfBlock(uint32_t n)
{
    nAI::freeArray(DTI(), mpBoundaryNode);
    mpBoundaryNode = nullptr;
    mNumberOfBlock = 0;
    if (n == 0)
        return true;
    mpBoundaryNode = static_cast<uint16_t*>(nAI::allocArray(DTI(), std::size_t(n) * sizeof(uint16_t)));
    if (!mpBoundaryNode)
        return false;
    std::fill_n(mpBoundaryNode, n, uint16_t(0));
    mNumberOfBlock = n;
    return true;
}
