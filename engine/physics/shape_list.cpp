#include "engine/physics/shape_list.h"

#include <algorithm>

#include "engine/math/geometry/geom_capsule.h"
#include "engine/math/geometry/geom_cylinder.h"
#include "engine/math/geometry/geom_obb.h"
#include "engine/math/geometry/geom_sphere.h"

namespace nPhysics {

namespace {

// The next entry, counted; null when the list is full.
Shape* appendShape(ShapeList& list)
{
    if (list.mCount >= ShapeList::kCapacity)
        return nullptr;
    return &list.mShapes[list.mCount++];
}

} // namespace

uint32_t ShapeList::addSphere(ShapeList& list, const KxGeomSphere& shape, uint32_t material)
{
    if (Shape* s = appendShape(list)) {
        Shape::setSphere(*s, shape.mSphere);
        s->mMaterial = material;
    }
    return material;
}

uint32_t ShapeList::addCapsule(ShapeList& list, const KxGeomCapsule& shape, uint32_t material)
{
    if (Shape* s = appendShape(list)) {
        Shape::setCapsule(*s, shape.mCapsule);
        s->mMaterial = material;
    }
    return material;
}

uint32_t ShapeList::addCylinder(ShapeList& list, const KxGeomCylinder& shape, uint32_t material)
{
    if (Shape* s = appendShape(list)) {
        Shape::setCylinder(*s, shape.mCylinder);
        s->mMaterial = material;
    }
    return material;
}

uint32_t ShapeList::addBox(ShapeList& list, const KxGeomOBB& shape, uint32_t material)
{
    if (Shape* s = appendShape(list)) {
        Shape::setBox(*s, shape.mOBB);
        s->mMaterial = material;
    }
    return material;
}

ShapeList& ShapeList::toWorld(const ShapeList& list, ShapeList& out, const KxMatrix44& transform)
{
    out.mCount = list.mCount;
    out.mFlags = list.mFlags;
    out.mGroupMask = list.mGroupMask;
    out.mFilterMask = list.mFilterMask;
    const uint32_t count = std::min(list.mCount, kCapacity);
    if (count == 0) {
        out.mBounds[0] = out.mBounds[1] = KxVector4{};
        return out;
    }
    Shape::Box box;
    Shape::transform(list.mShapes[0], out.mShapes[0], box, transform);
    out.mBounds[0] = box.mMax;
    out.mBounds[1] = box.mMin;
    for (uint32_t i = 1; i < count; ++i) {
        Shape::transform(list.mShapes[i], out.mShapes[i], box, transform);
        KxVector4& hi = out.mBounds[0];
        KxVector4& lo = out.mBounds[1];
        hi = {std::max(hi.x, box.mMax.x), std::max(hi.y, box.mMax.y), std::max(hi.z, box.mMax.z), 0.0f};
        lo = {std::min(lo.x, box.mMin.x), std::min(lo.y, box.mMin.y), std::min(lo.z, box.mMin.z), 0.0f};
    }
    return out;
}

} // namespace nPhysics
