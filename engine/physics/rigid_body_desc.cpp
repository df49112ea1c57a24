#include "engine/physics/rigid_body_desc.h"

namespace nPhysics {

namespace {

// The common steps of the four add operations; Shape is the geometry class,
// the three functions its mass, tensor and list appender.
template <class Shape>
void addShape(RigidBodyDesc& desc, const Shape& shape, float density, int16_t attribute, uint32_t flags,
              float (*massOf)(const Shape&, float), KxMatrix44 (*tensorOf)(const Shape&, float),
              uint32_t (*append)(ShapeList&, const Shape&, uint32_t))
{
    if (desc.mShapeList.mCount >= ShapeList::kCapacity)
        return;
    const float m = massOf(shape, density);
    if (flags & RigidBodyDesc::FLAG_SHAPE)
        append(desc.mShapeList, shape, static_cast<uint32_t>(attribute));
    if (flags & RigidBodyDesc::FLAG_MASS)
        desc.mMass.add(m);
    if (flags & RigidBodyDesc::FLAG_INERTIA)
        desc.mInertia.add(tensorOf(shape, m));
}

} // namespace

void RigidBodyDesc::addSphere(const KxGeomSphere& shape, float density, int16_t attribute, uint32_t flags)
{
    addShape(*this, shape, density, attribute, flags, &Mass::calcSphere, &InertiaTensor::calcSphere,
             &ShapeList::addSphere);
}

void RigidBodyDesc::addCapsule(const KxGeomCapsule& shape, float density, int16_t attribute, uint32_t flags)
{
    addShape(*this, shape, density, attribute, flags, &Mass::calcCapsule, &InertiaTensor::calcCapsule,
             &ShapeList::addCapsule);
}

void RigidBodyDesc::addCylinder(const KxGeomCylinder& shape, float density, int16_t attribute, uint32_t flags)
{
    addShape(*this, shape, density, attribute, flags, &Mass::calcCylinder, &InertiaTensor::calcCylinder,
             &ShapeList::addCylinder);
}

void RigidBodyDesc::addBox(const KxGeomOBB& shape, float density, int16_t attribute, uint32_t flags)
{
    addShape(*this, shape, density, attribute, flags, &Mass::calcBox, &InertiaTensor::calcBox, &ShapeList::addBox);
}

} // namespace nPhysics
