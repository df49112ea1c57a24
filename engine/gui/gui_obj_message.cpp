#include "engine/gui/gui_obj_message.h"

#include "engine/core/property/property_list.h"
#include "engine/gui/gui_draw.h"

KX_DTI_DEFINE(cGUIObjMessage, cGUIObj2D, 0, 0)

void cGUIObjMessage::registerProperties(KxPropertyList* list)
{
    cGUIObj2D::registerProperties(list);
    using P = KxProperty;
    using C = cGUIObjMessage;
    list->insertProperty(
        P::accessor<P::TYPE_U32, &C::getOwnResolutionAdjust, &C::setOwnResolutionAdjust>(this, "ResolutionAdjust"),
        list->find("ControlPoint"));
    registerMessageProperties(list);
}

uint32_t cGUIObjMessage::getResolutionAdjust() const
{
    const uint32_t own = getOwnResolutionAdjust();
    return own != 0 ? own : cGUIObj2D::getResolutionAdjust();
}

KxAABB cGUIObjMessage::getBounds() const
{
    return getRectBounds(getControlRect(mSizeWidth, mSizeHeight));
}

bool cGUIObjMessage::hitTest(float x, float y)
{
    return hitTestRect(x, y, getControlRect(mSizeWidth, mSizeHeight), 1.0f);
}

bool cGUIObjMessage::hitTestRay(const KxVector3& origin, const KxVector3& direction, float margin) const
{
    if (mSizeWidth == 0.0f && mSizeHeight == 0.0f)
        return false;
    return hitTestRectRay(origin, direction, getControlRect(mSizeWidth, mSizeHeight), margin);
}

void cGUIObjMessage::onHide()
{
    if (mFlags & FLAG_CLEAR_ON_HIDE)
        clear();
}

cGUIMessageAnalyzer::Owner::Offset cGUIObjMessage::getAnchorOffset()
{
    const ControlRect r = getControlRect(mSizeWidth, mSizeHeight);
    // 3D layouts draw the text with y negated, and their rectangle's top is
    // already up.
    return {r.left, (mFlags & FLAG_3D) ? -r.top : r.top};
}

void cGUIObjMessage::updateDrawable()
{
    const bool drawable = mpCommands != nullptr;
    if (drawable == ((mFlags & FLAG_DRAWABLE) != 0))
        return;
    setFlag(FLAG_DRAWABLE, drawable);
    markDrawListDirty();
}

void cGUIObjMessage::setMessage(const char* text, uint32_t length, int32_t page)
{
    MessageCore::setMessage(text, length, page);
    updateDrawable();
}

void cGUIObjMessage::setMessage(const char* text, int32_t speaker, int32_t listener, uint32_t length)
{
    MessageCore::setMessage(text, speaker, listener, length);
    updateDrawable();
}

void cGUIObjMessage::clear()
{
    MessageCore::clear();
    updateDrawable();
}

bool cGUIObjMessage::setDrawTransform(nGUI::Draw& context)
{
    context.setCullMode(1);
    if (mFlags & FLAG_3D) {
        context.setWorldMatrix3D(mWorld);
        return true;
    }
    context.setWorldMatrix(mWorld);
    return false;
}
