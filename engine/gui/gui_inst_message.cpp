#include "engine/gui/gui_inst_message.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/base/color.h"
#include "engine/core/property/property_list.h"
#include "engine/gui/gui_draw.h"
#include "engine/gui/gui_font.h"
#include "engine/gui/gui_font_filter.h"
#include "engine/gui/gui_layout.h"
#include "engine/gui/gui_message.h"
#include "engine/gui/gui_unit.h"
#include "engine/render/draw.h"

KX_DTI_DEFINE(cGUIInstMessage, cGUIInstNull, 0, 0)

namespace {

// Below this a ray runs along the plane (the f32 machine epsilon).
constexpr float kParallel = 1.0f / 8388608.0f;

} // namespace

void cGUIInstMessage::registerProperties(KxPropertyList* list)
{
    cGUIInstNull::registerProperties(list);
    using P = KxProperty;
    using C = cGUIInstMessage;
    // Layouts do not scale text instances.
    for (const char* name : {"SclX", "SclY", "SclZ", "ScaleLock"})
        if (KxProperty* p = list->find(name))
            p->mAttr |= KX_PROP_READONLY;
    list->insertProperty(
        P::accessor<P::TYPE_U32, &C::getResolutionAdjustValue, &C::setResolutionAdjustValue>(this, "ResolutionAdjust"),
        list->find("Alignment"));
    list->addProperty(P::accessor<P::TYPE_U32, &C::getBillboardValue, &C::setBillboardValue>(this, "Billboard"));
    registerMessageProperties(list);
}

void cGUIInstMessage::setBillboardValue(uint32_t mode)
{
    const uint32_t before = mLayoutWord;
    setLayoutField(BILLBOARD_SHIFT, 0xF, mode, false);
    if (mLayoutWord != before)
        mFlags |= FLAG_TRANSFORM_CHANGED;
}

// ---- Geometry ----

bool cGUIInstMessage::getBillboardTransform(const KxMatrix44* view, KxMatrix44* out) const
{
    const uint32_t mode = getLayoutField(BILLBOARD_SHIFT, 0xF);
    if (mode == 0) {
        *out = mWorld * (mpOwner ? mpOwner->getUnitWorldMatrix() : KxMatrix44());
        return true;
    }
    return getBillboardMatrix(mode, view, out);
}

bool cGUIInstMessage::corners(KxVector3 out[4], float scale, const KxMatrix44& matrix) const
{
    if (mSizeWidth == 0.0f && mSizeHeight == 0.0f)
        return false;
    const float growX = scale != 1.0f ? (scale - 1.0f) * 0.5f * mSizeWidth : 0.0f;
    const float growY = scale != 1.0f ? (scale - 1.0f) * 0.5f * mSizeHeight : 0.0f;
    const float left = -growX, right = mSizeWidth + growX;
    const float top = -growY, bottom = mSizeHeight + growY;
    out[0] = matrix.transformPoint(KxVector3(left, top, 0.0f));
    out[1] = matrix.transformPoint(KxVector3(right, top, 0.0f));
    out[2] = matrix.transformPoint(KxVector3(right, bottom, 0.0f));
    out[3] = matrix.transformPoint(KxVector3(left, bottom, 0.0f));
    return true;
}

bool cGUIInstMessage::hitTest(float x, float y, float scale)
{
    KxVector3 corner[4];
    if ((mFlags & FLAG_3D) || !corners(corner, scale, mWorld))
        return false;
    const KxVector3 point(x, y, 0.0f);
    for (int i = 0; i < 4; ++i) {
        KxVector3 edge = corner[(i + 1) & 3] - corner[i];
        edge.z = 0.0f;
        if (edge.x == 0.0f && edge.y == 0.0f)
            return false;
        KxVector3 offset = point - corner[i];
        offset.z = 0.0f;
        if (offset.dot(edge) < 0.0f)
            return false;
    }
    return true;
}

bool cGUIInstMessage::hitTestRay(const KxRay& ray, float scale, const KxMatrix44* view) const
{
    KxMatrix44 matrix;
    if (!(mFlags & FLAG_3D) || (mSizeWidth == 0.0f && mSizeHeight == 0.0f) || !getBillboardTransform(view, &matrix))
        return false;
    const KxVector3 origin(matrix.m[3][0], matrix.m[3][1], matrix.m[3][2]);
    const KxVector3 normal(matrix.m[2][0], matrix.m[2][1], matrix.m[2][2]);
    const float along = ray.dir.dot(normal);
    if (std::fabs(along) < kParallel)
        return false;
    const float t = (origin - ray.from).dot(normal) / along;
    if (t < 0.0f)
        return false;
    const KxVector3 local = matrix.getInverse().transformPoint(ray.from + ray.dir * t);
    const float growX = scale != 1.0f ? (scale - 1.0f) * 0.5f * mSizeWidth : 0.0f;
    const float growY = scale != 1.0f ? (scale - 1.0f) * 0.5f * mSizeHeight : 0.0f;
    return local.x >= -growX && local.x <= mSizeWidth + growX && local.y >= -growY && local.y <= mSizeHeight + growY;
}

KxAABB cGUIInstMessage::getBounds() const
{
    KxMatrix44 matrix = mWorld;
    if ((mFlags & FLAG_3D) && !getBillboardTransform(nullptr, &matrix))
        matrix = mWorld;
    const KxVector3 corner[4] = {
        matrix.transformPoint(KxVector3(0.0f, 0.0f, 0.0f)),
        matrix.transformPoint(KxVector3(mSizeWidth, 0.0f, 0.0f)),
        matrix.transformPoint(KxVector3(mSizeWidth, mSizeHeight, 0.0f)),
        matrix.transformPoint(KxVector3(0.0f, mSizeHeight, 0.0f)),
    };
    KxAABB box{corner[0], corner[0]};
    for (const KxVector3& c : corner) {
        box.minpos = KxVector3(std::min(box.minpos.x, c.x), std::min(box.minpos.y, c.y), std::min(box.minpos.z, c.z));
        box.maxpos = KxVector3(std::max(box.maxpos.x, c.x), std::max(box.maxpos.y, c.y), std::max(box.maxpos.z, c.z));
    }
    return box;
}

// ---- Drawing ----

bool cGUIInstMessage::setDrawTransform(nGUI::Draw& context)
{
    if (!(mFlags & FLAG_3D)) {
        context.setWorldMatrix(mWorld);
        return false;
    }
    const cDraw* list = context.getDrawList();
    KxMatrix44 matrix;
    if (getBillboardTransform(list ? list->getViewMatrix() : nullptr, &matrix))
        context.setWorldMatrix3D(matrix);
    return true;
}
