#include "engine/gui/gui_obj_scissor_mask.h"

#include <algorithm>

#include "engine/core/property/property_list.h"
#include "engine/gui/gui_anim_key.h"

KX_DTI_DEFINE(cGUIObjScissorMask, cGUIObj2D, 0, 0)

cGUIObjScissorMask::cGUIObjScissorMask()
{
    mFlags |= FLAG_DRAWABLE;
}

void cGUIObjScissorMask::registerProperties(KxPropertyList* list)
{
    cGUIObj2D::registerProperties(list);
    using P = KxProperty;
    using C = cGUIObjScissorMask;
    list->addProperty(P::accessor<P::TYPE_BOOL, &C::getEnable, &C::setEnable>(this, "Enable"));
    list->addProperty(P::accessor<P::TYPE_SIZE, &C::getSizeValue, &C::setSizeValue>(this, "Size"));
}

void cGUIObjScissorMask::setSize(int32_t width, int32_t height)
{
    if (width == mWidth && height == mHeight)
        return;
    mWidth = width;
    mHeight = height;
    mMaskFlags |= MASK_OUT_OF_DATE;
}

void cGUIObjScissorMask::setMatrix(const KxMatrix44& parent)
{
    cGUIObj2D::setMatrix(parent);
    mMaskFlags |= MASK_OUT_OF_DATE;
}

const KxRect& cGUIObjScissorMask::getMaskRect()
{
    if (!(mMaskFlags & MASK_OUT_OF_DATE))
        return mRect;
    const ControlRect r = getControlRect(float(mWidth), float(mHeight));
    const float xs[4] = {r.left, r.right, r.left, r.right};
    const float ys[4] = {r.top, r.top, r.bottom, r.bottom};
    for (int i = 0; i < 4; ++i) {
        const KxVector3 p = mWorld.transformPoint(KxVector3(xs[i], ys[i], 0.0f));
        const int32_t x = nGUI::toInt(p.x), y = nGUI::toInt(p.y);
        mRect = i ? KxRect{std::min(mRect.left, x), std::min(mRect.top, y), std::max(mRect.right, x),
                           std::max(mRect.bottom, y)}
                  : KxRect{x, y, x, y};
    }
    mMaskFlags &= ~MASK_OUT_OF_DATE;
    return mRect;
}

void cGUIObjScissorMask::drawBegin(nGUI::Draw* context)
{
    if (context && getEnable())
        mSaved = context->beginScissorMask(getMaskRect());
}

void cGUIObjScissorMask::drawEnd(nGUI::Draw* context)
{
    if (context && getEnable())
        context->endScissorMask(mSaved);
}

bool cGUIObjScissorMask::hitTestMargin(float x, float y, float margin)
{
    if (mFlags & FLAG_3D)
        return false;
    const KxRect& r = getMaskRect();
    int64_t growX = 0, growY = 0;
    if (margin != 1.0f) {
        growX = nGUI::toInt((float(mWidth) * margin - float(mWidth)) * 0.5f);
        growY = nGUI::toInt((float(mHeight) * margin - float(mHeight)) * 0.5f);
    }
    const int64_t px = nGUI::toInt(x), py = nGUI::toInt(y);
    return px >= r.left - growX && px <= r.right + growX && py >= r.top - growY && py <= r.bottom + growY;
}
