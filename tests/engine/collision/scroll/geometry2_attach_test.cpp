#include <gtest/gtest.h>

#include <cmath>

#include "engine/collision/scroll/geometry2.h"
#include "engine/core/property/property.h"
#include "engine/core/property/property_list.h"
#include "engine/math/geometry/geom_capsule.h"
#include "engine/math/geometry/geom_cylinder.h"
#include "engine/math/geometry/geom_line_swept_sphere.h"
#include "engine/math/geometry/geom_obb.h"
#include "engine/math/geometry/geom_sphere.h"
#include "engine/model/model.h"
#include "tests/fixtures/lmt_writer.h"

namespace {

// A model at (100, 0, 0) turned 90 degrees about Y, scale (1, 2, 3); joint
// number 4 is joint 0 at (0, 10, 0), number 6 joint 1 at (0, 0, 20).
class AttachModel : public uModel {
public:
    AttachModel()
    {
        mPos = {100, 0, 0};
        const float h = std::sqrt(0.5f);
        mQuat = {0, h, 0, h};
        mScale = {1, 2, 3};
        move();
        mJoints.resize(2);
        mJoints[0].mWmat.setRow(3, {0, 10, 0, 1});
        mJoints[1].mWmat.setRow(3, {0, 0, 20, 1});
        mJointNumberTable[4] = 0;
        mJointNumberTable[6] = 1;
    }
};

template <class Shape>
Shape* worldOf(const rGeometry2::cGeometry& g)
{
    return static_cast<Shape*>(g.getAttachGeometry());
}

void expectAt(const KxVector3& p, float x, float y, float z, const char* what)
{
    EXPECT_NEAR(p.x, x, 1e-4f) << what;
    EXPECT_NEAR(p.y, y, 1e-4f) << what;
    EXPECT_NEAR(p.z, z, 1e-4f) << what;
}

TEST(Geometry2Attach, JointMatrixByModeAndScaleByFlag)
{
    AttachModel model;
    rGeometry2::cGeometry g;
    const KxGeomSphere sphere({1, 0, 0}, 2.0f);
    g.setGeometry(&sphere, true);
    g.mJointNo0 = 4;
    EXPECT_EQ(g.getJointMatrix(4).m[3][1], 0.0f) << "no model: identity";
    g.mpAttachModel = &model;
    struct Case {
        uint8_t mode;
        uint8_t joint;
        KxVector3 centre;
    };
    // Mode 0 turns (1, 0, 0) to (0, 0, -1) about Y and moves it to the model.
    const Case cases[] = {{0, 4, {100, 0, -1}}, {1, 4, {1, 10, 0}}, {2, 4, {1, 10, 0}},
                          {2, 9, {1, 0, 0}},    {3, 4, {1, 0, 0}},  {4, 4, {1, 0, 0}}};
    for (const Case& c : cases) {
        g.mAttachMode = c.mode;
        g.mJointNo0 = c.joint;
        const KxSphere s = g.getWorldSphere();
        expectAt(s.getPos(), c.centre.x, c.centre.y, c.centre.z, "sphere centre");
        EXPECT_FLOAT_EQ(s.r, 6.0f) << "radius times the largest scale, mode " << int(c.mode);
    }
    g.Scale = false;
    EXPECT_FLOAT_EQ(g.getWorldSphere().r, 2.0f);
    EXPECT_FLOAT_EQ(g.getMaxScale(), 1.0f);
}

TEST(Geometry2Attach, CylinderFollowsItsFirstJointAndCapsuleBoth)
{
    AttachModel model;
    rGeometry2::cGeometryArray array;
    const KxGeomCylinder cylinder;
    const KxGeomCapsule capsule({0, 0, 0}, {0, 1, 0}, 0.5f);
    array.createGeometry(&cylinder, true);
    array.createGeometry(&capsule, true);
    for (uint32_t i = 0; i < 2; ++i) {
        auto* g = static_cast<rGeometry2::cGeometry*>(array.getGeometry(i));
        g->mAttachMode = 2;
        g->mJointNo0 = 4;
        g->mJointNo1 = 6;
    }
    static_cast<KxGeomCylinder*>(array.getGeometryShape(0))->mCylinder = {{0, 0, 0}, {0, 1, 0}, 0.5f};
    array.setAttachModel(&model);
    array.update();
    const KxCylinder& y = static_cast<KxGeomCylinder*>(array.getAttachGeometry(0))->mCylinder;
    expectAt(y.p0, 0, 10, 0, "cylinder start at joint 0");
    expectAt(y.p1, 0, 11, 0, "cylinder end at joint 0 too");
    const KxCapsule& k = static_cast<KxGeomCapsule*>(array.getAttachGeometry(1))->mCapsule;
    expectAt(k.p0, 0, 10, 0, "capsule start at joint 0");
    expectAt(k.p1, 0, 1, 20, "capsule end at joint 1");
    const KxAABB& box = array.getGeometry(1)->getGeometryAABB();
    expectAt(box.minpos, -1.5f, -0.5f, -1.5f, "capsule box from the world shape");
    expectAt(box.maxpos, 1.5f, 11.5f, 21.5f, "capsule box from the world shape");
}

TEST(Geometry2Attach, SweptSphereSweepsFromTheLastEndUntilReset)
{
    AttachModel model;
    rGeometry2::cGeometryArray array;
    KxGeomLineSweptSphere swept;
    swept.mCapsule = {{0, 0, 0}, {0, 0, 0}, 0.25f};
    array.createGeometry(&swept, true);
    auto* g = static_cast<rGeometry2::cGeometry*>(array.getGeometry(0));
    g->mAttachMode = 1;
    g->mJointNo0 = 4;
    array.setAttachModel(&model);
    array.resetSweptSpheres();
    const KxCapsule& w = worldOf<KxGeomLineSweptSphere>(*g)->mCapsule;
    expectAt(w.p0, 0, 10, 0, "a reset sweep starts where it is");
    expectAt(w.p1, 0, 10, 0, "and ends there");

    model.mJoints[0].mWmat.setRow(3, {0, 12, 0, 1});
    array.update();
    model.mJoints[0].mWmat.setRow(3, {0, 15, 0, 1});
    array.update();
    expectAt(w.p0, 0, 12, 0, "the second refresh sweeps from the first one's end");
    expectAt(w.p1, 0, 15, 0, "to the new end");

    // Switched off and on again: the world shape is refreshed at once, and
    // the sweep is not restarted.
    array.setActive(false);
    model.mJoints[0].mWmat.setRow(3, {0, 20, 0, 1});
    array.setActive(true);
    expectAt(w.p0, 0, 15, 0, "switching on keeps the sweep's start");
    expectAt(w.p1, 0, 20, 0, "switching on refreshes");
    array.resetSweptSpheres();
    expectAt(w.p0, 0, 20, 0, "reset");
}

TEST(Geometry2Attach, WorldEntryWritesTheLocalShape)
{
    AttachModel model;
    rGeometry2::cGeometry g;
    const KxGeomOBB box;
    g.setGeometry(&box, true);
    g.mAttachMode = 1;
    g.mJointNo0 = 4;
    g.mpAttachModel = &model;
    KxPropertyList list;
    g.registerProperties(&list);
    KxProperty* entry = list.find("WorldGeometry[OBB]");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(list.find("WorldGeometry[Sphere]"), nullptr) << "only the entry of the present kind";
    KxOBB world{KxMatrix44::IDENTITY, {2, 4, 6}};
    world.coord.setRow(3, {1, 11, 1, 1});
    entry->setOBB(world);
    const KxOBB& local = static_cast<KxGeomOBB*>(g.Geometry)->mOBB;
    expectAt(local.extent, 2, 2, 2, "extents divided by the model scale");
    expectAt({local.coord.m[3][0], local.coord.m[3][1], local.coord.m[3][2]}, 1, 1, 1, "less the joint");
    const KxOBB back = entry->getOBB();
    expectAt(back.extent, 2, 4, 6, "read back");
    expectAt({back.coord.m[3][0], back.coord.m[3][1], back.coord.m[3][2]}, 1, 11, 1, "read back");

    g.update();
    const KxAABB& aabb = g.getGeometryAABB();
    expectAt(aabb.minpos, -1, 7, -5, "box of the eight corners");
    expectAt(aabb.maxpos, 3, 15, 7, "box of the eight corners");
}

TEST(Geometry2Attach, SequenceBitSwitchesTheArray)
{
    AttachModel model;
    // Page 1: bit 0x4 for frames 0-9, nothing for 10-19, 0x4 again after.
    rMotionList* list = kx::test::loadMotionList(kx::test::sequenceMotion(1, {{0x4, 10}, {0x1, 10}, {0x4, 100}}));
    ASSERT_NE(list, nullptr);
    model.setMotionList(0, list);
    model.setMotionList(3, list);
    list->release();
    uModel::Motion& layer = model.mMotion[3];
    layer.mpSequence[1] = &list->getMotion(0)->getSequenceBlock(1);
    rGeometry2::cGeometryArray array;
    array.mFlgEnableSequence = true;
    array.mMotionListIndex = 3;
    array.mSequenceIndex = 1;
    array.mTargetSequenceBitIndex = 2;
    array.setAttachModel(&model);
    struct Step {
        uint16_t motion;
        float frame;
        uint32_t current; // the layer's current word of the page
        bool active;
    };
    const Step steps[] = {
        {7, 5.0f, 0, true},    // a new motion: frames 0-5 passed, 0x4 among them
        {7, 12.0f, 0, true},   // frames 5-12 passed the end of the first segment
        {7, 15.0f, 0, false},  // 12-15 lie in the segment without the bit
        {7, 15.0f, 0x4, true}, // no progress: the current word decides
        {8, 12.0f, 0, true},   // another motion evaluates from frame 0
        {8, 14.0f, 0, false},
    };
    for (const Step& s : steps) {
        layer.mMotionNo = s.motion;
        layer.mFrame = s.frame;
        layer.mSequence[1] = s.current;
        array.update();
        EXPECT_EQ(array.isActive(), s.active) << "motion " << s.motion << " frame " << s.frame;
    }
    EXPECT_EQ(array.mLastMotionNo, 8u);
    EXPECT_EQ(array.mLastFrame, 14);

    // Out of range, or the model without that motion list.
    struct Bad {
        uint8_t list, page, bit;
    };
    for (const Bad& b : {Bad{16, 1, 2}, Bad{3, 4, 2}, Bad{3, 1, 32}}) {
        array.setActive(true);
        array.mMotionListIndex = b.list;
        array.mSequenceIndex = b.page;
        array.mTargetSequenceBitIndex = b.bit;
        array.update();
        EXPECT_FALSE(array.isActive()) << int(b.list) << " " << int(b.page) << " " << int(b.bit);
    }
    array.setActive(true);
    array.mMotionListIndex = 5;
    array.mSequenceIndex = 1;
    array.mTargetSequenceBitIndex = 2;
    array.update();
    EXPECT_TRUE(array.isActive()) << "no motion list in the slot: the rule does not run";
}

} // namespace
