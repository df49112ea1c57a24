#include "engine/collision/attach_placement.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using nCollision::cAttachPlacement;

void expectNear(const KxVector3& a, const KxVector3& b, const char* what, uint32_t mode)
{
    EXPECT_NEAR(a.x, b.x, 1e-5f) << what << " mode " << mode;
    EXPECT_NEAR(a.y, b.y, 1e-5f) << what << " mode " << mode;
    EXPECT_NEAR(a.z, b.z, 1e-5f) << what << " mode " << mode;
}

KxVector3 rowOf(const KxMatrix44& m, int r)
{
    return {m.m[r][0], m.m[r][1], m.m[r][2]};
}

// Joint 0 turned 90 degrees about Z at (10, 0, 0), joint 1 unturned at
// (0, 20, 0); model scale (1, 2, 3); a swept sphere last ended at (5, 5, 5).
cAttachPlacement placement(uint32_t mode)
{
    cAttachPlacement p;
    p.mbModel = true;
    p.mMode = mode;
    p.mJoint0 = KxMatrix44({0, 1, 0, 0}, {-1, 0, 0, 0}, {0, 0, 1, 0}, {10, 0, 0, 1});
    p.mJoint1.setRow(3, {0, 20, 0, 1});
    p.mScale = {1, 2, 3};
    p.mMaxScale = 3;
    p.mBeforePos = {5, 5, 5};
    return p;
}

TEST(AttachPlacement, WorldShapesByKindAndMode)
{
    const KxSphere sphere{1, 0, 0, 0.5f};
    const KxCapsule capsule{{1, 0, 0}, {0, 1, 0}, 0.5f};
    const KxCylinder cylinder{{1, 0, 0}, {0, 1, 0}, 0.5f};
    KxOBB box{KxMatrix44::IDENTITY, {1, 1, 1}};
    box.coord.setRow(3, {1, 0, 0, 1});
    struct Case {
        uint32_t mode;
        KxVector3 sphere;
        KxVector3 capsule0, capsule1;
        KxVector3 cylinder0, cylinder1;
        KxVector3 sweptEnd; // the swept sphere's start is the last end in modes 0-3
        KxVector3 boxRow0, boxCentre;
    };
    const Case cases[] = {
        {0, {10, 1, 0}, {10, 1, 0}, {0, 21, 0}, {10, 1, 0}, {9, 0, 0}, {9, 0, 0}, {0, 1, 0}, {10, 1, 0}},
        {1, {11, 0, 0}, {11, 0, 0}, {0, 21, 0}, {11, 0, 0}, {10, 1, 0}, {10, 1, 0}, {1, 0, 0}, {11, 0, 0}},
        {2, {10, 1, 0}, {10, 1, 0}, {0, 21, 0}, {10, 1, 0}, {9, 0, 0}, {9, 0, 0}, {0, 1, 0}, {10, 1, 0}},
        {3, {10, 0, 0}, {10, 0, 0}, {0, 20, 0}, {10, 0, 0}, {10, 0, 0}, {10, 0, 0}, {1, 0, 0}, {10, 0, 0}},
        {4, {10, 1, 0}, {}, {}, {1, 0, 0}, {0, 1, 0}, {0, 1, 0}, {1, 0, 0}, {1, 0, 0}},
        {9, {1, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0, 1, 0}, {0, 1, 0}, {1, 0, 0}, {1, 0, 0}},
    };
    for (const Case& c : cases) {
        const cAttachPlacement p = placement(c.mode);
        const KxSphere s = p.worldSphere(sphere);
        expectNear(s.getPos(), c.sphere, "sphere", c.mode);
        EXPECT_FLOAT_EQ(s.r, 1.5f) << "radius times the largest scale, mode " << c.mode;
        if (c.mode != cAttachPlacement::kModeSpan) {
            const KxCapsule k = p.worldCapsule(capsule);
            expectNear(k.p0, c.capsule0, "capsule p0", c.mode);
            expectNear(k.p1, c.capsule1, "capsule p1", c.mode);
        }
        const KxCylinder y = p.worldCylinder(cylinder);
        expectNear(y.p0, c.cylinder0, "cylinder p0", c.mode);
        expectNear(y.p1, c.cylinder1, "cylinder p1", c.mode);
        const KxCapsule w = p.worldSweptSphere(capsule);
        expectNear(w.p0, c.mode <= 3 ? KxVector3(5, 5, 5) : capsule.p0, "swept start", c.mode);
        expectNear(w.p1, c.sweptEnd, "swept end", c.mode);
        const KxOBB b = p.worldOBB(box);
        expectNear(rowOf(b.coord, 0), c.boxRow0, "box row 0", c.mode);
        expectNear(rowOf(b.coord, 3), c.boxCentre, "box centre", c.mode);
        expectNear(b.extent, {1, 2, 3}, "box extents times the scale", c.mode);
        EXPECT_EQ(b.coord.m[3][3], 1.0f);
    }
    cAttachPlacement none = placement(2);
    none.mbModel = false;
    EXPECT_EQ(none.worldSphere(sphere).r, 0.5f) << "no model: the local shape as it is";
    expectNear(none.worldOBB(box).extent, {1, 1, 1}, "no model", 2);
}

TEST(AttachPlacement, SpanSitsInsideTheJointsOrCrossesToTheMidpoint)
{
    struct Case {
        float apart;
        KxVector3 p0, p1;
    };
    // Radius 0.3 along +X from the origin.
    const Case cases[] = {{2.0f, {0.3f, 0, 0}, {1.7f, 0, 0}}, {0.4f, {-0.8f, 0, 0}, {1.2f, 0, 0}}};
    for (const Case& c : cases) {
        cAttachPlacement p;
        p.mbModel = true;
        p.mMode = cAttachPlacement::kModeSpan;
        p.mJoint1.setRow(3, {c.apart, 0, 0, 1});
        const KxCapsule k = p.worldCapsule({{}, {}, 0.3f});
        expectNear(k.p0, c.p0, "span p0", 4);
        expectNear(k.p1, c.p1, "span p1", 4);
    }
}

TEST(AttachPlacement, WritingAWorldShapeStoresTheLocalShapeThatGivesItBack)
{
    const KxSphere sphere{1, 2, 3, 0.5f};
    const KxCapsule capsule{{1, 0, 0}, {0, 1, 4}, 0.5f};
    const KxCylinder cylinder{{1, 0, 0}, {0, 1, 4}, 0.5f};
    KxOBB box{KxMatrix44({0, 0, 1, 0}, {0, 1, 0, 0}, {-1, 0, 0, 0}, {1, 2, 3, 1}), {1, 1, 1}};
    for (uint32_t mode : {0u, 1u, 2u}) {
        const cAttachPlacement p = placement(mode);
        const KxSphere s = p.localSphere(p.worldSphere(sphere), {});
        expectNear(s.getPos(), sphere.getPos(), "sphere", mode);
        EXPECT_FLOAT_EQ(s.r, sphere.r);
        const KxCapsule k = p.localCapsule(p.worldCapsule(capsule), {});
        expectNear(k.p0, capsule.p0, "capsule p0", mode);
        expectNear(k.p1, capsule.p1, "capsule p1", mode);
        const KxCylinder y = p.localCylinder(p.worldCylinder(cylinder), {});
        expectNear(y.p1, cylinder.p1, "cylinder", mode);
        const KxOBB b = p.localOBB(p.worldOBB(box), {});
        expectNear(rowOf(b.coord, 2), rowOf(box.coord, 2), "box axis", mode);
        expectNear(rowOf(b.coord, 3), rowOf(box.coord, 3), "box centre", mode);
        expectNear(b.extent, box.extent, "box extents", mode);
        KxVector3 before;
        const KxCapsule w = p.localSweptSphere(p.worldSweptSphere(capsule), {}, &before);
        expectNear(w.p0, capsule.p1, "swept: both points at the end", mode);
        expectNear(w.p1, capsule.p1, "swept end", mode);
        expectNear(before, capsule.p1, "swept: the sweep restarts there", mode);
    }
    // World sphere radius 6 under scale (1, 2, 3) is local radius 2; world
    // half extents (2, 4, 6) are local (2, 2, 2).
    const cAttachPlacement p = placement(2);
    EXPECT_FLOAT_EQ(p.localSphere({0, 0, 0, 6}, {}).r, 2.0f);
    expectNear(p.localOBB({KxMatrix44::IDENTITY, {2, 4, 6}}, {}).extent, {2, 2, 2}, "extents", 2);
    // The joint-position modes put written points at the joint; others keep
    // the local shape.
    const KxCapsule local{{7, 7, 7}, {8, 8, 8}, 1};
    expectNear(placement(3).localCapsule(capsule, local).p1, {}, "mode 3", 3);
    expectNear(placement(4).localCapsule(capsule, local).p0, {}, "mode 4", 4);
    expectNear(placement(9).localCapsule(capsule, local).p1, local.p1, "other modes", 9);
    expectNear(placement(4).localCylinder(cylinder, {local.p0, local.p1, 1}).p0, local.p0, "span cylinder", 4);
    cAttachPlacement none = placement(2);
    none.mbModel = false;
    EXPECT_EQ(none.localSphere({4, 5, 6, 7}, {}).r, 7.0f) << "no model: the world shape as given";
}

} // namespace
