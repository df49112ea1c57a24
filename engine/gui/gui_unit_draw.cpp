#include <algorithm>
#include <cmath>

#include "engine/framework/camera_system.h"
#include "engine/gui/gui_draw.h"
#include "engine/gui/gui_inst_root.h"
#include "engine/gui/gui_system.h"
#include "engine/gui/gui_unit.h"
#include "engine/render/draw.h"

namespace {

// The GUI output's scale; 1 without a GUI system.
nGUI::ScreenScale outputScale()
{
    const sGUI* gui = sGUI::mpInstance;
    return gui ? nGUI::ScreenScale{gui->getOutputScaleX(), gui->getOutputScaleY()} : nGUI::ScreenScale{};
}

KxRect toRect(const cDraw::Rect& r)
{
    return {r.left, r.top, r.right, r.bottom};
}

} // namespace

void uGUI::draw(cDraw* list)
{
    if (!list)
        return;
    prepareDraw(toRect(list->getViewport()));
    const bool is3D = (mStateFlags & STATE_3D) != 0;
    nGUI::Draw context(list, is3D);
    if (mStateFlags & STATE_DRAW_STENCIL)
        context.setStencilRef(mStencilRef);
    if (is3D)
        draw3D(context);
    else
        draw2D(context);
}

void uGUI::prepareDraw(const KxRect& viewport)
{
    if (!mpRoot)
        return;
    if (mStateFlags & STATE_3D) {
        if (mStateFlags & STATE_3D_MATRICES) {
            updateLocalMatrix();
            updateWorldMatrix();
        }
        mpRoot->calcTreeMatrices(KxMatrix44::IDENTITY);
        return;
    }
    KxRect rect;
    if (mpResource && (mStateFlags & STATE_VIRTUAL_SCREEN)) {
        rect = {0, 0, int32_t(mpResource->getScreenWidth()), int32_t(mpResource->getScreenHeight())};
    } else {
        const sGUI* gui = sGUI::mpInstance;
        const int32_t x0 = gui ? gui->getOutputOriginX() : 0, y0 = gui ? gui->getOutputOriginY() : 0;
        rect = {x0, y0, x0 + (viewport.right - viewport.left), y0 + (viewport.bottom - viewport.top)};
    }
    if (rect != mLastScreenRect) {
        calcAnchors(rect);
        const float width = float(rect.right - rect.left), height = float(rect.bottom - rect.top);
        if (mpResource)
            calcScales(float(mpResource->getScreenWidth()), float(mpResource->getScreenHeight()), width, height);
        else
            calcScales(width, height, width, height);
        markTransformChanged(mpRoot);
        mLastScreenRect = rect;
    }
    mpRoot->calcTreeMatrices(KxMatrix44::IDENTITY);
}

void uGUI::calcAnchors(const KxRect& rect)
{
    const float l = float(rect.left), t = float(rect.top), r = float(rect.right), b = float(rect.bottom);
    const float cx = l + (r - l) * 0.5f, cy = t + (b - t) * 0.5f;
    const nGUI::ScreenScale points[kAnchorNum] = {{0, 0},   {l, t},  {cx, t}, {r, t},  {l, cy},
                                                  {cx, cy}, {r, cy}, {l, b},  {cx, b}, {r, b}};
    std::copy(std::begin(points), std::end(points), mAnchor);
}

void uGUI::calcScales(float baseWidth, float baseHeight, float screenWidth, float screenHeight)
{
    // A base without size scales nothing.
    const float sx = baseWidth > 0.0f ? screenWidth / baseWidth : 1.0f;
    const float sy = baseHeight > 0.0f ? screenHeight / baseHeight : 1.0f;
    const float mn = sy < sx ? sy : sx;
    const float mx = sy > sx ? sy : sx;
    const nGUI::ScreenScale gui = outputScale();
    mScreenScale[0] = gui;
    mScreenScale[1] = gui;
    mScreenScale[2] = {sx, sy};
    mScreenScale[3] = {std::max(sx, 1.0f), std::max(sy, 1.0f)};
    mScreenScale[4] = {std::min(sx, 1.0f), std::min(sy, 1.0f)};
    mScreenScale[5] = {mn, mn};
    mScreenScale[6] = {std::max(mn, 1.0f), std::max(mn, 1.0f)};
    mScreenScale[7] = {std::min(mn, 1.0f), std::min(mn, 1.0f)};
    mScreenScale[8] = {mx, mx};
    mScreenScale[9] = {std::max(mx, 1.0f), std::max(mx, 1.0f)};
    mScreenScale[10] = {std::min(mx, 1.0f), std::min(mx, 1.0f)};
}

void uGUI::markTransformChanged(cGUIInstance* instance)
{
    if (!instance)
        return;
    instance->setFlags(cGUIInstance::FLAG_TRANSFORM_CHANGED);
    for (cGUIInstance* child = instance->getFirstChild(); child; child = child->getNextSibling())
        markTransformChanged(child);
}

void uGUI::draw2D(nGUI::Draw& context)
{
    cDraw* list = context.getDrawList();
    const cDraw::Rect& viewport = list->getViewport();
    const float screenWidth = float(viewport.right - viewport.left);
    const float screenHeight = float(viewport.bottom - viewport.top);
    const nGUI::ScreenScale gui = outputScale();
    float scaleX = mScale.x * gui.x, scaleY = mScale.y * gui.y;
    const float offsetX = mPos.x, offsetY = mPos.y;
    const float baseWidth = mpResource ? float(mpResource->getScreenWidth()) : screenWidth;
    const float baseHeight = mpResource ? float(mpResource->getScreenHeight()) : screenHeight;
    const uint32_t baseZ = mpResource ? (mpResource->getSettings() >> 1) & 3 : 2;
    if ((mStateFlags & STATE_VIRTUAL_SCREEN) && baseWidth > 0.0f && baseHeight > 0.0f) {
        scaleX *= screenWidth / baseWidth;
        scaleY *= screenHeight / baseHeight;
    }
    if (screenWidth > 0.0f && screenHeight > 0.0f)
        context.setTransform2D(KxVector4(2.0f / screenWidth * scaleX, -2.0f / screenHeight * scaleY,
                                         2.0f / screenWidth * offsetX - 1.0f, -2.0f / screenHeight * offsetY + 1.0f));
    context.setScreenTransform(KxVector4(offsetX, offsetY, 0.0f, 0.0f), KxVector4(scaleX, scaleY, 1.0f, 1.0f));

    float baseDepth = 0.0f;
    const bool hasCamera = list->getParamNum() > cDraw::SLOT_VIEW_PROJECTION;
    if (hasCamera && baseZ == 1)
        baseDepth = list->getFarClip();
    else if (hasCamera && baseZ == 2)
        baseDepth = list->getNearClip() + (list->getView() >= 8 ? 0.25f : 0.0f);
    context.setBaseDepth(baseDepth);

    if (!isPlaying() || !mpRoot)
        return;
    list->setPriority((mScreenLayer << 20) + mPriority);
    mpRoot->drawTree(&context);
}

void uGUI::draw3D(nGUI::Draw& context)
{
    if (!isPlaying() || !mpRoot)
        return;
    cDraw* list = context.getDrawList();
    if (mStateFlags & STATE_MANUAL_3D_PRIORITY) {
        list->setPriority(mPriority);
    } else {
        const KxMatrix44* projection =
            list->getParamNum() > cDraw::SLOT_VIEW_PROJECTION ? list->getProjectionMatrix() : &KxMatrix44::IDENTITY;
        const KxVector4 p = projection->transform(mWorldMatrix.getRow(3));
        const float z = -p.z;
        const int32_t depth = z >= float(0x7FFF) ? 0x7FFF : z > 0.0f ? int32_t(z) : 0;
        // Nearer units sort later.
        list->setPriority(uint32_t(0x7FFF - depth) << 12);
    }
    if (context.isWorldPending())
        context.setWorldMatrix3D(mWorldMatrix);
    mpRoot->drawTree(&context);
}

uGUI::PickRay uGUI::makePickRay(float x, float y, const KxRect& viewport, const KxMatrix44& projection,
                                const KxMatrix44& camera)
{
    const float width = float(viewport.right - viewport.left);
    const float height = float(viewport.bottom - viewport.top);
    const float px = float(int32_t(x)), py = float(int32_t(y));
    const float nx = width > 0.0f ? (px - float(viewport.left)) / width * 2.0f - 1.0f : 0.0f;
    const float ny = height > 0.0f ? 1.0f - (py - float(viewport.top)) / height * 2.0f : 0.0f;
    KxVector4 v = projection.getInverse().transform(KxVector4(nx, ny, 0.0f, 1.0f));
    if (v.w != 0.0f)
        v = v * (1.0f / v.w);
    KxVector3 direction(v.x, v.y, v.z);
    direction.normalize();
    const KxMatrix44 inverse = camera.getInverse();
    PickRay ray;
    ray.origin = KxVector3(inverse.m[3][0], inverse.m[3][1], inverse.m[3][2]);
    ray.direction = inverse.transformVector(direction);
    return ray;
}

uGUI::PickRay uGUI::getPickRay(float x, float y, uint32_t view)
{
    const sCamera* cameras = sCamera::mpInstance;
    if (!cameras)
        return makePickRay(x, y, {}, KxMatrix44::IDENTITY, KxMatrix44::IDENTITY);
    const sCamera::Viewport& viewport = cameras->getViewport(view);
    return makePickRay(x, y, viewport.mRegion, viewport.getProjection(), viewport.getView());
}

uGUI::PickRay uGUI::toLocal(const PickRay& ray, const KxMatrix44& world)
{
    const KxMatrix44 inverse = world.getInverse();
    PickRay local;
    local.origin = inverse.transformPoint(ray.origin);
    local.direction = inverse.transformVector(ray.direction);
    local.direction.normalize();
    return local;
}

uGUI::PickRay uGUI::getLocalPickRay(float x, float y, uint32_t view) const
{
    return toLocal(getPickRay(x, y, view), mWorldMatrix);
}
