#include "engine/collision/attach_placement.h"

#include <algorithm>
#include <cmath>

#include "engine/math/geometry/geom_capsule.h"
#include "engine/math/geometry/geom_cylinder.h"
#include "engine/math/geometry/geom_line_swept_sphere.h"
#include "engine/math/geometry/geom_obb.h"
#include "engine/math/geometry/geom_sphere.h"

namespace nCollision {

namespace {

KxVector3 translation(const KxMatrix44& m)
{
    return {m.m[3][0], m.m[3][1], m.m[3][2]};
}

KxVector3 divide(const KxVector3& a, const KxVector3& b)
{
    return {a.x / b.x, a.y / b.y, a.z / b.z};
}

KxVector3 multiply(const KxVector3& a, const KxVector3& b)
{
    return {a.x * b.x, a.y * b.y, a.z * b.z};
}

// The rotation rows of m with the translation t (w 1).
KxMatrix44 withTranslation(const KxMatrix44& m, const KxVector3& t)
{
    KxMatrix44 r = m;
    r.setRow(3, {t.x, t.y, t.z, 1.0f});
    return r;
}

// The shape as its kind's class; null for none or another kind.
template <class Shape>
Shape* shapeOf(KxGeometry* geometry, KxGeomType type)
{
    return geometry && geometry->getType() == uint32_t(type) ? static_cast<Shape*>(geometry) : nullptr;
}

template <class Shape>
const Shape* shapeOf(const KxGeometry* geometry, KxGeomType type)
{
    return shapeOf<Shape>(const_cast<KxGeometry*>(geometry), type);
}

// The default size: 0.1 without a shape, 1 for a shape of another kind.
float defaultSize(const KxGeometry* local)
{
    return local ? 1.0f : 0.1f;
}

KxCapsule defaultCapsule(const KxGeometry* local)
{
    return {{0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f}, defaultSize(local)};
}

// The box of two points grown by r.
KxAABB grownBox(const KxVector3& a, const KxVector3& b, float r)
{
    const KxVector3 g(r, r, r);
    return {KxVector3(std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z)) - g,
            KxVector3(std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z)) + g};
}

} // namespace

KxSphere cAttachPlacement::getWorldSphere(const KxGeometry* local) const
{
    const auto* s = shapeOf<KxGeomSphere>(local, KxGeomType::SPHERE);
    return s ? worldSphere(s->mSphere) : KxSphere{0.0f, 0.0f, 0.0f, defaultSize(local)};
}

KxCapsule cAttachPlacement::getWorldCapsule(const KxGeometry* local) const
{
    const auto* c = shapeOf<KxGeomCapsule>(local, KxGeomType::CAPSULE);
    return c ? worldCapsule(c->mCapsule) : defaultCapsule(local);
}

KxCylinder cAttachPlacement::getWorldCylinder(const KxGeometry* local) const
{
    const auto* c = shapeOf<KxGeomCylinder>(local, KxGeomType::CYLINDER);
    if (c)
        return worldCylinder(c->mCylinder);
    const KxCapsule d = defaultCapsule(local);
    return {d.p0, d.p1, d.r};
}

KxOBB cAttachPlacement::getWorldOBB(const KxGeometry* local) const
{
    const auto* b = shapeOf<KxGeomOBB>(local, KxGeomType::OBB);
    const float e = defaultSize(local);
    return b ? worldOBB(b->mOBB) : KxOBB{KxMatrix44::IDENTITY, {e, e, e}};
}

KxCapsule cAttachPlacement::getWorldSweptSphere(const KxGeometry* local) const
{
    const auto* c = shapeOf<KxGeomLineSweptSphere>(local, KxGeomType::LINE_SWEPT_SPHERE);
    return c ? worldSweptSphere(c->mCapsule) : defaultCapsule(local);
}

void cAttachPlacement::setWorldSphere(KxGeometry* local, const KxSphere& world) const
{
    if (auto* s = shapeOf<KxGeomSphere>(local, KxGeomType::SPHERE))
        s->mSphere = localSphere(world, s->mSphere);
}

void cAttachPlacement::setWorldCapsule(KxGeometry* local, const KxCapsule& world) const
{
    if (auto* c = shapeOf<KxGeomCapsule>(local, KxGeomType::CAPSULE))
        c->mCapsule = localCapsule(world, c->mCapsule);
}

void cAttachPlacement::setWorldCylinder(KxGeometry* local, const KxCylinder& world) const
{
    if (auto* c = shapeOf<KxGeomCylinder>(local, KxGeomType::CYLINDER))
        c->mCylinder = localCylinder(world, c->mCylinder);
}

void cAttachPlacement::setWorldOBB(KxGeometry* local, const KxOBB& world) const
{
    if (auto* b = shapeOf<KxGeomOBB>(local, KxGeomType::OBB))
        b->mOBB = localOBB(world, b->mOBB);
}

void cAttachPlacement::setWorldSweptSphere(KxGeometry* local, const KxCapsule& world, KxVector3* outBefore) const
{
    if (auto* c = shapeOf<KxGeomLineSweptSphere>(local, KxGeomType::LINE_SWEPT_SPHERE))
        c->mCapsule = localSweptSphere(world, c->mCapsule, outBefore);
}

bool cAttachPlacement::refresh(const KxGeometry* local, KxGeometry* attach, KxVector3* outBefore) const
{
    switch (static_cast<KxGeomType>(local->getType())) {
        case KxGeomType::SPHERE:
            static_cast<KxGeomSphere*>(attach)->mSphere = getWorldSphere(local);
            return true;
        case KxGeomType::CAPSULE:
            static_cast<KxGeomCapsule*>(attach)->mCapsule = getWorldCapsule(local);
            return true;
        case KxGeomType::CYLINDER:
            static_cast<KxGeomCylinder*>(attach)->mCylinder = getWorldCylinder(local);
            return true;
        case KxGeomType::OBB:
            static_cast<KxGeomOBB*>(attach)->mOBB = getWorldOBB(local);
            return true;
        case KxGeomType::LINE_SWEPT_SPHERE: {
            auto* swept = static_cast<KxGeomLineSweptSphere*>(attach);
            cAttachPlacement from = *this;
            from.mBeforePos = swept->mCapsule.p1;
            *outBefore = from.mBeforePos;
            swept->mCapsule = from.getWorldSweptSphere(local);
            return true;
        }
        default:
            return false;
    }
}

void cAttachPlacement::resetSweep(const KxGeometry* local, KxGeometry* attach, KxVector3* outBefore) const
{
    auto* swept = shapeOf<KxGeomLineSweptSphere>(attach, KxGeomType::LINE_SWEPT_SPHERE);
    if (!swept || !shapeOf<KxGeomLineSweptSphere>(local, KxGeomType::LINE_SWEPT_SPHERE))
        return;
    swept->mCapsule = getWorldSweptSphere(local);
    swept->mCapsule.p0 = swept->mCapsule.p1;
    *outBefore = swept->mCapsule.p1;
}

bool cAttachPlacement::getWorldBox(const KxGeometry* local, KxAABB* out) const
{
    switch (static_cast<KxGeomType>(local->getType())) {
        case KxGeomType::SPHERE: {
            const KxSphere s = getWorldSphere(local);
            *out = grownBox(s.getPos(), s.getPos(), s.r);
            return true;
        }
        case KxGeomType::CAPSULE: {
            const KxCapsule c = getWorldCapsule(local);
            *out = grownBox(c.p0, c.p1, c.r);
            return true;
        }
        case KxGeomType::LINE_SWEPT_SPHERE: {
            const KxCapsule c = getWorldSweptSphere(local);
            *out = grownBox(c.p0, c.p1, c.r);
            return true;
        }
        case KxGeomType::CYLINDER: {
            KxGeomCylinder world;
            world.mCylinder = getWorldCylinder(local);
            KxVector3 min;
            KxVector3 max;
            world.getAABB(&min, &max);
            *out = {KxVector3(min.x, min.y, min.z), KxVector3(max.x, max.y, max.z)};
            return true;
        }
        case KxGeomType::OBB: {
            const KxOBB box = getWorldOBB(local);
            const KxVector3 centre = translation(box.coord);
            KxVector3 reach;
            for (int axis = 0; axis < 3; ++axis) {
                const KxVector3 row(box.coord.m[axis][0], box.coord.m[axis][1], box.coord.m[axis][2]);
                reach += KxVector3(std::fabs(row.x), std::fabs(row.y), std::fabs(row.z)) * box.extent[axis];
            }
            *out = {centre - reach, centre + reach};
            return true;
        }
        default:
            return false;
    }
}

KxCapsule cAttachPlacement::span(float r) const
{
    const KxVector3 a = translation(mJoint0);
    const KxVector3 b = translation(mJoint1);
    const KxVector3 d = b - a;
    const KxVector3 u = d.getNormalized();
    KxCapsule c{a + u * r, b - u * r, r};
    // Joints closer than the two radii: the points would cross, so they sit
    // one unit either side of the midpoint instead.
    const KxVector3 e = (c.p1 - c.p0).getNormalized();
    if (e.dot(u) < 0.0f) {
        const KxVector3 m = a + d * 0.5f;
        c.p0 = m - u;
        c.p1 = m + u;
    }
    return c;
}

KxSphere cAttachPlacement::worldSphere(const KxSphere& local) const
{
    if (!mbModel)
        return local;
    KxVector3 c = local.getPos();
    switch (mMode) {
        case kModeModel:
        case kModeMatrix:
        case kModeSpan:
            c = mJoint0.transformPoint(c);
            break;
        case kModeTranslate:
            c += translation(mJoint0);
            break;
        case kModeJointPos:
            c = translation(mJoint0);
            break;
        default:
            break;
    }
    return {c.x, c.y, c.z, worldRadius(local.r)};
}

KxCapsule cAttachPlacement::worldCapsule(const KxCapsule& local) const
{
    if (!mbModel)
        return local;
    const float r = worldRadius(local.r);
    switch (mMode) {
        case kModeModel:
        case kModeMatrix:
            return {mJoint0.transformPoint(local.p0), mJoint1.transformPoint(local.p1), r};
        case kModeTranslate:
            return {local.p0 + translation(mJoint0), local.p1 + translation(mJoint1), r};
        case kModeJointPos:
            return {translation(mJoint0), translation(mJoint1), r};
        case kModeSpan:
            return span(r);
        default:
            return {local.p0, local.p1, r};
    }
}

KxCylinder cAttachPlacement::worldCylinder(const KxCylinder& local) const
{
    if (!mbModel)
        return local;
    const float r = worldRadius(local.r);
    switch (mMode) {
        case kModeModel:
        case kModeMatrix:
            return {mJoint0.transformPoint(local.p0), mJoint0.transformPoint(local.p1), r};
        case kModeTranslate:
            return {local.p0 + translation(mJoint0), local.p1 + translation(mJoint0), r};
        case kModeJointPos:
            return {translation(mJoint0), translation(mJoint0), r};
        default:
            return {local.p0, local.p1, r};
    }
}

KxCapsule cAttachPlacement::worldSweptSphere(const KxCapsule& local) const
{
    if (!mbModel)
        return local;
    const float r = worldRadius(local.r);
    switch (mMode) {
        case kModeModel:
        case kModeMatrix:
            return {mBeforePos, mJoint0.transformPoint(local.p1), r};
        case kModeTranslate:
            return {mBeforePos, local.p1 + translation(mJoint0), r};
        case kModeJointPos:
            return {mBeforePos, translation(mJoint0), r};
        default:
            return {local.p0, local.p1, r};
    }
}

KxOBB cAttachPlacement::worldOBB(const KxOBB& local) const
{
    if (!mbModel)
        return local;
    const KxVector3 extent = multiply(local.extent, mScale);
    switch (mMode) {
        case kModeModel:
        case kModeMatrix:
            return {local.coord * mJoint0, extent};
        case kModeTranslate:
            return {withTranslation(local.coord, translation(local.coord) + translation(mJoint0)), extent};
        case kModeJointPos:
            return {withTranslation(local.coord, translation(mJoint0)), extent};
        default:
            return {local.coord, extent};
    }
}

KxSphere cAttachPlacement::localSphere(const KxSphere& world, const KxSphere& local) const
{
    if (!mbModel)
        return world;
    KxVector3 c = local.getPos();
    switch (mMode) {
        case kModeModel:
        case kModeMatrix:
        case kModeSpan:
            c = mJoint0.getInverse().transformPoint(world.getPos());
            break;
        case kModeTranslate:
            c = world.getPos() - translation(mJoint0);
            break;
        case kModeJointPos:
            c = {};
            break;
        default:
            if (mbOtherModeSetsCentre)
                c = world.getPos();
            break;
    }
    return {c.x, c.y, c.z, localRadius(world.r)};
}

KxCapsule cAttachPlacement::localCapsule(const KxCapsule& world, const KxCapsule& local) const
{
    if (!mbModel)
        return world;
    const float r = localRadius(world.r);
    switch (mMode) {
        case kModeModel:
        case kModeMatrix:
            return {mJoint0.getInverse().transformPoint(world.p0), mJoint1.getInverse().transformPoint(world.p1), r};
        case kModeTranslate:
            return {world.p0 - translation(mJoint0), world.p1 - translation(mJoint1), r};
        case kModeJointPos:
        case kModeSpan:
            return {{}, {}, r};
        default:
            return {local.p0, local.p1, r};
    }
}

KxCylinder cAttachPlacement::localCylinder(const KxCylinder& world, const KxCylinder& local) const
{
    if (!mbModel)
        return world;
    const float r = localRadius(world.r);
    switch (mMode) {
        case kModeModel:
        case kModeMatrix: {
            const KxMatrix44 inverse = mJoint0.getInverse();
            return {inverse.transformPoint(world.p0), inverse.transformPoint(world.p1), r};
        }
        case kModeTranslate:
            return {world.p0 - translation(mJoint0), world.p1 - translation(mJoint0), r};
        case kModeJointPos:
            return {{}, {}, r};
        default:
            return {local.p0, local.p1, r};
    }
}

KxCapsule cAttachPlacement::localSweptSphere(const KxCapsule& world, const KxCapsule& local, KxVector3* outBefore) const
{
    KxVector3 e;
    if (!mbModel) {
        e = world.p1;
    } else {
        switch (mMode) {
            case kModeModel:
            case kModeMatrix:
                e = mJoint0.getInverse().transformPoint(world.p1);
                break;
            case kModeTranslate:
                e = world.p1 - translation(mJoint0);
                break;
            case kModeJointPos:
                break;
            default:
                return {local.p0, local.p1, localRadius(world.r)};
        }
    }
    *outBefore = e;
    return {e, e, mbModel ? localRadius(world.r) : world.r};
}

KxOBB cAttachPlacement::localOBB(const KxOBB& world, const KxOBB& local) const
{
    if (!mbModel)
        return world;
    const KxVector3 extent = divide(world.extent, mScale);
    switch (mMode) {
        case kModeModel:
        case kModeMatrix:
            return {world.coord * mJoint0.getInverse(), extent};
        case kModeTranslate:
            return {withTranslation(world.coord, translation(world.coord) - translation(mJoint0)), extent};
        case kModeJointPos:
            return {withTranslation(local.coord, {}), extent};
        default:
            return {local.coord, extent};
    }
}

} // namespace nCollision
