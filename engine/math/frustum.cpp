#include "engine/math/frustum.h"

#include <cmath>

namespace {

bool testBoxAgainstPlanes(const KxVector4* planes, uint32_t count, const KxVector3& minpos, const KxVector3& maxpos)
{
    const KxVector3 c = (minpos + maxpos) * 0.5f;
    const KxVector3 h = maxpos - c;
    for (uint32_t i = 0; i < count; ++i) {
        const KxVector4& p = planes[i];
        const float s = p.x * c.x + p.y * c.y + p.z * c.z + p.w + std::fabs(p.x) * h.x + std::fabs(p.y) * h.y +
                        std::fabs(p.z) * h.z;
        if (s < 0.0f)
            return false;
    }
    return true;
}

// Plane p taken through the transposed matrix: p'_i = Σj m[i][j]·p_j.
KxVector4 mulPlane(const KxMatrix44& m, const KxVector4& p)
{
    return {m.getRow(0).dot(p), m.getRow(1).dot(p), m.getRow(2).dot(p), m.getRow(3).dot(p)};
}

} // namespace

KxFrustum::KxFrustum(float fovY, float aspect, float nearZ) : noFar(true)
{
    setPerspective(fovY, aspect, nearZ, nearZ);
}

KxFrustum::KxFrustum(float fovY, float aspect, float nearZ, float farZ) : noFar(false)
{
    setPerspective(fovY, aspect, nearZ, farZ);
}

void KxFrustum::setPerspective(float fovY, float aspect, float nearZ, float farZ)
{
    const float t = std::tan(fovY * 0.5f);
    const float ta = t * aspect;
    const KxVector3 bottom = KxVector3(0.0f, 1.0f, -t).normalize();
    const KxVector3 top = KxVector3(0.0f, -1.0f, -t).normalize();
    const KxVector3 left = KxVector3(1.0f, 0.0f, -ta).normalize();
    const KxVector3 right = KxVector3(-1.0f, 0.0f, -ta).normalize();
    planes[BOTTOM] = {bottom, 0.0f};
    planes[TOP] = {top, 0.0f};
    planes[LEFT] = {left, 0.0f};
    planes[RIGHT] = {right, 0.0f};
    planes[NEAR_PLANE] = {0.0f, 0.0f, -1.0f, -nearZ};
    planes[FAR_PLANE] = {0.0f, 0.0f, 1.0f, farZ};
}

void KxFrustum::transform(const KxMatrix44& m)
{
    const KxMatrix44 inv = m.getInverse();
    for (uint32_t i = 0; i < getPlaneCount(); ++i) {
        KxVector4 p = mulPlane(inv, planes[i]);
        const float len = p.getVector3().length();
        if (len >= FLT_EPSILON)
            p = {p.x / len, p.y / len, p.z / len, p.w / len};
        planes[i] = p;
    }
}

bool KxFrustum::testAABB(const KxAABB& box) const
{
    return testBoxAgainstPlanes(planes, getPlaneCount(), box.minpos, box.maxpos);
}

bool KxFrustum::testOBB(const KxOBB& box) const
{
    // The planes in box space; their scale does not change the sign test.
    KxVector4 local[PLANE_COUNT];
    const uint32_t count = getPlaneCount();
    for (uint32_t i = 0; i < count; ++i)
        local[i] = mulPlane(box.coord, planes[i]);
    return testBoxAgainstPlanes(local, count, -box.extent, box.extent);
}

bool KxFrustum::testSphere(const KxSphere& sphere) const
{
    for (uint32_t i = 0; i < getPlaneCount(); ++i) {
        const KxVector4& p = planes[i];
        if (p.x * sphere.x + p.y * sphere.y + p.z * sphere.z + p.w <= -sphere.r)
            return false;
    }
    return true;
}
