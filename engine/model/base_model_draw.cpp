#include <algorithm>
#include <cmath>

#include "engine/math/geometry/geom_aabb.h"
#include "engine/math/geometry/geom_obb.h"
#include "engine/math/geometry/geom_sphere.h"
#include "engine/model/base_model.h"
#include "engine/render/draw.h"

namespace {

// The list's frustum tests answer the planes a shape lies wholly inside;
// the model's answers name the planes it crosses.
int32_t crossed(int32_t inside)
{
    return inside < 0 ? uBaseModel::kCulled : ~inside & cDraw::kInsideAll;
}

// Planes already known inside, from a crossed-plane mask.
uint32_t knownInside(int32_t crossedPlanes)
{
    return uint32_t(~crossedPlanes) & uint32_t(cDraw::kInsideAll);
}

KxVector3 xyz(const KxVector4& v)
{
    return {v.x, v.y, v.z};
}

// A bound record's oriented box, placed by world.
KxGeomOBB orientedBox(const rModel::Bound& bound, const KxMatrix44* world)
{
    KxMatrix44 coord;
    for (int r = 0; r < 4; ++r)
        coord.setRow(r, {bound.mOBB[r].x, bound.mOBB[r].y, bound.mOBB[r].z, r == 3 ? 1.0f : 0.0f});
    return KxGeomOBB(world ? coord * *world : coord, xyz(bound.mOBB[4]));
}

float fract(float a)
{
    return a - std::floor(a);
}

} // namespace

int32_t uBaseModel::testVisibility(cDraw* draw) const
{
    const int32_t level = getVFCullLevel();
    if (level == 0)
        return kNotTested;
    const KxGeomSphere sphere(xyz(mBoundingSphere), mBoundingSphere.w);
    int32_t r = crossed(draw->testSphere(sphere));
    if (r >= 0 && draw->isOccludedSphere(sphere))
        return kCulled;
    KxMatrix44 coord;
    for (int row = 0; row < 4; ++row)
        coord.setRow(row, mBoundingOBB[row]);
    const KxGeomOBB box(coord, xyz(mBoundingOBB[4]));
    if (r > 0 && r != kNotTested)
        r = crossed(draw->testOBBMasked(box, knownInside(r)));
    if (r >= 0 && draw->isOccludedOBB(box))
        return kCulled;
    if (r > 0 && level == 1)
        return kNotTested;
    return r;
}

int32_t uBaseModel::testPrimitiveVisibility(cDraw* draw, const rModel::Primitive& primitive, int32_t visibility) const
{
    if (visibility == kNotTested)
        return kNotTested;
    const rModel::Bound& bound = mpModel->getFirstBound(primitive);
    const KxMatrix44& w = getWorldMatrixRef();
    const uint32_t inside = knownInside(visibility);
    const bool rotated = (mDrawFlag & DRAW_ROTATED) != 0;
    const bool translated = (mDrawFlag & DRAW_TRANSLATED) != 0;
    int32_t r;
    if (rotated) {
        float scale = 0.0f;
        for (int row = 0; row < 3; ++row)
            scale = std::max(scale, w.m[row][0] * w.m[row][0] + w.m[row][1] * w.m[row][1] + w.m[row][2] * w.m[row][2]);
        const KxGeomSphere sphere(w.transformPoint(xyz(bound.mSphere)), bound.mSphere.w * std::sqrt(scale));
        r = crossed(draw->testSphereMasked(sphere, inside));
        if (r >= 0 && draw->isOccludedSphere(sphere))
            return kCulled;
    } else {
        const KxVector3 shift = translated ? KxVector3{w.m[3][0], w.m[3][1], w.m[3][2]} : KxVector3{0, 0, 0};
        const KxGeomAABB box(xyz(bound.mMin) + shift, xyz(bound.mMax) + shift);
        r = crossed(draw->testAABBMasked(box, inside));
        if (r >= 0 && draw->isOccludedAABB(box))
            return kCulled;
    }
    if (getVFCullLevel() != 3 || r <= 0 || r == kNotTested)
        return r;
    const KxGeomOBB box = orientedBox(bound, rotated || translated ? &w : nullptr);
    r = crossed(draw->testOBBMasked(box, knownInside(r)));
    if (r >= 0 && draw->isOccludedOBB(box))
        return kCulled;
    return r;
}

uint32_t uBaseModel::getCacheKind(cDraw* draw) const
{
    if (!mCacheMode)
        return kNoCacheKind;
    const uint16_t pass = draw->getLayerMask();
    const struct {
        uint16_t bit;
        uint32_t kind;
    } order[] = {{0x0001, 0}, {0x0008, 2}, {0x0200, 4}, {0x0004, 1}, {0x0100, 3}};
    for (const auto& entry : order) {
        if (pass & entry.bit)
            return entry.kind;
    }
    return kNoCacheKind;
}

float uBaseModel::noise(const KxVector3& position, uint32_t octaves, float lacunarity, float gain)
{
    // 0x38D24870 and 0x3E8BA2E9 as floats.
    constexpr float K1 = 0.00010027073f;
    constexpr float K2 = 0.27272728f;
    float sum = 0.0f, frequency = 1.0f, amplitude = 1.0f;
    for (uint32_t i = 0; i < octaves; ++i) {
        const float x = position.x * frequency * 0.01f;
        const float y = position.y * frequency * 0.01f;
        const float z = position.z * frequency * 0.01f;
        const float s1 = (fract(x) + z * K1 + K2) * (fract(x) + z * K1 + K2);
        const float y1 = fract(y + s1);
        const float z1 = fract(z + y1);
        const float s2 = (fract(s1) + z1 * K1 + K2) * (fract(s1) + z1 * K1 + K2);
        const float t = fract(s2 + y1);
        const float u = fract(t + z1);
        sum += std::fabs((u + z1) * 0.5f) * amplitude;
        amplitude *= gain;
        frequency *= lacunarity;
    }
    return sum;
}
