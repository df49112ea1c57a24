#include "engine/physics/shape_list.h"

#include "engine/math/geometry/geom_capsule.h"
#include "engine/math/geometry/geom_cylinder.h"
#include "engine/math/geometry/geom_obb.h"
#include "engine/math/geometry/geom_sphere.h"

namespace nPhysics {

namespace {

// The next free entry with its header written; null when the list is full.
ShapeList::Entry* appendEntry(ShapeList& list, ShapeList::Kind kind, uint32_t attribute)
{
    if (list.mCount >= ShapeList::kCapacity)
        return nullptr;
    ShapeList::Entry& e = list.mEntries[list.mCount++];
    e = ShapeList::Entry{};
    e.mKind = kind;
    e.mAttribute = attribute;
    return &e;
}

void copySegment(ShapeList::Entry& e, const KxVector3& p0, const KxVector3& p1, float r)
{
    e.mGeometry[0] = KxVector4(p0, 0.0f);
    e.mGeometry[1] = KxVector4(p1, 0.0f);
    e.mGeometry[2] = KxVector4(r, 0.0f, 0.0f, 0.0f);
}

} // namespace

uint32_t ShapeList::addSphere(ShapeList& list, const KxGeomSphere& shape, uint32_t attribute)
{
    if (Entry* e = appendEntry(list, KIND_SPHERE, attribute)) {
        const KxSphere& s = shape.mSphere;
        e->mGeometry[0] = KxVector4(s.x, s.y, s.z, s.r);
    }
    return attribute;
}

uint32_t ShapeList::addCapsule(ShapeList& list, const KxGeomCapsule& shape, uint32_t attribute)
{
    if (Entry* e = appendEntry(list, KIND_CAPSULE, attribute))
        copySegment(*e, shape.mCapsule.p0, shape.mCapsule.p1, shape.mCapsule.r);
    return attribute;
}

uint32_t ShapeList::addCylinder(ShapeList& list, const KxGeomCylinder& shape, uint32_t attribute)
{
    if (Entry* e = appendEntry(list, KIND_CYLINDER, attribute))
        copySegment(*e, shape.mCylinder.p0, shape.mCylinder.p1, shape.mCylinder.r);
    return attribute;
}

uint32_t ShapeList::addBox(ShapeList& list, const KxGeomOBB& shape, uint32_t attribute)
{
    if (Entry* e = appendEntry(list, KIND_BOX, attribute)) {
        for (int r = 0; r < 4; ++r)
            e->mGeometry[r] = shape.mOBB.coord.getRow(r);
        e->mGeometry[4] = KxVector4(shape.mOBB.extent, 0.0f);
    }
    return attribute;
}

} // namespace nPhysics
