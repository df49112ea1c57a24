#include "engine/physics/static_contact.h"

#include <cmath>

#include "engine/math/geometry/geom_capsule.h"
#include "engine/math/geometry/geom_cylinder.h"
#include "engine/math/geometry/geom_obb.h"
#include "engine/math/geometry/geom_sphere.h"
#include "engine/physics/mpr.h"
#include "engine/physics/pair_contact.h"
#include "engine/physics/triangle_contact.h"

namespace nPhysics {

namespace {

// Lowest dot product of a moving shape's face contact normal with the face normal.
constexpr float kFaceNormalDot = 0.8f;
// How far a contact point on the triangle is moved along the normal's
// in-plane part before its region is read.
constexpr float kRegionNudge = 0.001f;
constexpr float kEpsilon = 1.1920929e-7f;

// The region of a contact point on the triangle. The point lies on the
// triangle, so one on an edge reads as the face; moved a little the way the
// normal leans across the plane, an edge contact at a slant reads as its edge.
uint32_t contactRegion(const ContactPoint& c, const Shape::Triangle& t)
{
    const KxVector3 n = c.mRows[2].getVector3(), f = t.mNormal.getVector3();
    KxVector3 lean = n - f * n.dot(f);
    const float length = lean.length();
    lean = length > kEpsilon ? lean * (kRegionNudge / length) : KxVector3{};
    return classifyTriangleRegion(c.mRows[1].getVector3() + lean, t.mCorners[0].getVector3(),
                                  t.mCorners[1].getVector3(), t.mCorners[2].getVector3());
}

// The point transformed projectively: divided by its fourth coordinate
// (factor 0 when that is 0).
KxVector3 transformed(const KxMatrix44& m, const KxVector3& p)
{
    const KxVector4 t = m.transform(KxVector4(p, 1.0f));
    const float f = t.w != 0.0f ? 1.0f / t.w : 0.0f;
    return {t.x * f, t.y * f, t.z * f};
}

} // namespace

bool makeStaticPrimitiveShape(const KxGeometry& primitive, const KxMatrix44& matrix, Shape* out)
{
    switch (KxGeomType(primitive.getType())) {
        case KxGeomType::SPHERE: {
            const KxSphere& s = static_cast<const KxGeomSphere&>(primitive).mSphere;
            const KxVector3 c = transformed(matrix, s.getPos());
            Shape::setSphere(*out, {c.x, c.y, c.z, s.r});
            return true;
        }
        case KxGeomType::CAPSULE: {
            const KxCapsule& c = static_cast<const KxGeomCapsule&>(primitive).mCapsule;
            Shape::setCapsule(*out, {transformed(matrix, c.p0), transformed(matrix, c.p1), c.r});
            return true;
        }
        case KxGeomType::CYLINDER: {
            const KxCylinder& c = static_cast<const KxGeomCylinder&>(primitive).mCylinder;
            Shape::setCylinder(*out, {transformed(matrix, c.p0), transformed(matrix, c.p1), c.r});
            return true;
        }
        case KxGeomType::OBB: {
            const KxOBB& b = static_cast<const KxGeomOBB&>(primitive).mOBB;
            KxOBB world;
            world.coord = KxMatrix44{};
            float extents[3] = {b.extent.x, b.extent.y, b.extent.z};
            for (int k = 0; k < 3; ++k) {
                const KxVector3 axis = matrix.transformVector(b.coord.getRow(k).getVector3());
                const float length = axis.length();
                extents[k] *= length;
                world.coord.setRow(k, KxVector4(length > 0.0f ? axis * (1.0f / length) : axis, 0.0f));
            }
            world.coord.setRow(3, KxVector4(matrix.transformPoint(b.coord.getRow(3).getVector3()), 1.0f));
            world.extent = {extents[0], extents[1], extents[2]};
            Shape::setBox(*out, world);
            return true;
        }
        default:
            return false;
    }
}

uint32_t fileStaticContacts(ContactPoint* cache, const ShapeList& body, const Shape& staticShape,
                            uint32_t staticMaterial)
{
    const bool moving = (body.mFlags & ShapeList::kMoving) != 0;
    const KxVector3 motion = body.mBounds[2].getVector3();
    const bool triangle = staticShape.mType == Shape::TYPE_TRIANGLE;
    const uint32_t attribute = staticShape.mAttribute;
    const Shape::Triangle face = triangle ? Shape::getTriangle(staticShape) : Shape::Triangle{};
    const KxVector3 faceNormal = face.mNormal.getVector3();
    uint32_t filed = 0;
    for (uint32_t i = 0; i < body.mCount && i < ShapeList::kCapacity; ++i) {
        const Shape& shape = body.mShapes[i];
        ContactPoint c;
        if (moving) {
            if (!collideSwept(Shape::translate(shape, KxVector4(-motion, 0.0f)), motion, staticShape, KxVector3{}, &c))
                continue;
        } else if ((triangle && !preTestStatic(shape, staticShape)) || !collidePair(shape, staticShape, &c)) {
            continue;
        }
        if (triangle) {
            const KxVector3 normal = c.mRows[2].getVector3();
            const float facing = normal.dot(faceNormal);
            if (moving) {
                const uint32_t region = contactRegion(c, face);
                if (region != REGION_FACE ? !(attribute & (1u << region)) : facing < kFaceNormalDot)
                    continue;
            } else if (facing < 0.0f) {
                continue;
            }
            if ((attribute & kOneSidedTriangle) &&
                (Shape::getCentre(shape).getVector3() - c.mRows[1].getVector3()).dot(normal) < 0.0f)
                continue;
        }
        if (storeStaticContact(cache, c, shape.mMaterial, staticMaterial))
            ++filed;
    }
    return filed;
}

} // namespace nPhysics
