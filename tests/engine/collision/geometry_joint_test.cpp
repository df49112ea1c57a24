#include "engine/collision/geometry_joint.h"

#include <gtest/gtest.h>

#include "engine/collision/geometry_joint_group.h"
#include "engine/core/property/property.h"
#include "engine/core/property/property_list.h"
#include "engine/math/geometry/geom_line_swept_sphere.h"
#include "engine/math/geometry/geom_sphere.h"
#include "engine/model/model.h"
#include "tests/fixtures/lmt_writer.h"

namespace {

using nCollision::cGeometryJoint;
using nCollision::cGeometryJointGroup;
using nCollision::cMotionSequenceSupport;

// A model at (100, 0, 0) with joint number 4 at (0, 10, 0).
class JointModel : public uModel {
public:
    JointModel()
    {
        mPos = {100, 0, 0};
        move();
        setState(STATE_ACTIVE);
        mJoints.resize(1);
        mJoints[0].mWmat.setRow(3, {0, 10, 0, 1});
        mJointNumberTable[4] = 0;
    }
};

void expectAt(const KxVector3& p, float x, float y, float z, const char* what)
{
    EXPECT_NEAR(p.x, x, 1e-5f) << what;
    EXPECT_NEAR(p.y, y, 1e-5f) << what;
    EXPECT_NEAR(p.z, z, 1e-5f) << what;
}

const KxSphere& worldSphereOf(const cGeometryJoint& g)
{
    return static_cast<const KxGeomSphere*>(g.mpAttachGeometry)->mSphere;
}

TEST(GeometryJoint, JointNumbersOfTheModelAndModesWithoutJoints)
{
    JointModel model;
    cGeometryJoint g;
    const KxGeomSphere sphere({1, 0, 0}, 1.0f);
    g.setGeometry(&sphere, true);
    g.mpModel = &model;
    struct Case {
        uint8_t mode;
        uint32_t joint;
        KxVector3 centre;
    };
    const Case cases[] = {{1, 4, {1, 10, 0}},
                          {1, cGeometryJoint::kModelJoint, {101, 0, 0}},
                          {2, 0xFFFFFFFE, {101, 0, 0}},
                          {3, 4, {0, 10, 0}},
                          {2, 7, {1, 0, 0}},
                          {5, 4, {1, 0, 0}}};
    for (const Case& c : cases) {
        g.mAttachMode = c.mode;
        g.mJointNo[0] = c.joint;
        expectAt(g.getWorldSphere().getPos(), c.centre.x, c.centre.y, c.centre.z, "centre");
    }
}

TEST(GeometryJoint, WorldEntryWithoutModelGivesBackWhatWasWritten)
{
    cGeometryJoint g;
    g.setGeometryType(uint32_t(KxGeomType::SPHERE));
    ASSERT_NE(g.mpAttachGeometry, nullptr) << "a new local shape gets its world copy";
    KxPropertyList list;
    g.registerProperties(&list);
    KxProperty* entry = list.find("WorldGeometry[Sphere]");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(list.find("Type")->mAttr & 0x1, 0) << "an owned shape may change its type";
    const KxSphere written{3, 4, 5, 0.75f};
    entry->setValue(written);
    const KxSphere read = entry->getValue<KxSphere>();
    EXPECT_EQ(read.x, 3.0f);
    EXPECT_EQ(read.r, 0.75f);

    // The world centre moves the world shape; without a model the local one.
    g.update();
    g.setWorldCenter({10, 0, 0});
    EXPECT_EQ(static_cast<KxGeomSphere*>(g.Geometry)->mSphere.x, 10.0f);
    EXPECT_EQ(static_cast<KxGeomSphere*>(g.Geometry)->mSphere.r, 0.75f);
}

TEST(GeometryJoint, SweptSphereSweepsFromTheLastEndAndRestarts)
{
    JointModel model;
    cGeometryJointGroup group;
    KxGeomLineSweptSphere swept;
    swept.mCapsule = {{}, {}, 0.5f};
    ASSERT_EQ(group.createGeometry(&swept, true), 0);
    auto* g = static_cast<cGeometryJoint*>(group.getGeometry(0));
    g->mAttachMode = 1;
    g->mJointNo[0] = 4;
    group.setModel(&model);
    EXPECT_EQ(g->mpModel, &model);
    const KxCapsule& w = static_cast<KxGeomLineSweptSphere*>(g->mpAttachGeometry)->mCapsule;
    expectAt(w.p0, 0, 10, 0, "a new model starts a fresh sweep");
    expectAt(w.p1, 0, 10, 0, "a new model starts a fresh sweep");
    model.mJoints[0].mWmat.m[3][1] = 12;
    group.update();
    model.mJoints[0].mWmat.m[3][1] = 15;
    group.update();
    expectAt(w.p0, 0, 12, 0, "from the first refresh's end");
    expectAt(w.p1, 0, 15, 0, "to the second's");
    g->resetSweep();
    expectAt(w.p0, 0, 15, 0, "reset");

    // Switching the group on restarts the sweep.
    group.setActive(false);
    model.mJoints[0].mWmat.m[3][1] = 30;
    group.setActive(true);
    expectAt(w.p0, 0, 30, 0, "switched on: fresh sweep");
}

TEST(GeometryJointGroup, DropsAModelThatStopsBeingActive)
{
    JointModel model;
    cGeometryJointGroup group;
    const KxGeomSphere sphere({1, 0, 0}, 1.0f);
    group.createGeometry(&sphere, true);
    auto* g = static_cast<cGeometryJoint*>(group.getGeometry(0));
    g->mAttachMode = 2;
    g->mJointNo[0] = 4;
    group.setModel(&model);
    group.update();
    expectAt(worldSphereOf(*g).getPos(), 1, 10, 0, "on the joint");
    model.setState(cUnit::STATE_DYING);
    group.update();
    EXPECT_EQ(group.getModel(), nullptr);
    EXPECT_EQ(g->mpModel, nullptr);
    expectAt(worldSphereOf(*g).getPos(), 1, 0, 0, "back at the local shape");
}

TEST(GeometryJointGroup, MotionRuleSwitchesTheGroup)
{
    JointModel model;
    rMotionList* list = new rMotionList;
    model.setMotionList(0, list);
    list->release();
    model.mMotion[2].mSequence[1] = 0x6;
    struct Case {
        bool ruleOn;
        uint32_t rule;
        uint32_t target;
        uint32_t layer;
        uint32_t page;
        bool active;
    };
    const Case cases[] = {{true, 1, 0x6, 2, 1, true},   {true, 1, 0x4, 2, 1, false}, {true, 2, 0x4, 2, 1, true},
                          {true, 2, 0x8, 2, 1, false},  {true, 3, 0x4, 2, 1, true},  {true, 3, 0x6, 2, 1, false},
                          {true, 4, 0x4, 2, 1, false},  {true, 4, 0x8, 2, 1, true},  {true, 9, 0x0, 2, 1, true},
                          {true, 2, 0x4, 16, 1, false}, {true, 2, 0x4, 2, 4, false}, {false, 2, 0x8, 2, 1, true}};
    for (const Case& c : cases) {
        cGeometryJointGroup group;
        group.mpMotionSequenceSupport = new cMotionSequenceSupport;
        cMotionSequenceSupport& rule = *group.mpMotionSequenceSupport;
        rule.mFlgActive = c.ruleOn;
        rule.Rule = c.rule;
        rule.mTargetSequenceBit = c.target;
        rule.MotionListNo = c.layer;
        rule.SequencePageNo = c.page;
        group.setModel(&model);
        group.update();
        EXPECT_EQ(group.isActive(), c.active)
            << "rule " << c.rule << " target " << c.target << " layer " << c.layer << " page " << c.page;
    }
    // Bits passed since the last evaluation count as well.
    cMotionSequenceSupport rule;
    rule.mTargetSequenceBit = 0x10;
    rMotionList* sequences = kx::test::loadMotionList(kx::test::sequenceMotion(0, {{0x10, 5}, {0x1, 100}}));
    ASSERT_NE(sequences, nullptr);
    model.mMotion[0].mpSequence[0] = &sequences->getMotion(0)->getSequenceBlock(0);
    model.mMotion[0].mFrame = 8.0f;
    EXPECT_TRUE(rule.evaluate(model)) << "frames 0-8 passed the 0x10 segment";
    EXPECT_FALSE(rule.evaluate(model)) << "nothing new since frame 8";
    model.setMotionList(0, nullptr);
    EXPECT_FALSE(rule.evaluate(model)) << "a model without motion list";
    sequences->release();
}

TEST(GeometryJointGroup, GroupCopyTakesGeometriesIdsAndARuleWithFreshState)
{
    JointModel model;
    cGeometryJointGroup source;
    const KxGeomSphere sphere({1, 2, 3}, 1.0f);
    source.createGeometry(&sphere, true);
    source.createGeometry(nullptr, false);
    source.createGeometry(&sphere, true);
    source.removeGeometry(1, false);
    static_cast<cGeometryJoint*>(source.getGeometry(2))->Free1 = 77;
    source.setModel(&model);
    source.resizeUniqueID(2);
    source.setUniqueID(5, 0);
    source.setUniqueID(9, 1);
    source.mpMotionSequenceSupport = new cMotionSequenceSupport;
    source.mpMotionSequenceSupport->Rule = 4;
    source.mpMotionSequenceSupport->mNowSequenceBit = 0x3;
    source.Free0 = 11;

    cGeometryJointGroup copy;
    copy.copyGroupFrom(&source, true, true, false);
    ASSERT_EQ(copy.getGeometryNum(), 3u);
    const auto* third = static_cast<cGeometryJoint*>(copy.getGeometry(2));
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(third->Free1, 77u);
    EXPECT_EQ(third->mpModel, &model);
    EXPECT_EQ(copy.getModel(), &model);
    EXPECT_EQ(copy.getUniqueIDNum(), 2u);
    EXPECT_EQ(copy.getUniqueID(1), 9u);
    ASSERT_NE(copy.mpMotionSequenceSupport, nullptr);
    EXPECT_EQ(copy.mpMotionSequenceSupport->Rule, 4u);
    EXPECT_EQ(copy.mpMotionSequenceSupport->mNowSequenceBit, 0u);
    EXPECT_EQ(copy.Free0, 0u) << "the group's own words stay";

    cGeometryJointGroup plain;
    copy.copyGroupFrom(&plain, false, true, true);
    EXPECT_FALSE(copy.mpMotionSequenceSupport->mFlgActive) << "a source without a rule turns this one off";
    EXPECT_EQ(copy.getUniqueIDNum(), 0u);
}

} // namespace
