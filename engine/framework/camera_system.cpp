#include "engine/framework/camera_system.h"

#include <cmath>
#include <cstring>

#include "engine/core/object/crc32.h"
#include "engine/core/property/property.h"
#include "engine/core/property/property_list.h"
#include "engine/framework/camera.h"
#include "engine/framework/main_system.h"
#include "engine/framework/resource.h"
#include "engine/framework/unit_system.h"
#include "engine/framework/vibration.h"

KX_DTI_DEFINE(sCamera, cSystem, 0, 0)
KX_DTI_DEFINE(sCamera::Viewport, KxObject, 0, 0)

sCamera* sCamera::mpInstance = nullptr;

namespace {

const CameraDrawInterface* gCameraDraw = nullptr;

// Normals shorter than this are left as they are.
constexpr float kMinNormalLength = 1.0f / 8388608.0f;

KxVector4 planeThrough(const KxVector3& normal, const KxVector3& point)
{
    KxVector3 n = normal;
    const float length = n.length();
    if (length >= kMinNormalLength)
        n = n * (1.0f / length);
    return {n.x, n.y, n.z, -n.dot(point)};
}

float planeDistance(const KxVector4& plane, const KxVector3& p)
{
    return plane.x * p.x + plane.y * p.y + plane.z * p.z + plane.w;
}

// The region a mode takes of the source rectangle s.
KxRect regionOfMode(uint32_t mode, const KxRect& s, const KxRect& current)
{
    const int32_t mx = (s.left + s.right) / 2;
    const int32_t my = (s.top + s.bottom) / 2;
    switch (mode) {
        case sCamera::MODE_FULL:
            return s;
        case sCamera::MODE_TOP:
            return {s.left, s.top, s.right, my};
        case sCamera::MODE_BOTTOM:
            return {s.left, my, s.right, s.bottom};
        case sCamera::MODE_LEFT:
            return {s.left, s.top, mx, s.bottom};
        case sCamera::MODE_RIGHT:
            return {mx, s.top, s.right, s.bottom};
        case sCamera::MODE_TOP_LEFT:
            return {s.left, s.top, mx, my};
        case sCamera::MODE_BOTTOM_LEFT:
            return {s.left, my, mx, s.bottom};
        case sCamera::MODE_TOP_RIGHT:
            return {mx, s.top, s.right, my};
        case sCamera::MODE_BOTTOM_RIGHT:
            return {mx, my, s.right, s.bottom};
        default:
            // Free and virtual-screen regions are left as set.
            return current;
    }
}

float aspectOf(const KxRect& r)
{
    return float(r.right - r.left) / float(r.bottom - r.top);
}

} // namespace

// ---- Viewport ----

sCamera::Viewport::Viewport() = default;

sCamera::Viewport::~Viewport()
{
    setSceneTexture(nullptr);
}

void sCamera::Viewport::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    KxObject::registerProperties(list);
    list->addProperty(P::member<P::TYPE_U8>(this, "mNo", mNo, 3));
    list->addProperty(P::member<P::TYPE_BOOL>(this, "mVisible", mVisible));
    list->addProperty(P::member<P::TYPE_U8>(this, "mDisplay", mDisplay));
    list->addProperty(P::member<P::TYPE_U8>(this, "mPriority", mPriority));
    list->addProperty(P::member<P::TYPE_U8>(this, "mMode", mMode));
    list->addProperty(P::member<P::TYPE_RECT>(this, "mRegion", mRegion));
    KxProperty camera =
        P::accessor<P::TYPE_CLASSREF, &Viewport::getCameraObject, &Viewport::setCameraObject>(this, "mpCamera", 0x10);
    camera.mpClass = &uCamera::DTI();
    list->addProperty(camera);
    KxProperty texture =
        P::accessor<P::TYPE_CLASSREF, &Viewport::getSceneTextureObject, &Viewport::setSceneTextureObject>(
            this, "mpSceneTexture");
    texture.mpClass = &cResource::DTI();
    list->addProperty(texture);
    KxProperty test = P::accessor<P::TYPE_CLASSREF, &Viewport::getTestCameraObject, &Viewport::setTestCameraObject>(
        this, "mpTestCamera", 0x10);
    test.mpClass = &uCamera::DTI();
    list->addProperty(test);
}

KxObject* sCamera::Viewport::getCameraObject() const
{
    return mpCamera;
}

void sCamera::Viewport::setCameraObject(KxObject* object)
{
    KxObject* cast = object ? object->castTo(&uCamera::DTI()) : nullptr;
    if (!object || cast)
        mpCamera = static_cast<uCamera*>(cast);
}

KxObject* sCamera::Viewport::getTestCameraObject() const
{
    return mpTestCamera;
}

void sCamera::Viewport::setTestCameraObject(KxObject* object)
{
    KxObject* cast = object ? object->castTo(&uCamera::DTI()) : nullptr;
    if (!object || cast)
        mpTestCamera = static_cast<uCamera*>(cast);
}

KxObject* sCamera::Viewport::getSceneTextureObject() const
{
    return mpSceneTexture;
}

void sCamera::Viewport::setSceneTextureObject(KxObject* object)
{
    KxObject* cast = object ? object->castTo(&cResource::DTI()) : nullptr;
    if (!object || cast)
        setSceneTexture(static_cast<cResource*>(cast));
}

void sCamera::Viewport::setSceneTexture(cResource* texture)
{
    if (texture == mpSceneTexture)
        return;
    if (mpSceneTexture)
        mpSceneTexture->release();
    mpSceneTexture = texture;
    if (mpSceneTexture)
        mpSceneTexture->addRef();
}

// ---- sCamera ----

sCamera::sCamera()
{
    mpInstance = this;
    for (uint32_t i = 0; i < kViewportNum; ++i) {
        mViewport[i].mNo = uint8_t(i);
        mViewport[i].mPriority = uint8_t(7 - i);
    }
    mViewport[0].mVisible = true;
    refreshScreen();
    mVirtualRect = {0, 0, mScreenRect.right * 2, mScreenRect.bottom * 2};
}

sCamera::~sCamera()
{
    for (Viewport& v : mViewport)
        v.setSceneTexture(nullptr);
    if (mpInstance == this)
        mpInstance = nullptr;
}

void sCamera::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    cSystem::registerProperties(list);
    list->addProperty(P::accessor<P::TYPE_CLASS, &sCamera::getViewportObject, &sCamera::setViewportObject,
                                  &sCamera::getViewportCount>(this, "mViewport", 0x20));
    list->addProperty(P::member<P::TYPE_COLOR>(this, "mBGColor", mBGColor));
    list->addProperty(P::member<P::TYPE_COLOR>(this, "mBlankColor", mBlankColor));
    list->addProperty(P::member<P::TYPE_RECT>(this, "mVirtualRect", mVirtualRect));
    list->addProperty(P::member<P::TYPE_BOOL>(this, "mPause", mPause));
}

void sCamera::setViewportObject(Viewport* viewport, uint32_t i)
{
    if (!viewport || i >= kViewportNum || viewport == &mViewport[i])
        return;
    Viewport& v = mViewport[i];
    v.mpCamera = viewport->mpCamera;
    v.mpTestCamera = viewport->mpTestCamera;
    v.setSceneTexture(viewport->mpSceneTexture);
    v.mVisible = viewport->mVisible;
    v.mPriority = viewport->mPriority;
    v.mMode = viewport->mMode;
    v.mDisplay = viewport->mDisplay;
    v.mRegion = viewport->mRegion;
}

void sCamera::setDrawInterface(const CameraDrawInterface* table)
{
    gCameraDraw = table;
}

const CameraDrawInterface* sCamera::getDrawInterface()
{
    return gCameraDraw;
}

void sCamera::reset()
{
    for (uint32_t i = 0; i < kViewportNum; ++i) {
        Viewport& v = mViewport[i];
        v.mpCamera = nullptr;
        v.mVisible = i == 0;
        v.mMode = MODE_FULL;
        v.setSceneTexture(nullptr);
        v.mPriority = uint8_t(7 - i);
    }
    mBGColor = kDefaultBGColor;
    mBlankColor = kDefaultBlankColor;
}

void sCamera::move()
{
    update();
}

void sCamera::refreshScreen()
{
    if (!gCameraDraw)
        return;
    uint32_t width = 0, height = 0;
    gCameraDraw->getScreenSize(width, height);
    if (width != 0 && height != 0)
        mScreenRect = {0, 0, int32_t(width), int32_t(height)};
}

void sCamera::refreshRegion(Viewport& viewport) const
{
    KxRect source = mScreenRect;
    if (viewport.mpSceneTexture && gCameraDraw) {
        int32_t width = 0, height = 0;
        gCameraDraw->getSceneTextureSize(viewport.mpSceneTexture, width, height);
        source = {0, 0, width, height};
    }
    viewport.mRegion = regionOfMode(viewport.mMode, source, viewport.mRegion);
}

void sCamera::update()
{
    const bool frozen = mPause || (sMain::mpInstance && sMain::mpInstance->isPaused());
    sVibration* vibration = sVibration::mpInstance;
    for (Viewport& v : mViewport) {
        refreshScreen();
        refreshRegion(v);
        uCamera* camera = v.mpCamera;
        if (camera) {
            const KxRect& r = v.mMode == MODE_VIRTUAL ? mVirtualRect : v.mRegion;
            camera->mAspect = aspectOf(r);
        }
        if (!frozen) {
            v.mPrevView = v.mView;
            v.mPrevProjection = v.mProjection;
        }
        if (!camera) {
            v.mView = KxMatrix44();
            v.mProjection = KxMatrix44();
            continue;
        }
        if (vibration && vibration->mCameraVibrationEnable && vibration->getCameraOutput(v.mNo).mActive)
            vibration->getShakenViewMatrix(v.mView, v.mNo, camera);
        else
            v.mView = camera->getViewMatrix();
        v.mProjection = camera->getProjectionMatrix();
        if (v.mMode == MODE_VIRTUAL) {
            // An off-centre projection that shows the region's part of the
            // virtual screen over the whole screen.
            const float w = float(mVirtualRect.right - mVirtualRect.left);
            const float h = float(mVirtualRect.bottom - mVirtualRect.top);
            const float sx = w / float(v.mRegion.right - v.mRegion.left);
            const float sy = h / float(v.mRegion.bottom - v.mRegion.top);
            KxMatrix44 m;
            m.m[0][0] = sx;
            m.m[1][1] = sy;
            m.m[3][0] = (float(v.mRegion.left) * (-1.0f / w) + 0.5f) * sx * 2.0f - 1.0f;
            m.m[3][1] = 1.0f - (float(v.mRegion.top) * (-1.0f / h) + 0.5f) * sy * 2.0f;
            v.mProjection = v.mProjection * m;
        }
        if (camera->isActive()) {
            rebuildFrustum(v);
        } else {
            ScopedLock lock(*this);
            v.mpCamera = nullptr;
        }
    }
}

void sCamera::rebuildFrustum(Viewport& v)
{
    const KxMatrix44& view = v.mView;
    const KxVector3 eye = uCamera::eyeOfView(view);
    const KxVector3 forward{-view.m[0][2], -view.m[1][2], -view.m[2][2]};
    const KxVector3 right{view.m[0][0], view.m[1][0], view.m[2][0]};
    const KxVector3 up{view.m[0][1], view.m[1][1], view.m[2][1]};
    const float nearPlane = v.mpCamera->mNearPlane;
    const float farPlane = v.mpCamera->mFarPlane;
    const float halfWidth = nearPlane / v.mProjection.m[0][0];
    const float halfHeight = nearPlane / v.mProjection.m[1][1];
    const KxVector3 centre = eye + forward * nearPlane;
    const KxVector3 topLeft = centre - right * halfWidth + up * halfHeight;
    const KxVector3 topRight = centre + right * halfWidth + up * halfHeight;
    const KxVector3 bottomLeft = centre - right * halfWidth - up * halfHeight;
    const KxVector3 bottomRight = centre + right * halfWidth - up * halfHeight;
    // Each side plane through the eye and two neighbouring corners, wound so
    // that its normal points inside.
    auto side = [&eye](const KxVector3& a, const KxVector3& b) { return planeThrough((a - eye).cross(b - eye), eye); };
    v.mFrustum[0] = side(bottomLeft, topLeft);
    v.mFrustum[1] = side(topRight, bottomRight);
    v.mFrustum[2] = side(topLeft, topRight);
    v.mFrustum[3] = side(bottomRight, bottomLeft);
    v.mFrustum[4] = planeThrough(forward, centre);
    v.mFrustum[5] = planeThrough(forward * -1.0f, eye + forward * farPlane);
}

void sCamera::updateCameraFrustum(uCamera* camera)
{
    if (!camera || !camera->isActive())
        return;
    ScopedLock lock(*this);
    for (Viewport& v : mViewport) {
        if (v.mpCamera == camera)
            rebuildFrustum(v);
    }
}

bool sCamera::isVisibleSphere(uint32_t viewport, const KxVector3& centre, float radius) const
{
    const Viewport& v = mViewport[viewport & 7];
    if (!v.mpCamera)
        return false;
    for (const KxVector4& plane : v.mFrustum) {
        if (planeDistance(plane, centre) < -radius)
            return false;
    }
    return true;
}

bool sCamera::isVisibleBox(uint32_t viewport, const KxVector3& minimum, const KxVector3& maximum) const
{
    const Viewport& v = mViewport[viewport & 7];
    if (!v.mpCamera)
        return false;
    const KxVector3 c = (minimum + maximum) * 0.5f;
    const KxVector3 h = maximum - c;
    for (const KxVector4& p : v.mFrustum) {
        const float reach = std::fabs(p.x) * h.x + std::fabs(p.y) * h.y + std::fabs(p.z) * h.z;
        if (planeDistance(p, c) + reach < 0.0f)
            return false;
    }
    return true;
}

uint32_t sCamera::regionKey(const KxRect& region)
{
    uint8_t bytes[16];
    const int32_t fields[4] = {region.left, region.top, region.right, region.bottom};
    for (uint32_t i = 0; i < 4; ++i) {
        const uint32_t u = uint32_t(fields[i]);
        for (uint32_t b = 0; b < 4; ++b)
            bytes[i * 4 + b] = uint8_t(u >> (8 * b));
    }
    return calcCrc32(std::span<const uint8_t>(bytes, sizeof(bytes)), 0xFFFFFFFFu);
}

bool sCamera::setupViewportCamera(Viewport& v, cDraw* list)
{
    if (!v.mVisible)
        return false;
    refreshScreen();
    refreshRegion(v);
    const KxRect rect = v.mMode == MODE_VIRTUAL ? mScreenRect : v.mRegion;
    KxMatrix44 view = v.mView;
    KxMatrix44 projection = v.mProjection;
    if (mBlendFactor > 0.0f) {
        const float b = mBlendFactor;
        for (int r = 0; r < 4; ++r) {
            for (int c = 0; c < 4; ++c) {
                view.m[r][c] = (1.0f - b) * v.mView.m[r][c] + b * v.mPrevView.m[r][c];
                projection.m[r][c] = (1.0f - b) * v.mProjection.m[r][c] + b * v.mPrevProjection.m[r][c];
            }
        }
    }
    KxMatrix44 offset;
    offset.m[3][0] = mProjectionOffset[0] * 2.0f / float(rect.right - rect.left);
    offset.m[3][1] = mProjectionOffset[1] * 2.0f / float(rect.bottom - rect.top);
    projection = projection * offset;
    const float focus = v.mpCamera ? (v.mpCamera->mCameraPos - v.mpCamera->mTargetPos).length() : kDefaultFocusDistance;
    const KxMatrix44 previous[3] = {v.mPrevView * v.mPrevProjection, v.mPrevView, v.mPrevProjection};
    if (gCameraDraw)
        gCameraDraw->setCamera(list, view, projection, rect, focus, previous);
    return true;
}

void sCamera::drawViewports(cDraw* list, nDraw::Scene* scene, uint32_t display)
{
    if (!gCameraDraw)
        return;
    gCameraDraw->beginViewports(scene, mBGColor);
    for (uint32_t i = 0; i < kViewportNum; ++i) {
        Viewport& v = mViewport[i];
        if (!v.mVisible || v.mDisplay != display)
            continue;
        gCameraDraw->beginViewport(list, v.mPriority, i);
        if (!setupViewportCamera(v, list))
            continue;
        gCameraDraw->drawScene(list, regionKey(v.mRegion), v.mpSceneTexture, scene);
        if (sUnit::mpInstance)
            sUnit::mpInstance->draw(list);
        gCameraDraw->endScene(list);
    }
}

uint32_t sCamera::getBlankRects(const KxRect& rect, KxRect (&out)[kBlankRectMax]) const
{
    uint32_t count = 1;
    out[0] = rect;
    for (const Viewport& v : mViewport) {
        if (!v.mVisible || v.mpSceneTexture)
            continue;
        KxRect next[kBlankRectMax];
        uint32_t nextCount = 0;
        for (uint32_t i = 0; i < count; ++i) {
            KxRect pieces[4];
            const uint32_t n = KxRect::subtract(out[i], v.mRegion, pieces);
            // Rectangles still to be placed after this one need a slot each.
            const uint32_t pending = count - i - 1;
            if (nextCount + n + pending > kBlankRectMax) {
                // No room for the pieces: the rectangle stays whole.
                next[nextCount++] = out[i];
                continue;
            }
            for (uint32_t k = 0; k < n; ++k)
                next[nextCount++] = pieces[k];
        }
        count = nextCount;
        for (uint32_t i = 0; i < count; ++i)
            out[i] = next[i];
    }
    return count;
}

void sCamera::drawBlank(cDraw* list, const KxRect& rect)
{
    if (!gCameraDraw)
        return;
    KxRect rects[kBlankRectMax];
    const uint32_t count = getBlankRects(rect, rects);
    float color[4];
    for (uint32_t i = 0; i < 4; ++i)
        color[i] = float((mBlankColor >> (8 * i)) & 0xFF) / 255.0f;
    for (uint32_t i = 0; i < count; ++i) {
        if (rects[i].right - rects[i].left != 0 && rects[i].bottom - rects[i].top != 0)
            gCameraDraw->clearRect(list, rects[i], color);
    }
}
