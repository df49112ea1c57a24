#include "engine/framework/tool_base.h"

KX_DTI_DEFINE(sToolBase, cSystem, 0, 0)

sToolBase* sToolBase::mpInstance = nullptr;

sToolBase::sToolBase(uint32_t size) : mSize(size)
{
    mpInstance = this;
}

sToolBase::~sToolBase()
{
    if (mpInstance == this)
        mpInstance = nullptr;
}

void sToolBase::draw(cDraw*) {}
