#include "engine/collision/convex/geom_convex_hull.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "engine/collision/convex/convex_hull.h"
#include "engine/core/property/property_list.h"

KX_DTI_DEFINE(cGeomConvexHull, KxGeomConvex, 0, 0)

namespace {

void getResourceProperty(KxObject* owner, uint32_t, void* out, uint32_t size)
{
    rConvexHull* hull = static_cast<cGeomConvexHull*>(owner)->getResource();
    if (size >= sizeof(hull))
        std::memcpy(out, &hull, sizeof(hull));
}

void setResourceProperty(KxObject* owner, uint32_t, const void* in, uint32_t size)
{
    KxObject* object = nullptr;
    if (size >= sizeof(object))
        std::memcpy(&object, in, sizeof(object));
    // Only a hull resource can serve as one.
    rConvexHull* hull = object && object->isKindOf(&rConvexHull::DTI()) ? static_cast<rConvexHull*>(object) : nullptr;
    static_cast<cGeomConvexHull*>(owner)->setResource(hull);
}

} // namespace

cGeomConvexHull::cGeomConvexHull() : KxGeomConvex(static_cast<uint32_t>(KxGeomType::CONVEX_HULL)) {}

cGeomConvexHull::~cGeomConvexHull()
{
    setResource(nullptr);
}

void cGeomConvexHull::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    KxGeomConvex::registerProperties(list);
    list->addProperty(
        P(this, "Resource", "resource", &getResourceProperty, &setResourceProperty, 0x10, nullptr, nullptr));
    list->addProperty(P::accessor<P::TYPE_MATRIX44, &cGeomConvexHull::getTransform, &cGeomConvexHull::setTransform>(
        this, "Transform"));
}

void cGeomConvexHull::setResource(rConvexHull* hull)
{
    if (mpResource)
        mpResource->release();
    mpResource = hull;
    if (hull)
        hull->addRef();
}

void cGeomConvexHull::setTransform(const KxMatrix44& m)
{
    mTransform = m;
    mInvTransform = m.getInverse();
}

void cGeomConvexHull::transform(const KxGeometry& source, const KxMatrix44& m)
{
    if (source.getType() != getType())
        return;
    setTransform(static_cast<const cGeomConvexHull&>(source).mTransform * m);
}

void cGeomConvexHull::copy(const KxGeometry& source)
{
    if (source.getType() != getType())
        return;
    const auto& hull = static_cast<const cGeomConvexHull&>(source);
    mTransform = hull.mTransform;
    mInvTransform = hull.mInvTransform;
}

KxVector3 cGeomConvexHull::toWorld(const KxVector3& p) const
{
    const float(&m)[4][4] = mTransform.m;
    const float w = p.x * m[0][3] + p.y * m[1][3] + p.z * m[2][3] + m[3][3];
    const float f = w == 0.0f ? 0.0f : 1.0f / w;
    return KxVector3{p.x * m[0][0] + p.y * m[1][0] + p.z * m[2][0] + m[3][0],
                     p.x * m[0][1] + p.y * m[1][1] + p.z * m[2][1] + m[3][1],
                     p.x * m[0][2] + p.y * m[1][2] + p.z * m[2][2] + m[3][2]} *
           f;
}

KxVector3 cGeomConvexHull::getSupport(const KxVector3& dir) const
{
    const rConvexHull* hull = mpResource;
    if (!hull || hull->mVertexNum == 0)
        return KxVector3::ZERO;
    // The direction into the local frame as a point without translation.
    const float(&m)[4][4] = mInvTransform.m;
    const float w = dir.x * m[0][3] + dir.y * m[1][3] + dir.z * m[2][3] + m[3][3];
    const float f = w == 0.0f ? 0.0f : 1.0f / w;
    const KxVector3 d = KxVector3{dir.x * m[0][0] + dir.y * m[1][0] + dir.z * m[2][0],
                                  dir.x * m[0][1] + dir.y * m[1][1] + dir.z * m[2][1],
                                  dir.x * m[0][2] + dir.y * m[1][2] + dir.z * m[2][2]} *
                        f;
    const auto at = [hull](uint32_t i) {
        const KxVector4& v = hull->mpVertex[i];
        return KxVector3{v.x, v.y, v.z};
    };
    uint32_t current = 0;
    // Each move strictly raises d . p, so a vertex repeats only on a flat
    // tie; the move count bounds the climb all the same.
    for (uint32_t moves = 0; moves < hull->mVertexNum; ++moves) {
        const KxVector3 p = at(current);
        const uint32_t* row = hull->mpNeighbor + uint64_t(current) * hull->mNeighborStride;
        uint32_t next = current;
        for (uint32_t k = 0; k < hull->mpNeighborNum[current]; ++k) {
            if (d.dot(at(row[k]) - p) > 0.0f) {
                next = row[k];
                break;
            }
        }
        if (next == current)
            break;
        current = next;
    }
    return toWorld(at(current) + mOffset);
}

void cGeomConvexHull::getAABB(KxVector3* min, KxVector3* max) const
{
    if (!mpResource) {
        *min = *max = toWorld(mOffset);
        return;
    }
    const KxVector3 lo = mpResource->mBoundMin + mOffset;
    const KxVector3 hi = mpResource->mBoundMax + mOffset;
    KxVector3 outMin{FLT_MAX, FLT_MAX, FLT_MAX};
    KxVector3 outMax{-FLT_MAX, -FLT_MAX, -FLT_MAX};
    for (uint32_t corner = 0; corner < 8; ++corner) {
        const KxVector3 p = toWorld({corner & 1 ? hi.x : lo.x, corner & 2 ? hi.y : lo.y, corner & 4 ? hi.z : lo.z});
        outMin = {std::min(outMin.x, p.x), std::min(outMin.y, p.y), std::min(outMin.z, p.z)};
        outMax = {std::max(outMax.x, p.x), std::max(outMax.y, p.y), std::max(outMax.z, p.z)};
    }
    *min = outMin;
    *max = outMax;
}

KxVector4 cGeomConvexHull::getBoundingSphere() const
{
    const float* sphere = mpResource ? mpResource->mBoundSphere : nullptr;
    const KxVector3 local = sphere ? KxVector3{sphere[0], sphere[1], sphere[2]} + mOffset : mOffset;
    const KxVector3 centre = mTransform.transformPoint(local);
    if (!sphere)
        return {centre, 0.0f};
    float largest = 0.0f;
    for (int r = 0; r < 3; ++r) {
        const float(&row)[4] = mTransform.m[r];
        largest = std::max(largest, row[0] * row[0] + row[1] * row[1] + row[2] * row[2] + row[3] * row[3]);
    }
    return {centre, sphere[3] * std::sqrt(largest)};
}
