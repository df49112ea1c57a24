// 100,000 live particles in free flight with gravity and drag under a fade
// envelope, stepped by two particle generators of the test kind, against a
// plain scalar struct-of-arrays loop doing the same arithmetic. The two are
// checked equal before timing.
#include <benchmark/benchmark.h>

#include <cfloat>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "engine/effect/effect_list.h"
#include "engine/effect/effect_system.h"
#include "engine/effect/particle_envelope.h"
#include "tests/engine/effect/effect_unit_fixture.h"
#include "tests/fixtures/test_particle_kind.h"

namespace {

using G = cParticleGenerator;
constexpr uint32_t kPerGenerator = 50000;
constexpr uint32_t kGenerators = 2;

rEffectList* flightList()
{
    kx::test::EflWriter w;
    w.joints = {w.addRecord(kx::test::jointDef())};
    kx::test::EflRecord common = kx::test::EflRecord::common("", "", "");
    common.u16(G::COMMON_CAPACITY, kPerGenerator).u16(G::COMMON_COUNT, kPerGenerator);
    common.u16(G::COMMON_REPEAT, 1).u16(G::COMMON_INTERVAL, 1).u32(G::COMMON_FLAGS, G::ELEM_NO_LOD);
    common.f32(G::COMMON_SIZE, 1.0f).u8(G::COMMON_SHAPE_KIND, 7);
    common.f32(G::COMMON_SHAPE_BLOCK, 1.0f).f32(G::COMMON_SHAPE_BLOCK + 8, 1.0f).f32(G::COMMON_SHAPE_BLOCK + 16, 1.0f);
    for (uint32_t k = 0; k < 3; ++k)
        common.f32(G::COMMON_SHAPE_SCALE + 8 * k, 1.0f);
    kx::test::EflRecord second(64);
    // Fade out over a long hold: nobody dies while timed.
    second.u16(4, 60000).u16(8, 60000);
    kx::test::EflRecord move = kx::test::EflRecord::move("", false, "", "");
    move.u32(G::MOVE_WORD4, 4u << 8).f32(16, 0.0f).f32(20, 6.28f).f32(24, 0.0f).f32(28, 6.28f);
    move.f32(40, 0.5f).f32(44, 0.5f).f32(48, 0.01f).f32(52, 0.01f).f32(64, 0.98f).f32(68, 0.01f);
    const uint32_t c = w.addRecord(common);
    const uint32_t b = w.addRecord(kx::test::EflRecord::body());
    const uint32_t s = w.addRecord(second);
    const uint32_t m = w.addRecord(move);
    w.elements = {{0, 4, 1u << 4, 2, c, b, s, m}};
    return kx::test::loadList(w);
}

// The scalar reference: the same state in arrays, the same arithmetic.
struct SoA {
    std::vector<float> px, py, pz, vx, vy, vz, speed, drag, gravity, sink, tx, ty, tz;
    std::vector<uint16_t> counter;

    void load(const G& g)
    {
        for (const Particle* p = g.liveHead; p; p = p->next) {
            const ParticleMotion& m = *g.motionOf(*p);
            const KxVector4& at = p->pos[p->current()];
            px.push_back(at.x);
            py.push_back(at.y);
            pz.push_back(at.z);
            vx.push_back(m.velocity.x);
            vy.push_back(m.velocity.y);
            vz.push_back(m.velocity.z);
            speed.push_back(m.speed);
            drag.push_back(m.dragOrAccel);
            gravity.push_back(m.gravity);
            sink.push_back(m.sink);
            tx.push_back(m.travelDir.x);
            ty.push_back(m.travelDir.y);
            tz.push_back(m.travelDir.z);
            counter.push_back(static_cast<const FadeEnvelope*>(g.envelopeOf(*p))->counter);
        }
    }
    void step()
    {
        const size_t n = px.size();
        for (size_t i = 0; i < n; ++i) {
            const float dx = vx[i];
            const float dy = vy[i] - sink[i];
            const float dz = vz[i];
            if (dx * dx + dy * dy + dz * dz > FLT_EPSILON) {
                tx[i] = dx;
                ty[i] = dy;
                tz[i] = dz;
            }
            px[i] += dx;
            py[i] += dy;
            pz[i] += dz;
            speed[i] *= drag[i];
            vx[i] *= drag[i];
            vy[i] *= drag[i];
            vz[i] *= drag[i];
            sink[i] += gravity[i];
            --counter[i];
        }
    }
};

struct Scene {
    sEffect system;
    kx::test::ListRef list{flightList()};
    std::vector<std::unique_ptr<kx::test::TestGeneratorRig>> rigs;

    Scene()
    {
        for (uint32_t i = 0; i < kGenerators; ++i) {
            rigs.push_back(std::make_unique<kx::test::TestGeneratorRig>(list.list));
            if (!rigs.back()->start()) {
                std::fprintf(stderr, "particle generator set-up failed\n");
                std::exit(1);
            }
            rigs.back()->step();
        }
    }
    void step()
    {
        for (auto& rig : rigs)
            rig->step();
    }
};

bool sameState(const Scene& scene, const SoA& soa)
{
    size_t i = 0;
    for (const auto& rig : scene.rigs) {
        for (const Particle* p = rig->generator.liveHead; p; p = p->next, ++i) {
            const KxVector4& at = p->pos[p->current()];
            if (i >= soa.px.size() || at.x != soa.px[i] || at.y != soa.py[i] || at.z != soa.pz[i])
                return false;
        }
    }
    return i == soa.px.size() && i == kPerGenerator * kGenerators;
}

void BM_GeneratorUpdate(benchmark::State& state)
{
    Scene scene;
    SoA soa;
    for (const auto& rig : scene.rigs)
        soa.load(rig->generator);
    for (int i = 0; i < 5; ++i) {
        scene.step();
        soa.step();
    }
    if (!sameState(scene, soa)) {
        state.SkipWithError("generator and reference disagree");
        return;
    }
    for (auto _ : state) {
        scene.step();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kPerGenerator * kGenerators);
}

void BM_ScalarSoA(benchmark::State& state)
{
    Scene scene;
    SoA soa;
    for (const auto& rig : scene.rigs)
        soa.load(rig->generator);
    for (auto _ : state) {
        soa.step();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kPerGenerator * kGenerators);
}

} // namespace

BENCHMARK(BM_GeneratorUpdate)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScalarSoA)->Unit(benchmark::kMicrosecond);
