#include "engine/physics/mass.h"

#include <gtest/gtest.h>

#include "engine/core/property/property.h"
#include "engine/core/property/property_list.h"
#include "engine/math/geometry/geom_capsule.h"
#include "engine/math/geometry/geom_cylinder.h"
#include "engine/math/geometry/geom_obb.h"
#include "engine/math/geometry/geom_sphere.h"

namespace {

using nPhysics::Mass;

TEST(PhysicsMass, SetAndAddKeepTheInverseExactOrZero)
{
    struct Case {
        const char* what;
        float start;
        float added; // NaN: set(start) only
        float mass;
        float inverse;
    };
    const float setOnly = std::nanf("");
    const Case cases[] = {
        {"set 2", 2.0f, setOnly, 2.0f, 0.5f},
        {"set 0", 0.0f, setOnly, 0.0f, 0.0f},
        {"set negative", -4.0f, setOnly, -4.0f, -0.25f},
        {"add to 2", 2.0f, 3.0f, 5.0f, 0.2f},
        {"add to 0", 0.0f, 0.25f, 0.25f, 4.0f},
        {"add the negated mass", 3.5f, -3.5f, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Mass m;
        m.set(c.start);
        if (!std::isnan(c.added))
            m.add(c.added);
        EXPECT_FLOAT_EQ(m.mMass, c.mass);
        EXPECT_FLOAT_EQ(m.mInverseMass, c.inverse);
    }
}

TEST(PhysicsMass, StartsAtZeroAndRegistersBothMembersInOrder)
{
    Mass m;
    EXPECT_EQ(m.mMass, 0.0f);
    EXPECT_EQ(m.mInverseMass, 0.0f);
    m.set(4.0f);
    KxPropertyList list;
    m.registerProperties(&list);
    ASSERT_EQ(list.getCount(), 2u);
    EXPECT_STREQ(list.getAt(0)->mName, "mMass");
    EXPECT_STREQ(list.getAt(1)->mName, "mInverseMass");
    for (uint32_t i = 0; i < 2; ++i) {
        EXPECT_EQ(list.getAt(i)->mType, KxProperty::TYPE_F32);
        EXPECT_EQ(list.getAt(i)->mAttr, 0);
    }
    EXPECT_FLOAT_EQ(list.getAt(1)->getF32(), 0.25f);
}

TEST(PhysicsMass, ShapeMassesAreVolumeTimesDensityPerThousand)
{
    KxGeomSphere unitSphere;
    unitSphere.mSphere = {5.0f, -1.0f, 2.0f, 1.0f};
    KxGeomCapsule capsule;
    capsule.mCapsule = {{0.0f, 0.0f, 0.0f}, {0.0f, 2.0f, 0.0f}, 1.0f};
    KxGeomCapsule pointCapsule;
    pointCapsule.mCapsule = {{1.0f, 1.0f, 1.0f}, {1.0f, 1.0f, 1.0f}, 1.0f};
    KxGeomCylinder cylinder;
    cylinder.mCylinder = {{1.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 4.0f}, 0.5f};
    KxGeomOBB box;
    box.mOBB.extent = {1.0f, 2.0f, 0.5f};

    struct Case {
        const char* what;
        float mass;
        float expected;
    };
    const Case cases[] = {
        {"unit sphere, density 1000", Mass::calcSphere(unitSphere, 1000.0f), 4.1887903f},
        {"capsule r 1, length 2", Mass::calcCapsule(capsule, 1000.0f), 6.2831855f + 4.1887903f},
        {"capsule of no length is a sphere", Mass::calcCapsule(pointCapsule, 1000.0f), 4.1887903f},
        {"cylinder r 0.5, length 4", Mass::calcCylinder(cylinder, 500.0f), 1.5707964f},
        {"box 2 x 4 x 1", Mass::calcBox(box, 100.0f), 0.8f},
        {"zero density", Mass::calcBox(box, 0.0f), 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_NEAR(c.mass, c.expected, 1e-5f);
    }
}

} // namespace
