#include "engine/gui/gui_inst_scissor_mask.h"

#include <algorithm>
#include <cmath>

#include "engine/core/property/property_list.h"
#include "engine/gui/gui_anim_key.h"

KX_DTI_DEFINE(cGUIInstScissorMask, cGUIInstNull, 0, 0)

void cGUIInstScissorMask::registerProperties(KxPropertyList* list)
{
    cGUIInstNull::registerProperties(list);
    using P = KxProperty;
    using C = cGUIInstScissorMask;
    list->addProperty(P::accessor<P::TYPE_BOOL, &C::getEnable, &C::setEnable>(this, "Enable"));
    list->addProperty(P::accessor<P::TYPE_SIZE, &C::getSizeValue, &C::setSizeValue>(this, "Size"));
}

void cGUIInstScissorMask::setSize(int32_t width, int32_t height)
{
    if (width == mWidth && height == mHeight)
        return;
    mWidth = width;
    mHeight = height;
    mMaskFlags |= MASK_SIZE_CHANGED;
}

void cGUIInstScissorMask::computeRect()
{
    const float corners[4][2] = {
        {0.0f, 0.0f}, {float(mWidth), 0.0f}, {0.0f, float(mHeight)}, {float(mWidth), float(mHeight)}};
    float minX = 0, minY = 0, maxX = 0, maxY = 0;
    for (int i = 0; i < 4; ++i) {
        const float x = corners[i][0] * mWorld.m[0][0] + corners[i][1] * mWorld.m[1][0] + mWorld.m[3][0];
        const float y = corners[i][0] * mWorld.m[0][1] + corners[i][1] * mWorld.m[1][1] + mWorld.m[3][1];
        minX = i ? std::min(minX, x) : x;
        minY = i ? std::min(minY, y) : y;
        maxX = i ? std::max(maxX, x) : x;
        maxY = i ? std::max(maxY, y) : y;
    }
    mRect = {nGUI::toInt(std::floor(minX)), nGUI::toInt(std::floor(minY)), nGUI::toInt(std::ceil(maxX)),
             nGUI::toInt(std::ceil(maxY))};
    mMaskFlags &= ~MASK_SIZE_CHANGED;
}

void cGUIInstScissorMask::calcMatrix(const KxMatrix44& parent)
{
    const bool changed = (mFlags & FLAG_TRANSFORM_CHANGED) != 0;
    cGUIInstNull::calcMatrix(parent);
    if (changed || (mMaskFlags & MASK_SIZE_CHANGED))
        computeRect();
}

void cGUIInstScissorMask::drawBegin(nGUI::Draw* context)
{
    if (context && getEnable())
        mSaved = context->beginScissorMask({mRect.left, mRect.top, mRect.right, mRect.bottom});
}

void cGUIInstScissorMask::drawEnd(nGUI::Draw* context)
{
    if (context && getEnable())
        context->endScissorMask(mSaved);
}

bool cGUIInstScissorMask::hitTest(float x, float y, float margin)
{
    if (mFlags & FLAG_3D)
        return false;
    computeRect();
    int64_t growX = 0, growY = 0;
    if (margin != 1.0f) {
        growX = nGUI::toInt((float(mWidth) * margin - float(mWidth)) * 0.5f);
        growY = nGUI::toInt((float(mHeight) * margin - float(mHeight)) * 0.5f);
    }
    const int64_t px = nGUI::toInt(x);
    const int64_t py = nGUI::toInt(y);
    return px >= int64_t(mRect.left) - growX && px <= int64_t(mRect.right) + growX &&
           py >= int64_t(mRect.top) - growY && py <= int64_t(mRect.bottom) + growY;
}
