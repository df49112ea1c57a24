// The effect unit's services to its managers (world queries, force hook),
// its joints' view facing and symmetric partners, and unit-mode children
// that move by their follow record.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/collision/sbc_info.h"
#include "engine/effect/effect_joint.h"
#include "engine/effect/effect_system.h"
#include "engine/effect/effect_unit.h"
#include "engine/framework/camera_system.h"
#include "engine/framework/free_camera.h"
#include "engine/framework/resource_system.h"
#include "engine/model/model.h"
#include "tests/engine/collision/world_fixture.h"
#include "tests/engine/effect/effect_unit_fixture.h"

namespace {

using kx::test::EflRecord;
using kx::test::EflWriter;
using kx::test::jointDef;
using kx::test::ListRef;
using kx::test::loadList;
using kx::test::RecordingManager;
using kx::test::ScopedKinds;

constexpr uint8_t kLine = 4;

// One line element on joint 0, whose definition is def.
EflWriter oneElement(const EflRecord& def)
{
    EflWriter w;
    w.joints.push_back(w.addRecord(def));
    EflRecord common = EflRecord::common("", "", "");
    common.u32(0, 0xFFFFFFFF).u32(4, 0xFFFFFFFF);
    EflRecord body = EflRecord::body();
    body.u8(0, 1);
    w.elements.push_back({0, kLine, 0, 0, w.addRecord(common), w.addRecord(body), 0, 0});
    return w;
}

void expectRow(const KxMatrix44& m, int row, const KxVector3& v, const char* what)
{
    EXPECT_NEAR(m.m[row][0], v.x, 1e-5f) << what << " row " << row;
    EXPECT_NEAR(m.m[row][1], v.y, 1e-5f) << what << " row " << row;
    EXPECT_NEAR(m.m[row][2], v.z, 1e-5f) << what << " row " << row;
}

// A floor square at y = 0 (x, z within 10) in a collision world.
struct FloorWorld {
    sResource resources;
    sCollision collision;
    sEffect system;
    uEffect effect;
    FloorWorld()
    {
        world_fixture::addBody(collision, world_fixture::levelSquare(0.0f, 10.0f), world_fixture::kFourWide);
    }
};

TEST(EffectUnitServices, SegmentQueriesMeetTheWorldUnlessTooShort)
{
    FloorWorld w;
    struct Row {
        const char* name;
        KxVector3 from, to;
        bool hit;
    };
    const Row rows[] = {
        {"through the floor", {1, 5, 2}, {1, -5, 2}, true},
        {"beside the floor", {20, 5, 0}, {20, -5, 0}, false},
        {"shorter than epsilon across the floor", {1, 5e-8f, 2}, {1, -5e-8f, 2}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        sCollision::TriangleInfo hit;
        const int32_t code = w.effect.querySegment({row.from, row.to}, &hit);
        EXPECT_EQ(code != 0, row.hit);
        if (row.hit) {
            EXPECT_NEAR(hit.mPos.y, 0.0f, 1e-4f);
            EXPECT_NEAR(hit.mPos.x, 1.0f, 1e-4f);
        }
    }
}

TEST(EffectUnitServices, SweepsStopTheSphereShortOfTheWorld)
{
    FloorWorld w;
    sCollision::TriangleInfo hit;
    KxVector3 target{0, -5, 0};
    ASSERT_NE(w.effect.querySweep(&hit, target, {0, 5, 0}, 1.0f), 0);
    // The sphere's centre rests a radius (and the sweep's margin) above.
    EXPECT_NEAR(target.y, 1.1f, 1e-3f);
    KxVector3 beside{20, -5, 0};
    EXPECT_EQ(w.effect.querySweep(&hit, beside, {20, 5, 0}, 1.0f), 0);
    EXPECT_EQ(beside.y, -5.0f);
}

TEST(EffectUnitServices, ForceOfKindOneAddsToTheVelocity)
{
    uEffect effect;
    struct Row {
        uint32_t kind;
        KxVector4 out;
    };
    const Row rows[] = {{1, {1.5f, 2.0f, 3.0f, 0.0f}}, {0, {1, 2, 3, 9}}, {2, {1, 2, 3, 9}}};
    for (const Row& row : rows) {
        KxVector4 velocity{1, 2, 3, 9};
        EXPECT_EQ(effect.applyForce(row.kind, 0.5f, {1, 0, 0, 7}, velocity), 0u);
        EXPECT_EQ(velocity.x, row.out.x) << row.kind;
        EXPECT_EQ(velocity.w, row.out.w) << row.kind;
    }
}

// A model whose joint numbers 3 and 4 are joints 0 (at x 10, partner 1)
// and 1 (at x -10, no partner).
class MirroredModel : public uModel {
public:
    MirroredModel()
    {
        mJoints.resize(2);
        mJoints[0].mWmat.m[3][0] = 10.0f;
        mJoints[0].mSymmetry = 1;
        mJoints[1].mWmat.m[3][0] = -10.0f;
        mJointNumberTable[3] = 0;
        mJointNumberTable[4] = 1;
        setState(cUnit::STATE_ACTIVE);
    }
};

TEST(EffectUnitServices, MirroredJointsFollowTheModelPartner)
{
    sEffect system;
    ScopedKinds kinds{kLine};
    struct Row {
        const char* name;
        uint32_t attach;
        bool request, symmetryMode;
        float x;
    };
    const Row rows[] = {
        {"partner", 3, true, true, -10.0f},
        {"no mirror request", 3, false, true, 10.0f},
        {"symmetry mode off", 3, true, false, 10.0f},
        {"joint without partner", 4, true, true, -10.0f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EflRecord def = jointDef();
        def.u32(cEffectJoint::DEF_ATTACH, row.attach).u32(cEffectJoint::DEF_FLAGS, row.request ? 1u : 0u);
        EflWriter w = oneElement(def);
        ListRef list(loadList(w));
        MirroredModel model;
        uEffect effect;
        effect.setState(cUnit::STATE_ACTIVE);
        effect.setEffectFlag(uEffect::EF_PARENT_SYMMETRY, row.symmetryMode);
        effect.startOnParent(list.list, ~0u, ~0u, KxQuaternion::IDENTITY, &model, -1, {}, 4);
        ASSERT_NE(effect.getJoint(0), nullptr);
        EXPECT_EQ(effect.getJoint(0)->mMatrix.m[3][0], row.x);
        EXPECT_EQ((effect.getJoint(0)->mState & cEffectJoint::STATE_MIRRORED) != 0, row.request && row.symmetryMode);
    }
}

TEST(EffectUnitServices, JointsFaceTheCameraOfTheFirstDrawnView)
{
    sEffect system;
    sCamera cameras;
    ScopedKinds kinds{kLine};
    uFreeCamera camera;
    camera.mCameraPos = {10, 0, 0};
    camera.mTargetPos = {0, 0, 0};
    camera.lateUpdate();
    cameras.getViewport(2).mpCamera = &camera;
    struct Row {
        const char* name;
        uint32_t defFlags;
        uint32_t views;
        bool turned;
    };
    const Row rows[] = {
        {"faces the view", 0x10000, 1u << 2, true},
        {"looks along the camera", 0x20000, 1u << 2, true},
        {"drawn views lack a camera", 0x10000, 1u << 1, false},
        {"not asked", 0, 1u << 2, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EflRecord def = jointDef();
        def.u32(cEffectJoint::DEF_FLAGS, row.defFlags | 0x10).f32(cEffectJoint::DEF_OFFSET, 3.0f);
        EflWriter w = oneElement(def);
        ListRef list(loadList(w));
        uEffect effect;
        effect.setState(cUnit::STATE_ACTIVE);
        effect.setDrawView(row.views);
        effect.startAt(list.list, ~0u, ~0u, KxQuaternion::IDENTITY, {0, 0, 5}, 4);
        const cEffectJoint* joint = effect.getJoint(0);
        ASSERT_NE(joint, nullptr);
        for (const KxMatrix44* m : {&joint->mMatrix, &joint->mMatrix2}) {
            const char* which = m == &joint->mMatrix ? "main" : "second";
            EXPECT_NEAR(m->m[3][2], 5.0f, 1e-5f) << which;
            if (!row.turned) {
                expectRow(*m, 2, {0, 0, 1}, which);
            } else if (row.defFlags == 0x10000) {
                // The joint's z axis points from the target back to the eye.
                expectRow(*m, 2, {1, 0, 0}, which);
                expectRow(*m, 1, {0, 1, 0}, which);
            } else {
                const KxMatrix44 view = camera.getViewMatrix();
                for (int r = 0; r < 3; ++r)
                    expectRow(*m, r, {view.m[r][0], view.m[r][1], view.m[r][2]}, which);
            }
        }
    }
}

// A unit generator whose follow records fly along their velocity and
// expire after a number of steps.
class FollowGenerator : public RecordingManager {
public:
    struct Record {
        KxVector4 slot[2];
        KxVector4 velocity;
        uint32_t flags;
        uint32_t stepsLeft;
    };
    uint32_t getUnitRecordSize() const override { return sizeof(Record); }
    void startUnitRecord(void* at, uint32_t serial, float offsetFrames, uEffect* child) override
    {
        mSerial = serial;
        mOffset = offsetFrames;
        mpChild = child;
        ++mStarts;
        Record r{{{0, 0, 0, 0}, {0, 0, 0, 0}}, mVelocity, mFlags, mLife};
        std::memcpy(at, &r, sizeof r);
    }
    void stepUnitRecord(void* at) override
    {
        Record r;
        std::memcpy(&r, at, sizeof r);
        r.slot[1] = r.slot[0];
        r.slot[0] = {r.slot[0].x + r.velocity.x, r.slot[0].y + r.velocity.y, r.slot[0].z + r.velocity.z, 0};
        if (r.stepsLeft == 0 || --r.stepsLeft == 0)
            r.flags |= 0x1;
        std::memcpy(at, &r, sizeof r);
    }
    UnitRecordState getUnitRecordState(const void* at) const override
    {
        Record r;
        std::memcpy(&r, at, sizeof r);
        return {r.slot[1], r.slot[0], r.velocity, r.flags};
    }
    void shiftUnitRecord(void* at, const KxVector3& offset) override
    {
        Record r;
        std::memcpy(&r, at, sizeof r);
        for (KxVector4& s : r.slot)
            s = {s.x + offset.x, s.y + offset.y, s.z + offset.z, 0};
        std::memcpy(at, &r, sizeof r);
    }

    static inline KxVector4 mVelocity{0, 0, 2, 0};
    static inline uint32_t mFlags = 0x80;
    static inline uint32_t mLife = 100;
    static inline uint32_t mStarts = 0;
    static inline uint32_t mSerial = 0;
    static inline float mOffset = 0.0f;
    static inline uEffect* mpChild = nullptr;
    static cParticleManager* make() { return new FollowGenerator; }
};

// An effect unit counting its finishes and hold releases.
class CountingEffect : public uEffect {
public:
    void finish() override
    {
        ++finishes;
        uEffect::finish();
    }
    void keepHoldOff() override
    {
        ++holdReleases;
        uEffect::keepHoldOff();
    }
    uint32_t finishes = 0;
    uint32_t holdReleases = 0;
};

struct UnitRig {
    sEffect system;
    ScopedKinds kinds{kLine};
    ListRef parentList;
    ListRef childList;
    uEffect parent;
    CountingEffect child;

    UnitRig() : parentList(nullptr), childList(nullptr)
    {
        system.mEffectFpsEnable = true;
        system.mEffectFps = 60.0f;
        cParticleManager::sUnitGeneratorFactory = &FollowGenerator::make;
        FollowGenerator::mVelocity = {0, 0, 2, 0};
        FollowGenerator::mFlags = 0x80;
        FollowGenerator::mLife = 100;
        FollowGenerator::mStarts = 0;
        EflWriter p = oneElement(jointDef());
        p.attrFields = 0x101;
        parentList.list = loadList(p);
        EflWriter c = oneElement(jointDef());
        c.baseFps = 30.0f;
        childList.list = loadList(c);
        parent.setState(cUnit::STATE_ACTIVE);
        child.setState(cUnit::STATE_ACTIVE);
        parent.startAt(parentList.list, ~0u, ~0u, KxQuaternion::IDENTITY, {}, 4);
    }
    void update(uEffect& e)
    {
        e.preStep();
        e.postStep();
        e.step();
    }
    KxVector3 worldPos() const
    {
        return {child.getWorldMatrixRef().m[3][0], child.getWorldMatrixRef().m[3][1],
                child.getWorldMatrixRef().m[3][2]};
    }
};

TEST(EffectUnitServices, UnitChildrenMoveByTheirFollowRecord)
{
    UnitRig rig;
    ASSERT_TRUE(rig.parent.mEffectFlags & uEffect::EF_UNIT_MODE);
    rig.child.startAsUnit(rig.childList.list, ~0u, ~0u, &rig.parent, 5, 2.5f);
    EXPECT_EQ(rig.child.mpParentEffect, &rig.parent);
    EXPECT_EQ(rig.child.mUnitIndex, 5);
    EXPECT_EQ(rig.child.mChildSpawn & 0xFFF, 640u);
    ASSERT_NE(rig.child.mpFollow, nullptr);
    EXPECT_EQ(rig.child.mGeneratorBuffSize, sizeof(cEffectJoint) + sizeof(FollowGenerator::Record));
    EXPECT_EQ(FollowGenerator::mStarts, 0u) << "the record starts in the first step";

    // First update: one frame; the record starts once and steps once.
    rig.update(rig.child);
    EXPECT_EQ(FollowGenerator::mStarts, 1u);
    EXPECT_EQ(FollowGenerator::mSerial, 5u);
    EXPECT_EQ(FollowGenerator::mOffset, 2.5f);
    EXPECT_EQ(FollowGenerator::mpChild, &rig.child);
    EXPECT_TRUE(rig.child.mEffectFlags & uEffect::EF_FOLLOW_FINISH);
    // A 30 fps list at 60 fps: the record's slots 0 and 2 after the first
    // frame, then half-way between 2 and 4 after the second update.
    std::vector<float> z{rig.worldPos().z};
    for (int i = 0; i < 3; ++i) {
        rig.update(rig.child);
        z.push_back(rig.worldPos().z);
    }
    EXPECT_EQ(z, (std::vector<float>{0.0f, 1.0f, 2.0f, 3.0f}));
    EXPECT_EQ(FollowGenerator::mStarts, 1u);

    // Shifting the origin moves the record too.
    rig.child.shiftOrigin({0, 0, 100}, 0);
    rig.update(rig.child);
    EXPECT_EQ(rig.worldPos().z, 104.0f);

    // The generator ends: the child finishes once.
    rig.parent.mpGenerators->mFlags |= cParticleManager::FLAG_END_REQUEST;
    rig.update(rig.child);
    rig.update(rig.child);
    EXPECT_EQ(rig.child.finishes, 1u);
    EXPECT_EQ(rig.child.holdReleases, 0u);
}

TEST(EffectUnitServices, ExpiredRecordsFinishAndHoldReleasesPass)
{
    struct Row {
        const char* name;
        uint32_t life;
        uint32_t generatorFlags;
        uint32_t finishes, holdReleases;
    };
    const Row rows[] = {
        {"record expires", 1, 0, 1, 0},
        {"hold released while alive", 100, cParticleManager::FLAG_HOLD_RELEASED, 0, 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        UnitRig rig;
        FollowGenerator::mLife = row.life;
        rig.parent.mpGenerators->mFlags |= row.generatorFlags;
        rig.child.startAsUnit(rig.childList.list, ~0u, ~0u, &rig.parent, 0, 0.0f);
        rig.update(rig.child);
        rig.update(rig.child);
        EXPECT_EQ(rig.child.finishes, row.finishes);
        EXPECT_EQ(rig.child.holdReleases, row.holdReleases);
    }
}

TEST(EffectUnitServices, AxisTypeSixKeepsTheRotationOfAFollowingChild)
{
    for (const uint32_t axis : {uBaseEffect::kAxisKeep, 0u}) {
        SCOPED_TRACE(axis);
        UnitRig rig;
        FollowGenerator::mVelocity = {0, 3, 0, 0};
        rig.child.setAxisType(axis);
        rig.child.startAsUnit(rig.childList.list, ~0u, ~0u, &rig.parent, 0, 0.0f);
        rig.child.setAxisType(axis);
        rig.update(rig.child);
        // Axis 0 (+x) turned onto the +y travel; axis 6 keeps the identity.
        if (axis == uBaseEffect::kAxisKeep)
            expectRow(rig.child.getWorldMatrixRef(), 0, {1, 0, 0}, "kept");
        else
            expectRow(rig.child.getWorldMatrixRef(), 0, {0, 1, 0}, "turned");
    }
}

} // namespace
