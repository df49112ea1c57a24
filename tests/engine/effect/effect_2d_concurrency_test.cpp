// 2D effect units set up and stepped as job-worker jobs, as on a parallel
// move line: each set-up takes its emitter table from the scratch slice of
// the worker it runs on, and all read one shared effect. Drawn as on the
// draw workers, each share of the units goes into its own worker list, its
// recorder and its worker's scratch slice.
#include <gtest/gtest.h>

#include <vector>

#include "engine/effect/effect_2d.h"
#include "engine/effect/effect_2d_emitter.h"
#include "engine/effect/effect_2d_resource.h"
#include "engine/effect/effect_system.h"
#include "engine/framework/main_system.h"
#include "engine/render/draw.h"
#include "engine/render/primitive_system.h"
#include "tests/engine/effect/effect_resource_bytes.h"
#include "tests/fixtures/e2d_writer.h"

namespace {

using kx::test::E2dRecord;
using kx::test::E2dWriter;

constexpr uint32_t kUnits = 48;
constexpr uint32_t kUpdates = 40;

// Coloured strips of different pool sizes, each in its own group.
std::vector<uint8_t> sharedEffect()
{
    E2dWriter w;
    for (uint32_t i = 0; i < 6; ++i) {
        E2dRecord kind = E2dRecord::kind(3);
        kind.u32(80, ((i + 2) << 8) | 0x10);
        w.entries.push_back(
            {{w.addRecord(E2dRecord::header(1u << (i % 3), 1, 4 + i)), w.addRecord(kind), 0, 0}, {0, 3, 0, 0}});
    }
    return w.build();
}

// One unit's move and update passes, run on whichever thread the job
// lands.
struct UnitJob {
    uEffect2D* mpUnit = nullptr;
    bool mbSetUp = false;
    uint32_t mLive = 0;

    void run()
    {
        uEffect2D& u = *mpUnit;
        u.move();
        mbSetUp = u.isSetUp();
        if (!mbSetUp)
            return;
        for (uint32_t k = 0; k < u.getEmitterNum(); ++k) {
            ScriptedParticle2D s;
            s.velocity[0] = 1.0f;
            for (uint16_t life = 5; emitScripted2D(u.getEmitter(k), s); life += 7)
                s.life = life;
        }
        for (uint32_t i = 0; i < kUpdates; ++i) {
            u.postMove();
            if (i == kUpdates / 2)
                u.restart();
        }
        for (uint32_t k = 0; k < u.getEmitterNum(); ++k) {
            for (Particle2D* p = u.getEmitter(k)->mpLiveHead; p; p = p->mpNext)
                ++mLive;
        }
    }
};

// One worker list's share of the units, drawn on whichever thread the job
// lands.
struct DrawJob {
    cDraw* mpList = nullptr;
    std::vector<uEffect2D*> mUnits;

    void run()
    {
        for (uEffect2D* u : mUnits)
            u->draw(mpList);
    }
};

} // namespace

TEST(Effect2DJobs, UnitsDrawIntoTheirWorkersListsAndRecorders)
{
    constexpr uint32_t kWorkers = 4;
    sMain main;
    main.setJobThreadNum(kWorkers);
    main.updateFrameTimer();
    sEffect effect;
    effect.mEffectFpsEnable = true;
    sPrimitive primitives(1u << 22, 48 * 4096);
    primitives.resetFrame();
    auto* resource = new rEffect2D;
    ASSERT_TRUE(kx::test::loadFrom(*resource, sharedEffect()));
    std::vector<cDraw::Tag> tags(4096);
    cDraw mainList;
    mainList.beginList(tags.data(), uint32_t(tags.size()));
    cDraw workers[kWorkers];
    cDraw* lists[kWorkers];
    for (uint32_t w = 0; w < kWorkers; ++w)
        lists[w] = &workers[w];
    mainList.splitLists(lists, kWorkers);
    std::vector<uEffect2D*> units(kUnits);
    std::vector<DrawJob> jobs(kWorkers);
    std::vector<uint32_t> expected(kWorkers, 0);
    for (uint32_t i = 0; i < kUnits; ++i) {
        units[i] = new uEffect2D;
        units[i]->setResource(resource, 1u << (i % 3), ~0u);
        ASSERT_TRUE(units[i]->isSetUp()) << i;
        for (uint32_t k = 0; k < units[i]->getEmitterNum(); ++k) {
            ScriptedParticle2D s;
            s.pos[0] = s.previousPos[0] = float(i);
            while (emitScripted2D(units[i]->getEmitter(k), s))
                ++expected[i % kWorkers];
        }
        jobs[i % kWorkers].mUnits.push_back(units[i]);
    }
    for (uint32_t w = 0; w < kWorkers; ++w) {
        ASSERT_EQ(lists[w]->getWorkerNo(), w);
        ASSERT_EQ(primitives.getPrim(w)->pushLayer(1), 0u);
        jobs[w].mpList = lists[w];
        main.addJob<&DrawJob::run>(&jobs[w]);
    }
    main.runJobs();
    for (uint32_t w = 0; w < kWorkers; ++w) {
        const cPrim& prim = *primitives.getPrim(w);
        EXPECT_EQ(prim.getTagList().getTopNum(), expected[w]) << "worker " << w << ": one strip per particle";
        EXPECT_EQ(prim.getDraw(), lists[w]);
    }
    for (uEffect2D* u : units)
        delete u;
    resource->release();
}

TEST(Effect2DJobs, UnitsSetUpAndStepOnWorkersWithTheirOwnScratchSlices)
{
    sMain main;
    main.setJobThreadNum(4);
    main.updateFrameTimer();
    sEffect effect;
    effect.mEffectFpsEnable = true;
    auto* resource = new rEffect2D;
    ASSERT_TRUE(kx::test::loadFrom(*resource, sharedEffect()));
    std::vector<uEffect2D*> units(kUnits);
    std::vector<UnitJob> jobs(kUnits);
    for (uint32_t i = 0; i < kUnits; ++i) {
        units[i] = new uEffect2D;
        units[i]->setSchedulerMode(true);
        units[i]->setResource(resource, 1u << (i % 3), ~0u);
        jobs[i].mpUnit = units[i];
        main.addJob<&UnitJob::run>(&jobs[i]);
    }
    main.runJobs();
    for (uint32_t i = 0; i < kUnits; ++i) {
        EXPECT_TRUE(jobs[i].mbSetUp) << i;
        EXPECT_EQ(units[i]->getEmitterNum(), 2u) << i;
        EXPECT_EQ(units[i]->getTimer(), kUpdates / 2 - 1) << i << ": restarted half way";
        EXPECT_EQ(jobs[i].mLive, 0u) << i << ": restart emptied the pools";
        EXPECT_EQ(units[i]->getEmitter(0)->mEntry, i % 3) << i;
        EXPECT_EQ(units[i]->getEmitter(1)->mEntry, i % 3 + 3) << i;
    }
    for (uEffect2D* u : units)
        delete u;
    resource->release();
}
