#pragma once
// A scripted scene of several particle effects (shapes, a count curve, a
// speed curve, swirl, ground collision, all four envelope forms) on moving
// joints, stepped frame by frame on a job list with any number of threads,
// and a hash of every live particle's state.
#include <cmath>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "engine/effect/effect_system.h"
#include "engine/framework/job_list.h"
#include "tests/engine/effect/effect_unit_fixture.h"
#include "tests/fixtures/test_particle_kind.h"

namespace kx::test {

struct ParticleSceneElement {
    uint8_t motion;
    uint8_t envelope;
    uint8_t shape;
    bool ground;
    bool curves;
};

inline rEffectList* particleSceneList(const ParticleSceneElement& e)
{
    using G = cParticleGenerator;
    EflWriter w;
    w.joints = {w.addRecord(jointDef())};
    EflRecord common = EflRecord::common("", "", "");
    common.reserve(232);
    common.u16(G::COMMON_CAPACITY, 200).u16(G::COMMON_COUNT, 1).u16(G::COMMON_COUNT + 2, 3);
    common.u16(G::COMMON_INTERVAL, 5).u16(G::COMMON_INTERVAL + 2, 4).u16(G::COMMON_PAUSE, 2);
    common.f32(G::COMMON_INTERVAL_STEP, 0.5f).u8(G::COMMON_SHAPE_KIND, e.shape).u16(G::COMMON_SHAPE_COUNT, 7);
    common.u8(G::COMMON_INHERIT, 1).f32(G::COMMON_SIZE, 1.0f).f32(G::COMMON_SIZE + 4, 0.5f);
    for (uint32_t k = 0; k < 6; ++k)
        common.f32(G::COMMON_SHAPE_BLOCK + 4 * k, 1.0f + 0.5f * float(k));
    for (uint32_t k = 0; k < 3; ++k)
        common.f32(G::COMMON_SHAPE_SCALE + 8 * k, 1.0f).f32(G::COMMON_SHAPE_SCALE + 8 * k + 4, 0.25f);
    if (e.curves) {
        // Count curve: 1-4 per step rising to 3-6 at frame 60.
        common.u16(G::COMMON_COUNT_CURVE, 196);
        common.u32(196, 2).u32(200, 0).u16(204, 1).u16(206, 3).u32(208, 60).u16(212, 3).u16(214, 3);
    }
    EflRecord second(64);
    switch (e.envelope) {
        case 1:
        case 5:
            second.u16(0, 3).u16(2, 2).u16(4, 10).u16(6, 20).u16(8, 8).u16(16, 2).u16(18, 3);
            break;
        case 3:
            second.u16(0, 30).u16(2, 10).u32(4, 16);
            // Value curve: 1 at frame 0 to 0.2 at frame 40.
            second.u32(16, 2).u32(20, 0).f32(24, 1.0f).f32(28, 0.0f).u32(32, 40).f32(36, 0.2f).f32(40, 0.0f);
            break;
        case 7:
            second.f32(0, 0.2f).f32(4, 0.5f).f32(8, 0.8f).u32(12, 1).f32(16, 0.3f).f32(20, 1.0f);
            second.f32(24, 0.6f).f32(28, 0.1f).u16(32, 12).u16(34, 6).u16(36, 20).u16(38, 10);
            break;
        default:
            break;
    }
    EflRecord move = EflRecord::move("", false, "", "");
    move.reserve(240);
    move.u32(G::MOVE_WORD4, (4u << 8) | (2u << 12)).f32(16, -0.5f).f32(20, 1.0f).f32(24, 0.0f).f32(28, 6.2f);
    move.f32(32, 0.0f).f32(36, 0.5f).f32(40, 0.3f).f32(44, 0.4f).f32(48, 0.01f).f32(52, 0.02f);
    move.f32(64, 0.97f).f32(68, 0.02f);
    if (e.curves) {
        // Animated speed curve.
        move.u16(58, 200);
        move.u32(200, 2).u32(204, 0).f32(208, 0.2f).f32(212, 0.3f).u32(216, 30).f32(220, 0.6f).f32(224, 0.1f);
    }
    if (e.motion == 8 || e.motion == 11) {
        move.f32(80, 0.1f).f32(84, 0.4f).f32(104, 0.05f).f32(108, 0.05f).f32(144, 0.5f).f32(148, 0.5f);
        move.f32(128, 0.99f).f32(132, 0.99f).f32(136, 0.99f).f32(140, 0.98f).f32(160, 0.97f);
        move.f32(168, 0.0f).f32(172, 6.2f).f32(176, 0.1f).f32(180, 0.1f).u8(164, 0x7);
    }
    if (e.ground) {
        move.u16(G::MOVE_COLLISION, 140);
        move.u32(140, (1u << 14) | (1u << 8) | 1).f32(140 + 8, 0.2f).f32(140 + 16, 0.6f).f32(140 + 20, 0.3f);
        move.u8(140 + 24, 2).u16(140 + 26, 2).f32(140 + 36, -3.0f);
    }
    const uint32_t c = w.addRecord(common);
    const uint32_t b = w.addRecord(EflRecord::body());
    const uint32_t s = w.addRecord(second);
    const uint32_t m = w.addRecord(move);
    w.elements = {{0, 4, uint8_t(e.envelope << 4), e.motion, c, b, s, m}};
    return loadList(w);
}

class ParticleScene {
public:
    ParticleScene()
    {
        const ParticleSceneElement elements[] = {
            {1, 1, 7, true, true},  {2, 3, 5, false, false}, {8, 5, 2, false, true},
            {2, 7, 8, true, false}, {9, 0, 4, false, false}, {11, 1, 1, false, true},
        };
        for (const ParticleSceneElement& e : elements) {
            mLists.push_back(std::make_unique<ListRef>(particleSceneList(e)));
            mRigs.push_back(std::make_unique<TestGeneratorRig>(mLists.back()->list));
            mReady = mRigs.back()->start() && mReady;
        }
    }
    bool ready() const { return mReady; }

    // Frames of the script on threads threads (the calling one included).
    void run(uint32_t frames, uint32_t threads)
    {
        for (uint32_t f = 0; f < frames; ++f) {
            cJobList jobs;
            for (auto& rig : mRigs)
                jobs.add<&ParticleScene::stepRig>(this, rig.get());
            std::vector<std::thread> workers;
            for (uint32_t t = 1; t < threads; ++t)
                workers.emplace_back([&jobs, t] { jobs.runClaimed(t); });
            jobs.runClaimed(0);
            for (std::thread& w : workers)
                w.join();
        }
    }
    void restart()
    {
        for (auto& rig : mRigs) {
            rig->generator.restart();
            rig->joint.mAge = 0;
            rig->joint.mMatrix = KxMatrix44();
        }
    }
    // FNV-1a over every live particle's head, motion and envelope bytes.
    uint64_t hash() const
    {
        uint64_t h = 1469598103934665603ull;
        auto mix = [&h](const void* data, size_t bytes) {
            const auto* b = static_cast<const uint8_t*>(data);
            for (size_t i = 0; i < bytes; ++i)
                h = (h ^ b[i]) * 1099511628211ull;
        };
        for (const auto& rig : mRigs) {
            const cParticleGenerator& g = rig->generator;
            for (const Particle* p = g.liveHead; p; p = p->next) {
                mix(&p->pos, sizeof(p->pos));
                mix(&p->age, sizeof(p->age));
                mix(&p->frameFlags, sizeof(p->frameFlags));
                if (const ParticleMotion* m = g.motionOf(*p))
                    mix(m, g.motionStride);
                mix(g.envelopeOf(*p), g.envelopeStride);
            }
            mix(&g.emittedCount, sizeof(g.emittedCount));
        }
        return h;
    }
    uint32_t live() const
    {
        uint32_t n = 0;
        for (const auto& rig : mRigs)
            n += uint32_t(rig->generator.live().size());
        return n;
    }

private:
    void stepRig(TestGeneratorRig* rig)
    {
        // The joint circles and bobs; its frame count drives the script.
        cEffectJoint& j = rig->joint;
        const float t = float(j.mAge++) * 0.05f;
        const KxVector4 before = j.mMatrix.getRow(3);
        j.mPrevPos = before;
        j.mMatrix.setRow(3, {2.0f * std::sin(t), 0.5f * std::sin(3.0f * t), 2.0f * std::cos(t), 1.0f});
        j.mDelta = j.mMatrix.getRow(3) - before;
        rig->step();
    }

    std::vector<std::unique_ptr<ListRef>> mLists;
    std::vector<std::unique_ptr<TestGeneratorRig>> mRigs;
    bool mReady = true;
};

} // namespace kx::test
