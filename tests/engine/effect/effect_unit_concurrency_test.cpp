// Effect units created on the main thread and stepped and drawn as
// job-worker jobs, as on a parallel move line: the same lists and seeds give
// bit-identical joint matrices and manager cursors with 1, 2 and 8 workers
// and after a restart; steps on workers spawn their lists' child effects
// into the unit system.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "engine/effect/effect_joint.h"
#include "engine/effect/effect_random.h"
#include "engine/effect/effect_system.h"
#include "engine/effect/effect_unit.h"
#include "engine/effect/particle_manager.h"
#include "engine/framework/main_system.h"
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

constexpr uint32_t kEffects = 256;
constexpr uint32_t kUpdates = 30;

// Draws from both cursors every step and counts its draws; touched only by
// its effect's thread.
class CursorManager : public cParticleManager {
public:
    bool setup(uEffect* owner, uint32_t elementNo, uint32_t number) override
    {
        const bool ok = cParticleManager::setup(owner, elementNo, number);
        mBodyOffset = getList()->getIndexWord(elementNo, 1) >> 8;
        return ok;
    }
    void preStep() override {}
    void addOffset(const KxVector3&) override {}
    bool step() override
    {
        mSum += drawRandomU32(mRandomA) ^ uint32_t(drawRandomF32(mRandomB) * 65536.0f);
        ++mAge;
        return true;
    }
    void idleStep() override {}
    void postStep() override {}
    void draw(cDraw*, uint32_t, void*) override { ++mDraws; }

    static cParticleManager* make() { return new CursorManager; }
    uint32_t mSum = 0;
    uint32_t mDraws = 0;
};

// Joints with random seeds and jitter; managers with random seeds drawn
// from the event stream.
rEffectList* jitteryList()
{
    EflWriter w;
    for (uint32_t j = 0; j < 2; ++j) {
        EflRecord def = jointDef();
        def.u32(cEffectJoint::DEF_SEED, 0xFFFFFFFF).f32(cEffectJoint::DEF_SCALE + 4, 0.5f);
        def.u16(cEffectJoint::DEF_JITTER, 112);
        def.reserve(112 + 56);
        def.f32(112 + 4, 1.0f).f32(112 + 28, 0.2f).f32(112 + 48, 0.9f).u32(112 + 52, 0xFFFFFFFF);
        w.joints.push_back(w.addRecord(def));
    }
    for (uint8_t e = 0; e < 4; ++e) {
        EflRecord common = EflRecord::common("", "", "");
        common.u32(0, 0xFFFFFFFF).u32(4, 0xFFFFFFFF).u8(cParticleManager::COMMON_SEED_NUM, 1);
        common.u32(cParticleManager::COMMON_SEEDS, 0xFFFFFFFF);
        EflRecord body = EflRecord::body();
        body.u8(0, 1);
        w.elements.push_back({uint8_t(e % 2), 4, 0, 0, w.addRecord(common), w.addRecord(body), 0, 0});
    }
    return loadList(w);
}

struct Snapshot {
    std::vector<float> matrices;
    std::vector<uint32_t> cursors;
    bool operator==(const Snapshot&) const = default;
};

struct StepJob {
    uEffect* mpEffect = nullptr;
    cDraw* mpLists = nullptr;
    bool mbRestart = false;

    void run()
    {
        for (uint32_t i = 0; i < kUpdates; ++i) {
            if (mbRestart && i == kUpdates / 2)
                mpEffect->setRestartFlag(true);
            mpEffect->step();
            const uint32_t worker = sMain::mpInstance ? uint32_t(sMain::mpInstance->getJobThreadIndex()) : 0;
            mpEffect->draw(&mpLists[worker % sEffect::kTempSliceNum]);
        }
    }
};

Snapshot play(uint32_t workers, bool restart)
{
    sMain main;
    main.setJobThreadNum(workers);
    main.updateFrameTimer();
    sEffect system;
    system.mEffectFpsEnable = true;
    system.setEventRandomSeed(77);
    kx::test::ScopedKinds kinds{4};
    cParticleManager::sFactory[4][0] = &CursorManager::make;
    ListRef list(jitteryList());
    std::vector<uEffect*> effects(kEffects);
    std::vector<StepJob> jobs(kEffects);
    cDraw lists[sEffect::kTempSliceNum];
    for (cDraw& l : lists)
        l.setLayerMask(1);
    for (uint32_t i = 0; i < kEffects; ++i) {
        effects[i] = new uEffect;
        effects[i]->setState(cUnit::STATE_ACTIVE);
        effects[i]->setEffectFlag(uEffect::EF_EVENT, true);
        effects[i]->startAt(list.list, ~0u, ~0u, KxQuaternion::IDENTITY, {float(i), 0.0f, 0.0f}, 4);
        effects[i]->mDeltaTimeCoef = 0.75f;
        jobs[i] = {effects[i], lists, restart};
        main.addJob<&StepJob::run>(&jobs[i]);
    }
    main.runJobs();
    Snapshot s;
    for (uEffect* e : effects) {
        EXPECT_EQ(e->mJointNum, 2);
        for (uint32_t j = 0; j < e->mJointNum; ++j) {
            const float* m = &e->getJoint(j)->mMatrix.m[0][0];
            s.matrices.insert(s.matrices.end(), m, m + 16);
        }
        for (cParticleManager* m = e->mpGenerators; m; m = m->mpNext) {
            s.cursors.push_back(uint32_t(m->mRandomA));
            s.cursors.push_back(uint32_t(m->mRandomB));
            s.cursors.push_back(static_cast<CursorManager*>(m)->mSum);
            EXPECT_EQ(static_cast<CursorManager*>(m)->mDraws, kUpdates);
        }
        delete e;
    }
    return s;
}

TEST(EffectUnitJobs, StepsOnWorkersAreDeterministicAcrossWorkerCounts)
{
    const Snapshot one = play(1, false);
    ASSERT_EQ(one.cursors.size(), kEffects * 4 * 3);
    EXPECT_TRUE(play(2, false) == one);
    EXPECT_TRUE(play(8, false) == one);
    // A restart half way gives the same picture with every worker count.
    const Snapshot restarted = play(1, true);
    EXPECT_FALSE(restarted == one);
    EXPECT_TRUE(play(8, true) == restarted);
}

TEST(EffectUnitJobs, StepsOnWorkersSpawnChildEffectsIntoTheUnitSystem)
{
    constexpr uint32_t kParents = 64;
    sMain main;
    main.setJobThreadNum(8);
    main.updateFrameTimer();
    sEffect system;
    system.mEffectFpsEnable = true;
    TempFolder folder;
    sResource resources;
    resources.setRootDirectory(folder.path().c_str());
    resources.setForceBackGround(false);
    sUnit units(kParents * 2, 16);
    kx::test::ScopedKinds kinds{4};
    cParticleManager::sFactory[4][0] = &CursorManager::make;
    // One line element; the parent's list spawns it as a child in mode 3
    // after 2 frames.
    auto lineList = [] {
        EflWriter w;
        w.joints.push_back(w.addRecord(jointDef()));
        EflRecord common = EflRecord::common("", "", "");
        common.u32(0, 0xFFFFFFFF).u32(4, 0xFFFFFFFF);
        EflRecord body = EflRecord::body();
        body.u8(0, 1);
        w.elements.push_back({0, 4, 0, 0, w.addRecord(common), w.addRecord(body), 0, 0});
        return w;
    };
    {
        const std::vector<uint8_t> child = lineList().build();
        const std::filesystem::path path = std::filesystem::path(folder.path()) / "nativePCVosk/effect/child.efl";
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(child.data()), child.size());
    }
    EflWriter parent = lineList();
    EflRecord attr = EflRecord::attribute(false, "effect\\child");
    attr.u16(64 + 72, 0x0306).u16(64 + 74, 2).u32(64 + 76, 0xFFFFFFFF);
    parent.blocks[3] = parent.addRecord(attr);
    ListRef list(loadList(parent));
    ASSERT_NE(list->getChildList(), nullptr);
    cDraw lists[sEffect::kTempSliceNum];
    std::vector<uEffect*> effects(kParents);
    std::vector<StepJob> jobs(kParents);
    for (uint32_t i = 0; i < kParents; ++i) {
        effects[i] = new uEffect;
        effects[i]->setState(cUnit::STATE_ACTIVE);
        effects[i]->setMoveLine(10);
        effects[i]->startAt(list.list, ~0u, ~0u, KxQuaternion::IDENTITY, {float(i), 0.0f, 0.0f}, 4);
        jobs[i] = {effects[i], lists, false};
        main.addJob<&StepJob::run>(&jobs[i]);
    }
    main.runJobs();
    uint32_t children = 0;
    for (cUnit* u = units.getLine(11).getHead(); u; u = u->getNext()) {
        ++children;
        EXPECT_EQ(static_cast<const uEffect*>(u)->mGeneratorNum, 1);
    }
    EXPECT_EQ(children, kParents) << "one child per parent";
    units.clear();
    for (uEffect* e : effects)
        delete e;
}

} // namespace
