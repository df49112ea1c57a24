#include "engine/effect/effect_unit.h"

#include <algorithm>

#include "engine/render/draw.h"

KX_DTI_DEFINE(uEffect, uCoord, 0, 0)

uEffect::uEffect()
{
    std::fill(mAlpha, mAlpha + kViewportNum, 1.0f);
}

uEffect::~uEffect() = default;

void* uEffect::getBuffer(const cDraw* list)
{
    return &mBuffers[list->getWorkerNo() % kListNum];
}

void uEffect::drawGenerators(cDraw* list, float alpha)
{
    for (Generator* generator : mGenerators)
        generator->draw(list, alpha, getBuffer(list));
}

void uEffect::draw(cDraw* list)
{
    if (!isHidden())
        drawGenerators(list, getAlpha(list->getView()));
}

void uEffect::postMove() {}
