#include "engine/effect/effect_unit.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/core/property/property.h"
#include "engine/core/property/property_list.h"
#include "engine/effect/effect_joint.h"
#include "engine/effect/effect_system.h"
#include "engine/effect/particle_manager.h"
#include "engine/framework/resource_system.h"
#include "engine/framework/unit_system.h"
#include "engine/render/draw.h"
#include "tests/engine/effect/effect_unit_fixture.h"
#include "tests/platform/temp_folder.h"

namespace {

using kx::test::EflRecord;
using kx::test::EflWriter;
using kx::test::jointDef;
using kx::test::ListRef;
using kx::test::loadList;
using kx::test::managerTrace;
using kx::test::RecordingManager;
using kx::test::ScopedKinds;

// Kinds without side resources: any element of them sets up.
constexpr uint8_t kLine = 4;
constexpr uint8_t kLine2 = 14;
constexpr uint8_t kLight = 10;

struct ElementSpec {
    uint8_t kind;
    uint8_t joint = 0;
    uint32_t group = 0xFFFFFFFF;
};

// A list of elements, each with its own common record (group and material
// words) and body (pass mask 1), on joints 0 .. jointNum - 1.
EflWriter listOf(const std::vector<ElementSpec>& elements, uint32_t jointNum = 1, float fps = 60.0f)
{
    EflWriter w;
    for (uint32_t j = 0; j < jointNum; ++j)
        w.joints.push_back(w.addRecord(jointDef()));
    for (const ElementSpec& e : elements) {
        EflRecord common = EflRecord::common("", "", "");
        common.u32(0, e.group).u32(4, 0xFFFFFFFF);
        EflRecord body = EflRecord::body();
        body.u8(0, 1);
        w.elements.push_back({e.joint, e.kind, 0, 0, w.addRecord(common), w.addRecord(body), 0, 0});
    }
    w.baseFps = fps;
    return w;
}

struct EffectRig {
    sEffect system;
    ScopedKinds kinds{kLine, kLine2, kLight};
    ListRef list;
    uEffect effect;

    explicit EffectRig(EflWriter writer) : list(loadList(writer))
    {
        system.mEffectFpsEnable = true;
        system.mEffectFps = 60.0f;
        managerTrace().clear();
        effect.setState(cUnit::STATE_ACTIVE);
    }
    bool start()
    {
        effect.startAt(list.list, 0xFFFFFFFF, 0xFFFFFFFF, KxQuaternion::IDENTITY, {}, 4);
        return effect.mModes & uBaseEffect::MODE_GENERATORS;
    }
    RecordingManager* manager(uint32_t n) const
    {
        cParticleManager* m = effect.mpGenerators;
        for (uint32_t i = 0; m && i < n; ++i)
            m = m->mpNext;
        return static_cast<RecordingManager*>(m);
    }
    void update()
    {
        effect.preStep();
        effect.postStep();
        effect.step();
    }
    bool alive() const { return effect.getState() == cUnit::STATE_ACTIVE; }
};

TEST(EffectUnit, CreationFailsCleanlyByCause)
{
    struct Row {
        const char* name;
        std::vector<ElementSpec> elements;
        uint32_t group;
        uint32_t exclusion;
        uint32_t flag;
        uint32_t managers;
    };
    const Row rows[] = {
        {"kind above 26 after a good one", {{kLine}, {27}, {kLine2}}, ~0u, 0, uEffect::EF_CREATE_FAILED, 0},
        {"empty creation entry", {{kLine}, {22}}, ~0u, 0, uEffect::EF_CREATE_FAILED, 0},
        {"group mask shares no bit", {{kLine}, {kLine2}}, 0, 0, uEffect::EF_NO_ELEMENT, 0},
        {"exclusion of lights", {{kLight}, {kLine}}, ~0u, 1, 0, 1},
        {"nothing left after exclusion", {{kLight}}, ~0u, 1, uEffect::EF_NO_ELEMENT, 0},
        {"all usable", {{kLight}, {kLine}, {kLine2}}, ~0u, 0, 0, 3},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EffectRig rig(listOf(row.elements));
        ASSERT_TRUE(rig.list.list);
        rig.effect.mExclusionTrait = uint8_t(row.exclusion);
        rig.effect.startAt(rig.list.list, row.group, ~0u, KxQuaternion::IDENTITY, {}, 4);
        EXPECT_EQ(rig.effect.mEffectFlags & (0x7u << 24), row.flag);
        EXPECT_EQ(rig.effect.mGeneratorNum, row.managers);
        EXPECT_EQ(rig.effect.mpGenerators != nullptr, row.managers != 0);
        EXPECT_EQ((rig.effect.mModes & uBaseEffect::MODE_GENERATORS) != 0, row.managers != 0);
        // A failed creation ends the unit in its next pre-step.
        rig.effect.preStep();
        EXPECT_EQ(rig.alive(), row.managers != 0);
    }
    // No list at all.
    EffectRig rig(listOf({{kLine}}));
    EXPECT_FALSE(rig.effect.initGenerators());
    EXPECT_TRUE(rig.effect.mEffectFlags & uEffect::EF_SETUP_FAILED);
}

TEST(EffectUnit, ManagersOfOneJointNumberShareAJoint)
{
    EffectRig rig(listOf({{kLine, 7}, {kLine, 3}, {kLine2, 7}}, 8));
    ASSERT_TRUE(rig.start());
    EXPECT_EQ(rig.effect.mJointNum, 2);
    EXPECT_EQ(rig.manager(0)->mJointSlot, 0);
    EXPECT_EQ(rig.manager(1)->mJointSlot, 1);
    EXPECT_EQ(rig.manager(2)->mJointSlot, 0);
    EXPECT_EQ(rig.manager(0)->mpJoint, rig.manager(2)->mpJoint);
    EXPECT_EQ(rig.effect.getJoint(0)->mJointNo, 7);
    EXPECT_EQ(rig.effect.getJoint(1)->mJointNo, 3);
    // The list is held while the unit plays it.
    EXPECT_FALSE(rig.list->clear());
    rig.effect.clear();
    EXPECT_TRUE(rig.list->clear());
}

TEST(EffectUnit, UpdatesRunWholeAuthoredFrames)
{
    // A 30 fps list at 60 fps: half a frame per update after the first.
    EffectRig rig(listOf({{kLine}}, 1, 30.0f));
    rig.effect.mLoopFrame = 5;
    ASSERT_TRUE(rig.start());
    std::vector<uint32_t> steps;
    for (int i = 0; i < 5; ++i) {
        rig.update();
        steps.push_back(rig.effect.mStepCount);
    }
    EXPECT_EQ(steps, (std::vector<uint32_t>{5, 0, 1, 0, 1}));
    EXPECT_EQ(rig.effect.mTimer, 7u);
    EXPECT_EQ(rig.manager(0)->mAge, 7);
    // Timer control: the timer stands.
    rig.effect.setEffectFlag(uEffect::EF_TIMER_CONTROL, true);
    rig.update();
    rig.update();
    EXPECT_EQ(rig.effect.mTimer, 7u);
}

TEST(EffectUnit, ManagerCallsFollowTheStepOrder)
{
    EffectRig rig(listOf({{kLine}, {kLine2}}));
    ASSERT_TRUE(rig.start());
    rig.effect.mLoopFrame = 2;
    rig.effect.restart();
    rig.update();
    EXPECT_EQ(managerTrace(), (std::vector<std::string>{"step0", "step1", "step0", "step1", "post0", "post1"}));
    // An update without a whole frame idles only the managers of joints
    // that follow; ConstUpdateMode makes every joint follow.
    managerTrace().clear();
    rig.effect.mDeltaTimeCoef = 0.25f;
    rig.update();
    EXPECT_EQ(managerTrace(), (std::vector<std::string>{"post0", "post1"}));
    managerTrace().clear();
    rig.effect.setEffectFlag(uEffect::EF_CONST_UPDATE, true);
    rig.effect.refreshJointFollowBits();
    rig.update();
    EXPECT_EQ(managerTrace(), (std::vector<std::string>{"idle0", "idle1", "post0", "post1"}));
}

TEST(EffectUnit, LifeAndEndTypesEndTheUnit)
{
    struct Row {
        uint32_t endType;
        int32_t stepsLeft;
        int endsInUpdate;
    };
    // Life 10 at one step per update: end type 1 ends in the tenth update;
    // end type 0 only finishes the managers, and the unit ends when no
    // manager steps any more.
    for (const Row& row : {Row{1, -1, 10}, Row{0, 12, 13}, Row{0, -1, 0}}) {
        SCOPED_TRACE(row.endType);
        EffectRig rig(listOf({{kLine}}));
        rig.effect.mLifeFrame = 10;
        rig.effect.setMode(uBaseEffect::MODE_END_TYPE_SHIFT, row.endType);
        ASSERT_TRUE(rig.start());
        rig.manager(0)->mStepsLeft = row.stepsLeft;
        rig.manager(0)->mType |= cParticleManager::TYPE_KEEP_HOLD;
        int ended = 0;
        for (int i = 1; i <= 20 && !ended; ++i) {
            rig.update();
            if (!rig.alive())
                ended = i;
        }
        EXPECT_EQ(ended, row.endsInUpdate);
        if (row.endType == 0) {
            EXPECT_FALSE(rig.manager(0)->mType & cParticleManager::TYPE_KEEP_HOLD);
        }
    }
}

TEST(EffectUnit, KillWindowAndBoundUnitEndTheUnit)
{
    struct Row {
        uint32_t low, high;
        bool ends;
    };
    for (const Row& row : {Row{1, 5, true}, Row{4, 10, false}, Row{3, 3, true}}) {
        EffectRig rig(listOf({{kLine}}));
        rig.effect.mKillNo = 3;
        ASSERT_TRUE(rig.start());
        rig.system.setKillNoMax(row.high);
        rig.system.setKillNoMin(row.low);
        rig.effect.preStep();
        EXPECT_EQ(!rig.alive(), row.ends) << row.low << "-" << row.high;
    }
    EffectRig rig(listOf({{kLine}}));
    ASSERT_TRUE(rig.start());
    uEffect bound;
    bound.setState(cUnit::STATE_ACTIVE);
    rig.effect.mpBindUnit = &bound;
    rig.update();
    EXPECT_TRUE(rig.alive());
    bound.setState(cUnit::STATE_DYING);
    rig.update();
    EXPECT_FALSE(rig.alive());
    EXPECT_EQ(rig.effect.mpBindUnit, nullptr);
}

TEST(EffectUnit, RestartKeepsManagersAndRearmsCounts)
{
    EffectRig rig(listOf({{kLine}, {kLine2}}));
    ASSERT_TRUE(rig.start());
    rig.manager(1)->mStepsLeft = 0;
    rig.update();
    EXPECT_EQ(rig.effect.mGeneratorMoveNum, 1);
    const cParticleManager* first = rig.effect.mpGenerators;
    rig.effect.setRestartFlag(true);
    rig.effect.mTimer = 9;
    rig.effect.restart();
    EXPECT_EQ(rig.effect.mpGenerators, first);
    EXPECT_EQ(rig.effect.mGeneratorNum, 2);
    EXPECT_EQ(rig.effect.mGeneratorMoveNum, 2);
    EXPECT_EQ(rig.effect.mJointMoveNum, rig.effect.mJointNum);
    EXPECT_EQ(rig.effect.mTimer, 0u);
    EXPECT_FALSE(rig.effect.getRestartFlag());
}

TEST(EffectUnit, DrawSkipsSleepingAndTransparentEffects)
{
    EffectRig rig(listOf({{kLine}, {kLine2}}));
    ASSERT_TRUE(rig.start());
    rig.update();
    cDraw list;
    list.setLayerMask(1);
    list.setView(2);
    rig.effect.setTransparency(2, 0.5f);
    managerTrace().clear();
    rig.effect.draw(&list);
    EXPECT_EQ(managerTrace(), (std::vector<std::string>{"draw0:128", "draw1:128"}));
    // A pass mask the list does not share, asleep, or fully transparent.
    managerTrace().clear();
    list.setLayerMask(2);
    rig.effect.draw(&list);
    list.setLayerMask(1);
    rig.effect.setSleepMode(true);
    rig.effect.draw(&list);
    rig.effect.setSleepMode(false);
    rig.effect.setTransparency(2, 0.001f);
    rig.effect.draw(&list);
    EXPECT_TRUE(managerTrace().empty());
}

TEST(EffectUnit, SchedulerModeDefersCreationToThePreStep)
{
    EffectRig rig(listOf({{kLine}}));
    rig.effect.mEffectFlags |= uBaseEffect::EF_SCHEDULER;
    EXPECT_FALSE(rig.start());
    rig.effect.preStep();
    EXPECT_TRUE(rig.effect.mModes & uBaseEffect::MODE_GENERATORS);
    // Ending sleeps instead of killing.
    rig.effect.end();
    EXPECT_TRUE(rig.effect.getSleepMode());
    EXPECT_TRUE(rig.alive());
}

TEST(EffectUnit, BoundaryTypesActWhenNoViewSeesTheEffect)
{
    // A culling record with the sphere test; no camera sees anything.
    struct Row {
        uint32_t boundary;
        uint32_t state;
        bool alive;
        bool holdKept;
    };
    for (const Row& row : {Row{0, 4, true, true}, Row{1, 1, true, true}, Row{2, 2, true, false}, Row{3, 3, false, true},
                           Row{7, 0, true, true}}) {
        SCOPED_TRACE(row.boundary);
        EflWriter w = listOf({{kLine}});
        EflRecord attr = EflRecord::attribute(true, "");
        attr.u8(0, 0x2).u8(6, uint8_t(0x10 | row.boundary));
        w.blocks[3] = w.addRecord(attr);
        EffectRig rig(w);
        ASSERT_TRUE(rig.start());
        EXPECT_TRUE(rig.effect.mModes & uBaseEffect::MODE_LIST_CULLING);
        rig.manager(0)->mType |= cParticleManager::TYPE_KEEP_HOLD;
        rig.update();
        EXPECT_EQ(rig.effect.mModes >> uBaseEffect::MODE_BOUNDARY_STATE_SHIFT, row.state);
        EXPECT_EQ(rig.alive(), row.alive);
        EXPECT_EQ((rig.manager(0)->mType & cParticleManager::TYPE_KEEP_HOLD) != 0, row.holdKept);
    }
}

TEST(EffectUnit, PropertiesRegisterInOrderAndApplyTheirRules)
{
    uEffect e;
    KxPropertyList list;
    e.registerProperties(&list);
    std::vector<std::string> names;
    for (KxProperty* p = list.getTail(); p; p = p->mpPrev)
        names.emplace_back(p->mName);
    // The effect's own part, in registration order, after the unit's.
    const std::vector<std::string> tail = {"mPos",
                                           "mAngle",
                                           "mScale",
                                           "mQuat",
                                           "mOrder",
                                           "mParentNo",
                                           "mpParent",
                                           "SleepMode",
                                           "SchedulerMode",
                                           "EventMode",
                                           "TimerControlMode",
                                           "UGInvalidMode",
                                           "ConstUpdateMode",
                                           "SeStopMode",
                                           "TextureOmitMode",
                                           "VBInvalidMode",
                                           "NoFogMode",
                                           "ParentSymmetryMode",
                                           "JointFixMode",
                                           "RestartFlag",
                                           "ChainResetFlag",
                                           "JointUpdateFlag",
                                           "mDeltaTimeCoef",
                                           "mDeltaTimeRate",
                                           "mTimeInterpolationRate",
                                           "mBaseFps",
                                           "mAxisType",
                                           "mRelationType",
                                           "mEndType",
                                           "mTimer",
                                           "mParticleScale",
                                           "mParticle3DScale",
                                           "mLoopFrame",
                                           "mLifeFrame",
                                           "mWaitFrame",
                                           "mChildLoopFrame",
                                           "mChildLifeFrame",
                                           "mChildWaitFrame",
                                           "mOfs",
                                           "mDir",
                                           "mKillNo",
                                           "mExclusionTrait",
                                           "mParticleVolume",
                                           "mFilterVolume",
                                           "mLifeFrameVolume",
                                           "mCullingGroup",
                                           "mLightPriority",
                                           "mGravityCoef",
                                           "mWaitFrameCoef",
                                           "mBoundaryType",
                                           "mTransparency",
                                           "mDrawDepthBias",
                                           "Group",
                                           "Material",
                                           "mGroupFlag",
                                           "mMaterialFlag",
                                           "mpEffectList",
                                           "Finish",
                                           "Restart",
                                           "Clear",
                                           "KeepHoldOff",
                                           "mGeneratorNum",
                                           "mGeneratorMoveNum",
                                           "mJointNum",
                                           "mJointMoveNum",
                                           "mGeneratorBuffSize"};
    ASSERT_GE(names.size(), tail.size());
    EXPECT_EQ(std::vector<std::string>(names.end() - tail.size(), names.end()), tail);

    // Loop frames 1-600 only; the timer only under timer control; the life
    // also sets what is left; packed fields store their bits only.
    const struct {
        const char* name;
        uint32_t value;
    } writes[] = {{"mLoopFrame", 0},  {"mLoopFrame", 601}, {"mLoopFrame", 600}, {"mTimer", 9},
                  {"mLifeFrame", 12}, {"mEndType", 0x12},  {"mBoundaryType", 3}};
    for (const auto& w : writes)
        list.find(w.name)->setU32(w.value);
    EXPECT_EQ(e.mLoopFrame, 600);
    EXPECT_EQ(e.mTimer, 0u);
    EXPECT_EQ(e.mLifeLeft, 12);
    EXPECT_EQ(e.getEndType(), 2u);
    EXPECT_EQ(e.getBoundaryType(), 3u);
    EXPECT_EQ(e.getCullingGroup(), 8u);
    list.find("TimerControlMode")->setBool(1);
    list.find("mTimer")->setU32(9);
    EXPECT_EQ(e.mTimer, 9u);
    KxProperty* group = list.find("Group");
    group->mIndex = 5;
    group->setBool(0);
    EXPECT_EQ(e.mGroupFlag, ~(1u << 5));
    list.find("mTransparency")->setF32(0.25f);
    EXPECT_EQ(e.getTransparency(7), 0.25f);
}

TEST(EffectUnit, ChildEffectSpawnsOnceAfterItsDelay)
{
    TempFolder folder;
    sResource resources;
    resources.setRootDirectory(folder.path().c_str());
    resources.setForceBackGround(false);
    sUnit units(64, 8);
    {
        const std::vector<uint8_t> child = listOf({{kLine}}).build();
        const std::filesystem::path path = folder / "nativePCVosk/effect/child.efl";
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(child.data()), child.size());
    }
    struct Row {
        uint16_t spawnWord;
        uint8_t level;
        int spawnsInUpdate;
    };
    // Mode 3 with a delay of 2: the second update, 1 frame elapsed; mode 1
    // waits for finish; a chain at the level limit spawns nothing.
    for (const Row& row : {Row{0x0306, 0, 2}, Row{0x0106, 0, 0}, Row{0x0306, 2, 0}}) {
        SCOPED_TRACE(::testing::Message() << std::hex << row.spawnWord << " " << int(row.level));
        EflWriter w = listOf({{kLine}});
        EflRecord attr = EflRecord::attribute(false, "effect\\child");
        attr.u16(64 + 72, row.spawnWord).u16(64 + 74, 2).u32(64 + 76, 0xFFFFFFFF);
        w.blocks[3] = w.addRecord(attr);
        EffectRig rig(w);
        ASSERT_NE(rig.list->getChildList(), nullptr);
        rig.effect.setMoveLine(10);
        rig.effect.mKillNo = 9;
        rig.effect.mChildLevel = row.level;
        rig.effect.startAt(rig.list.list, ~0u, ~0u, KxQuaternion::IDENTITY, {5.0f, 0.0f, 0.0f}, 4);
        rig.effect.mChildLevel = row.level;
        int spawned = 0;
        for (int i = 1; i <= 4; ++i) {
            rig.update();
            if (!spawned && units.getLine(11).getHead())
                spawned = i;
        }
        EXPECT_EQ(spawned, row.spawnsInUpdate);
        if (row.spawnWord == 0x0106 && row.level == 0) {
            rig.effect.finish();
            spawned = units.getLine(11).getHead() ? 1 : 0;
            EXPECT_EQ(spawned, 1);
        }
        cUnit* head = units.getLine(11).getHead();
        if (!head)
            continue;
        EXPECT_EQ(head->getNext(), nullptr) << "one child per start";
        const uEffect* child = static_cast<const uEffect*>(head);
        EXPECT_EQ(child->mLoopFrame, 1);
        EXPECT_EQ(child->mKillNo, 9);
        EXPECT_EQ(child->mGroupFlag, 0x10u);
        EXPECT_EQ(child->getAxisType(), 6u);
        EXPECT_FLOAT_EQ(child->mPos.x, 5.0f);
        EXPECT_EQ(child->mGeneratorNum, 1);
        units.clear();
    }
}

TEST(EffectUnit, ShiftingTheOriginMovesJointsAndLiveManagers)
{
    EffectRig rig(listOf({{kLine}, {kLine2}}));
    ASSERT_TRUE(rig.start());
    rig.update();
    rig.manager(1)->mFlags &= ~cParticleManager::FLAG_ACTIVE;
    const KxVector4 before = rig.effect.getJoint(0)->mMatrix.getRow(3);
    managerTrace().clear();
    rig.effect.shiftOrigin({1.0f, 2.0f, 3.0f}, 0);
    const KxVector4 after = rig.effect.getJoint(0)->mMatrix.getRow(3);
    EXPECT_FLOAT_EQ(after.y - before.y, 2.0f);
    EXPECT_FLOAT_EQ(rig.effect.getJoint(0)->mPrevPos.z, before.z + 3.0f);
    EXPECT_FLOAT_EQ(rig.effect.getBaseMatrix().m[3][0], 1.0f);
    EXPECT_EQ(managerTrace(), (std::vector<std::string>{"offset0"}));
}

} // namespace
