// The draw list's camera: the camera and frustum blocks derived once per
// view, frustum and occlusion tests against them, and projection to the
// screen.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "engine/math/geometry/geom_aabb.h"
#include "engine/math/geometry/geom_obb.h"
#include "engine/math/geometry/geom_sphere.h"
#include "engine/render/draw.h"
#include "engine/render/occluder_system.h"

namespace {

// The least block for lists without a shader package.
alignas(16) constexpr float kNoCamera[cDraw::CAMERA_FLOATS] = {};
alignas(16) constexpr float kNoFrustum[cDraw::kFrustumFloats] = {};

// A shape as the plane tests see it: a centre and its extent along a
// normal. Spheres count a touching plane as inside, boxes do not.
struct Extent {
    KxVector3 centre;
    KxVector3 axis[3];
    float half[3] = {};
    float radius = 0.0f;
    bool sphere = false;

    float along(const KxVector3& n) const
    {
        if (sphere)
            return radius;
        return std::fabs(n.dot(axis[0])) * half[0] + std::fabs(n.dot(axis[1])) * half[1] +
               std::fabs(n.dot(axis[2])) * half[2];
    }
};

Extent extentOf(const KxGeomSphere& s)
{
    Extent e;
    e.centre = s.mSphere.getPos();
    e.radius = s.mSphere.r;
    e.sphere = true;
    return e;
}

Extent extentOf(const KxGeomAABB& b)
{
    Extent e;
    e.centre = (b.mAABB.minpos + b.mAABB.maxpos) * 0.5f;
    const KxVector3 half = (b.mAABB.maxpos - b.mAABB.minpos) * 0.5f;
    e.axis[0] = {1, 0, 0};
    e.axis[1] = {0, 1, 0};
    e.axis[2] = {0, 0, 1};
    e.half[0] = half.x;
    e.half[1] = half.y;
    e.half[2] = half.z;
    return e;
}

Extent extentOf(const KxGeomOBB& b)
{
    Extent e;
    const KxVector4 c = b.mOBB.coord.getRow(3);
    e.centre = {c.x, c.y, c.z};
    for (int i = 0; i < 3; ++i) {
        const KxVector4 a = b.mOBB.coord.getRow(i);
        e.axis[i] = {a.x, a.y, a.z};
    }
    e.half[0] = b.mOBB.extent.x;
    e.half[1] = b.mOBB.extent.y;
    e.half[2] = b.mOBB.extent.z;
    return e;
}

int32_t testPlanes(const KxVector4* planes, const Extent& e, uint32_t mask)
{
    for (uint32_t i = 0; i < 6; ++i) {
        if (mask & (1u << i))
            continue;
        const KxVector3 n{planes[i].x, planes[i].y, planes[i].z};
        const float s = n.dot(e.centre) + planes[i].w;
        const float r = e.along(n);
        if (s + r < 0.0f)
            return cDraw::kOutside;
        if (e.sphere ? s >= r : s - r > 0.0f)
            mask |= 1u << i;
    }
    return int32_t(mask);
}

bool occluded(uint32_t status, const Extent& e)
{
    const sOccluder* occluders = sOccluder::mpInstance;
    const uint32_t view = status & cDraw::kStatusViewMask;
    if (!occluders || !occluders->getUseOccluder() || view == 0)
        return false;
    const sOccluder::PlaneRange range = occluders->getView(view);
    for (uint32_t first = 0; first + sOccluder::kPlanesPerOccluder <= range.count;
         first += sOccluder::kPlanesPerOccluder) {
        bool hidden = true;
        for (uint32_t p = 0; p < sOccluder::kPlanesPerOccluder && hidden; ++p) {
            const KxVector4& plane = range.planes[first + p];
            const KxVector3 n{plane.x, plane.y, plane.z};
            hidden = n.dot(e.centre) + e.along(n) <= plane.w;
        }
        if (hidden)
            return true;
    }
    return false;
}

void store(float* block, uint32_t at, const KxMatrix44& m)
{
    std::memcpy(block + at, &m, sizeof(m));
}

// The plane through a, b, c, normalised when long enough.
KxVector4 planeThrough(const KxVector3& a, const KxVector3& b, const KxVector3& c)
{
    KxVector3 n = (b - a).cross(c - a);
    const float length = n.length();
    if (length >= FLT_EPSILON)
        n = n * (1.0f / length);
    return {n, -n.dot(a)};
}

} // namespace

const float* cDraw::cameraBlock() const
{
    const auto* block = reinterpret_cast<const float*>(getParam(SLOT_VIEW_PROJECTION).mValue & ~uintptr_t(0xF));
    const sShader2* shaders = sShader2::mpInstance;
    const rShader2::Object* o = shaders ? shaders->getObject(SLOT_VIEW_PROJECTION) : nullptr;
    // A slot still holding a default shorter than the camera block reads
    // as an empty camera.
    const bool isDefault = o && reinterpret_cast<const float*>(o->mData.data()) == block;
    if (!block || (isDefault && o->mData.size() < CAMERA_FLOATS))
        return kNoCamera;
    return block;
}

const KxVector3* cDraw::getEyePosition() const
{
    return reinterpret_cast<const KxVector3*>(cameraBlock() + CAMERA_EYE);
}

const KxVector3* cDraw::getEyeDirection() const
{
    return reinterpret_cast<const KxVector3*>(cameraBlock() + CAMERA_DIRECTION);
}

const KxVector4* cDraw::getFrustumPlanes() const
{
    const auto* block = reinterpret_cast<const float*>(getParam(SLOT_FRUSTUM).mValue & ~uintptr_t(0xF));
    const sShader2* shaders = sShader2::mpInstance;
    const rShader2::Object* o = shaders ? shaders->getObject(SLOT_FRUSTUM) : nullptr;
    const bool isDefault = o && reinterpret_cast<const float*>(o->mData.data()) == block;
    if (!block || (isDefault && o->mData.size() < kFrustumFloats))
        return reinterpret_cast<const KxVector4*>(kNoFrustum);
    return reinterpret_cast<const KxVector4*>(block);
}

void cDraw::setCamera(const KxMatrix44& view, const KxMatrix44& projection, const Rect& viewport, float farClip)
{
    const KxMatrix44 vp = view * projection;
    // Inverse view: rotation transposed, translation -(t x R^T).
    KxMatrix44 inverseView;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c)
            inverseView.m[r][c] = view.m[c][r];
        inverseView.m[r][3] = 0.0f;
    }
    for (int c = 0; c < 3; ++c)
        inverseView.m[3][c] =
            -(view.m[3][0] * view.m[c][0] + view.m[3][1] * view.m[c][1] + view.m[3][2] * view.m[c][2]);
    inverseView.m[3][3] = 1.0f;
    const KxMatrix44 inverseVp = vp.getInverse();
    const KxMatrix44 inverseProjection = projection.getInverse();

    setViewport(viewport);
    const float p22 = projection.m[2][2], p32 = projection.m[3][2];
    const bool mirrored = p22 < 0.0f;
    if (mirrored != ((mState.pipelineFlags & kPipelineMirror) != 0))
        mState.pipelineFlags = (mState.pipelineFlags ^ kPipelineMirror) | kPipelineDirty;
    const float depthScale = std::log2(std::max(p32 / (p22 + 1.0f), 1.0f) + 1.0f);

    // The clip volume's corners in world space; planes face in, which the
    // volume's centre decides whatever the handedness.
    KxVector3 corner[2][2][2];
    KxVector3 centre;
    for (int x = 0; x < 2; ++x) {
        for (int y = 0; y < 2; ++y) {
            for (int z = 0; z < 2; ++z) {
                KxVector4 p = inverseVp.transform({x ? 1.0f : -1.0f, y ? 1.0f : -1.0f, float(z), 1.0f});
                if (p.w > 0.0f)
                    p = {p.x / p.w, p.y / p.w, p.z / p.w, 1.0f};
                corner[x][y][z] = {p.x, p.y, p.z};
                centre += corner[x][y][z] * 0.125f;
            }
        }
    }
    KxVector4 planes[6] = {
        planeThrough(corner[1][1][0], corner[1][0][0], corner[1][1][1]), // right
        planeThrough(corner[0][1][0], corner[0][0][0], corner[0][1][1]), // left
        planeThrough(corner[1][1][0], corner[0][1][0], corner[1][1][1]), // top
        planeThrough(corner[1][0][0], corner[0][0][0], corner[1][0][1]), // bottom
        planeThrough(corner[1][1][1], corner[0][1][1], corner[1][0][1]), // far
        planeThrough(corner[1][1][0], corner[0][1][0], corner[1][0][0]), // near
    };
    for (KxVector4& p : planes) {
        if (p.x * centre.x + p.y * centre.y + p.z * centre.z + p.w < 0.0f)
            p = {-p.x, -p.y, -p.z, -p.w};
    }
    if (float* frustum = newConstantBlock(SLOT_FRUSTUM, kFrustumFloats)) {
        std::memcpy(frustum, planes, sizeof(planes));
        setParam(SLOT_FRUSTUM, reinterpret_cast<uintptr_t>(frustum), getParam(SLOT_FRUSTUM).mId);
    }

    if (float* block = newConstantBlock(SLOT_VIEW_PROJECTION, CAMERA_FLOATS)) {
        store(block, CAMERA_VIEW_PROJECTION, vp);
        block[CAMERA_EYE] = inverseView.m[3][0];
        block[CAMERA_EYE + 1] = inverseView.m[3][1];
        block[CAMERA_EYE + 2] = inverseView.m[3][2];
        block[CAMERA_NEAR] = p32 / p22;
        block[CAMERA_DIRECTION] = -view.m[0][2];
        block[CAMERA_DIRECTION + 1] = -view.m[1][2];
        block[CAMERA_DIRECTION + 2] = -view.m[2][2];
        block[CAMERA_FAR] = farClip;
        block[CAMERA_DEPTH_SCALE] = depthScale;
        block[CAMERA_INVERSE_DEPTH_SCALE] = 1.0f / depthScale;
        store(block, CAMERA_VIEW, view);
        store(block, CAMERA_INVERSE_VIEW, inverseView);
        store(block, CAMERA_PROJECTION, projection);
        store(block, CAMERA_INVERSE_PROJECTION, inverseProjection);
        store(block, CAMERA_INVERSE_VIEW_PROJECTION, inverseVp);
        setParam(SLOT_VIEW_PROJECTION, reinterpret_cast<uintptr_t>(block), getParam(SLOT_VIEW_PROJECTION).mId);
    }
    if (mStatusWord & kStatusRefreshView)
        updateOcclusionView(vp, inverseVp);
    mState.eyePosition = {inverseView.m[3][0], inverseView.m[3][1], inverseView.m[3][2]};
}

void cDraw::updateOcclusionView(const KxMatrix44& viewProjection, const KxMatrix44& inverseViewProjection)
{
    sOccluder* occluders = sOccluder::mpInstance;
    uint32_t view = 0;
    if (occluders && (occluders->getDrawMode() & mLayerMask))
        view = occluders->addView(viewProjection, inverseViewProjection);
    mStatusWord = (mStatusWord & ~kStatusViewMask) | (view & kStatusViewMask);
}

KxVector4 cDraw::projectToScreen(const KxVector3& point) const
{
    const KxVector4 clip = getViewProjectionMatrix()->transform({point, 1.0f});
    const float w = std::max(clip.w, FLT_EPSILON);
    const Rect& v = mState.snapshot.viewport;
    return {(clip.x / w + 1.0f) * float(v.right - v.left) * 0.5f, (1.0f - clip.y / w) * float(v.bottom - v.top) * 0.5f,
            clip.z / w, w};
}

int32_t cDraw::testSphereMasked(const KxGeomSphere& sphere, uint32_t mask) const
{
    return testPlanes(getFrustumPlanes(), extentOf(sphere), mask);
}

int32_t cDraw::testAABBMasked(const KxGeomAABB& box, uint32_t mask) const
{
    return testPlanes(getFrustumPlanes(), extentOf(box), mask);
}

int32_t cDraw::testOBBMasked(const KxGeomOBB& box, uint32_t mask) const
{
    return testPlanes(getFrustumPlanes(), extentOf(box), mask);
}

bool cDraw::isOccludedSphere(const KxGeomSphere& sphere) const
{
    return occluded(mStatusWord, extentOf(sphere));
}

bool cDraw::isOccludedAABB(const KxGeomAABB& box) const
{
    return occluded(mStatusWord, extentOf(box));
}

bool cDraw::isOccludedOBB(const KxGeomOBB& box) const
{
    return occluded(mStatusWord, extentOf(box));
}
