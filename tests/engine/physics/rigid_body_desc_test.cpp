#include "engine/physics/rigid_body_desc.h"

#include <gtest/gtest.h>

#include "engine/math/geometry/geom_capsule.h"
#include "engine/math/geometry/geom_cylinder.h"
#include "engine/math/geometry/geom_obb.h"
#include "engine/math/geometry/geom_sphere.h"

namespace {

using nPhysics::InertiaTensor;
using nPhysics::Mass;
using nPhysics::RigidBodyDesc;
using nPhysics::Shape;
using nPhysics::ShapeList;

struct Shapes {
    KxGeomSphere sphere;
    KxGeomCapsule capsule;
    KxGeomCylinder cylinder;
    KxGeomOBB box;

    Shapes()
    {
        sphere.mSphere = {0.0f, 1.0f, 0.0f, 0.5f};
        capsule.mCapsule = {{0.0f, 2.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, 0.25f};
        cylinder.mCylinder = {{1.0f, 0.0f, 0.0f}, {-1.0f, 0.0f, 0.0f}, 0.5f};
        box.mOBB.coord.setRow(3, {0.0f, 0.0f, 2.0f, 1.0f});
        box.mOBB.extent = {0.5f, 1.0f, 1.5f};
    }
};

float diagonalSum(const KxMatrix44& m)
{
    return m.m[0][0] + m.m[1][1] + m.m[2][2];
}

TEST(PhysicsRigidBodyDesc, FlagBitsActIndependently)
{
    const Shapes s;
    const float m = Mass::calcSphere(s.sphere, 1000.0f);
    const KxMatrix44 tensor = InertiaTensor::calcSphere(s.sphere, m);
    for (uint32_t flags = 0; flags < 8; ++flags) {
        SCOPED_TRACE(flags);
        RigidBodyDesc desc;
        desc.addSphere(s.sphere, 1000.0f, 3, flags);
        EXPECT_EQ(desc.mShapeList.mCount, (flags & RigidBodyDesc::FLAG_SHAPE) ? 1u : 0u);
        EXPECT_FLOAT_EQ(desc.mMass.mMass, (flags & RigidBodyDesc::FLAG_MASS) ? m : 0.0f);
        // The tensor is the shape's for its own mass, whether or not the mass is added.
        EXPECT_FLOAT_EQ(desc.mInertia.mLocal.m[0][0], (flags & RigidBodyDesc::FLAG_INERTIA) ? tensor.m[0][0] : 0.0f);
    }
}

TEST(PhysicsRigidBodyDesc, ShapesOfEveryKindSumAndFillTheList)
{
    const Shapes s;
    const uint32_t all = RigidBodyDesc::FLAG_SHAPE | RigidBodyDesc::FLAG_INERTIA | RigidBodyDesc::FLAG_MASS;
    RigidBodyDesc desc;
    desc.addSphere(s.sphere, 1000.0f, 1, all);
    desc.addCapsule(s.capsule, 500.0f, 2, all);
    desc.addCylinder(s.cylinder, 800.0f, -1, all);
    desc.addBox(s.box, 200.0f, 4, all);

    const float masses[4] = {Mass::calcSphere(s.sphere, 1000.0f), Mass::calcCapsule(s.capsule, 500.0f),
                             Mass::calcCylinder(s.cylinder, 800.0f), Mass::calcBox(s.box, 200.0f)};
    const float total = masses[0] + masses[1] + masses[2] + masses[3];
    EXPECT_NEAR(desc.mMass.mMass, total, 1e-5f);
    EXPECT_NEAR(desc.mMass.mInverseMass, 1.0f / total, 1e-5f);
    const float expectedTrace = diagonalSum(InertiaTensor::calcSphere(s.sphere, masses[0])) +
                                diagonalSum(InertiaTensor::calcCapsule(s.capsule, masses[1])) +
                                diagonalSum(InertiaTensor::calcCylinder(s.cylinder, masses[2])) +
                                diagonalSum(InertiaTensor::calcBox(s.box, masses[3]));
    EXPECT_NEAR(diagonalSum(desc.mInertia.mLocal), expectedTrace, 1e-4f);

    ASSERT_EQ(desc.mShapeList.mCount, 4u);
    struct Expected {
        uint32_t type;
        uint32_t material;
        KxVector4 row0;
    };
    const Expected expected[4] = {
        {Shape::TYPE_SPHERE, 1, {0.0f, 1.0f, 0.0f, 0.5f}},
        {Shape::TYPE_CAPSULE, 2, {0.0f, 2.0f, 0.0f, 0.0f}},
        {Shape::TYPE_CYLINDER, 0xFFFFFFFF, {1.0f, 0.0f, 0.0f, 0.0f}},
        {Shape::TYPE_BOX, 4, {0.0f, 0.0f, 2.0f, 0.0f}},
    };
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const Shape& e = desc.mShapeList.mShapes[i];
        EXPECT_EQ(e.mType, expected[i].type);
        EXPECT_EQ(e.mMaterial, expected[i].material);
        EXPECT_EQ(e.mAttribute, 0u);
        EXPECT_EQ(e.mRows[0].x, expected[i].row0.x);
        EXPECT_EQ(e.mRows[0].y, expected[i].row0.y);
        EXPECT_EQ(e.mRows[0].z, expected[i].row0.z);
        EXPECT_EQ(e.mRows[0].w, expected[i].row0.w);
    }
    EXPECT_EQ(desc.mShapeList.mShapes[1].mRows[2].x, 0.25f); // capsule radius
    EXPECT_EQ(desc.mShapeList.mShapes[3].mRows[3].z, 1.0f);  // box axis 2
    EXPECT_EQ(desc.mShapeList.mShapes[3].mRows[3].w, 1.5f);  // box half extent 2
    EXPECT_EQ(desc.mShapeList.mGroupMask, 0x7FFFFFFFu);
    EXPECT_EQ(desc.mShapeList.mFilterMask, 0x3FFFFFFFu);
}

TEST(PhysicsRigidBodyDesc, AFifthShapeChangesNothing)
{
    const Shapes s;
    const uint32_t all = RigidBodyDesc::FLAG_SHAPE | RigidBodyDesc::FLAG_INERTIA | RigidBodyDesc::FLAG_MASS;
    RigidBodyDesc desc;
    for (int i = 0; i < 4; ++i)
        desc.addSphere(s.sphere, 1000.0f, static_cast<int16_t>(i), all);
    const float mass = desc.mMass.mMass;
    const KxMatrix44 tensor = desc.mInertia.mLocal;
    const Shape last = desc.mShapeList.mShapes[3];

    desc.addBox(s.box, 1000.0f, 9, all);
    desc.addCapsule(s.capsule, 1000.0f, 9, all);
    desc.addCylinder(s.cylinder, 1000.0f, 9, all);
    desc.addSphere(s.sphere, 1000.0f, 9, all);

    EXPECT_EQ(desc.mShapeList.mCount, 4u);
    EXPECT_EQ(desc.mMass.mMass, mass);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(desc.mInertia.mLocal.m[r][c], tensor.m[r][c]);
    EXPECT_EQ(desc.mShapeList.mShapes[3].mType, last.mType);
    EXPECT_EQ(desc.mShapeList.mShapes[3].mMaterial, last.mMaterial);
}

TEST(PhysicsShapeList, AppendersReturnTheMaterialAndIgnoreAFullList)
{
    const Shapes s;
    ShapeList list;
    for (uint32_t i = 0; i < ShapeList::kCapacity; ++i)
        EXPECT_EQ(ShapeList::addCylinder(list, s.cylinder, 10 + i), 10 + i);
    EXPECT_EQ(ShapeList::addSphere(list, s.sphere, 99), 99u);
    EXPECT_EQ(list.mCount, ShapeList::kCapacity);
    EXPECT_EQ(list.mShapes[3].mMaterial, 13u);
}

} // namespace
