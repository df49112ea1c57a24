// The scene's light queries over 500 local lights spread through a city
// block: the forward-light list of a draw (getLights, 8 lights) and the
// ambient lighting of a draw (setupAmbientLighting, the spherical-harmonics
// sum of the lights touching it), each answered from the light tree and
// from the linear scan of the same scene. Before timing, both answers are
// checked to be the same for every query.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "engine/framework/main_system.h"
#include "engine/framework/unit_system.h"
#include "engine/render/cube_map_light.h"
#include "engine/render/draw.h"
#include "engine/render/point_light.h"
#include "engine/render/render_system.h"
#include "engine/render/scene_params.h"
#include "engine/render/scene_system.h"
#include "engine/render/texture_resource.h"
#include "platform/gfx/device_reference.h"

namespace {

constexpr uint32_t kLights = 500;
constexpr uint32_t kQueries = 256;
constexpr uint32_t kForwardLights = 8;

struct Scene {
    Scene()
    {
        platform::gfx::PresentParameters p;
        p.backBufferWidth = 64;
        p.backBufferHeight = 64;
        p.backBufferFormat = platform::gfx::Format::A8R8G8B8;
        render = std::make_unique<sRender>(platform::gfx::createReferenceDevice(p), 64, 64, 0);
        render->createFrameMemory(64u << 20);
        main = std::make_unique<sMain>();
        units = std::make_unique<sUnit>(8, 64);
        scene = std::make_unique<sScene>();
        tags.resize(1024);
        list.beginList(tags.data(), uint32_t(tags.size()));
        std::mt19937 rng(11);
        std::uniform_real_distribution<float> place(-20000.0f, 20000.0f);
        std::uniform_real_distribution<float> reach(300.0f, 1500.0f);
        for (uint32_t i = 0; i < kLights; ++i) {
            // Half forward lights, half ambient (cube-map) lights.
            uLight* light = nullptr;
            if (i % 2 == 0) {
                auto* point = new uPointLight;
                point->mPos = {place(rng), place(rng) * 0.05f, place(rng)};
                point->mEnd = reach(rng);
                point->mStart = point->mEnd * 0.3f;
                point->setPriority(rng() % 256);
                light = point;
            } else {
                auto* cube = new uPointCubeMapLight;
                cube->mPos = {place(rng), place(rng) * 0.05f, place(rng)};
                cube->mEnd = reach(rng);
                cube->mStart = cube->mEnd * 0.3f;
                cube->mFactorR[0] = {1, 0.5f, 0.25f, 0};
                cube->setCubeMap(&cubeMap);
                light = cube;
            }
            units->addBottom(0, light, 0);
            light->setState(cUnit::STATE_ACTIVE);
            light->setDraw(true);
            light->setShown(true);
            light->setDrawView(0x3FF);
            light->lateUpdate();
        }
        scene->move();
        for (uint32_t q = 0; q < kQueries; ++q)
            queries.push_back({place(rng), place(rng) * 0.05f, place(rng), 200.0f});
    }
    ~Scene()
    {
        scene.reset();
        units.reset();
    }

    uint32_t lights(const KxVector4& sphere, uLight** out)
    {
        return scene->getLights(out, 0, 1, kForwardLights, sphere);
    }
    // The irradiance words of the ambient block.
    std::vector<float> ambient(const KxVector4& sphere)
    {
        scene->setupAmbientLighting(&list, 1, sScene::AMBIENT_SH, sphere);
        const auto* block =
            reinterpret_cast<const float*>(list.getParam(nSceneParam::AMBIENT_BLOCK).mValue & ~uintptr_t(0xF));
        return block ? std::vector<float>(block + 8, block + 36) : std::vector<float>{};
    }

    rTexture cubeMap;
    std::unique_ptr<sRender> render;
    std::unique_ptr<sMain> main;
    std::unique_ptr<sUnit> units;
    std::unique_ptr<sScene> scene;
    std::vector<cDraw::Tag> tags;
    cDraw list;
    std::vector<KxVector4> queries;
};

Scene& theScene()
{
    static Scene* scene = [] {
        auto* s = new Scene;
        // Tree and scan must answer alike before anything is timed.
        uint32_t touched = 0;
        for (const KxVector4& q : s->queries) {
            uLight* a[kForwardLights];
            uLight* b[kForwardLights];
            s->scene->setUseBVH(true);
            const uint32_t na = s->lights(q, a);
            const std::vector<float> sa = s->ambient(q);
            s->scene->setUseBVH(false);
            const uint32_t nb = s->lights(q, b);
            const std::vector<float> sb = s->ambient(q);
            s->render->rewindFrameMemory();
            s->list.beginList(s->tags.data(), uint32_t(s->tags.size()));
            touched += na;
            if (na != nb || !std::equal(a, a + na, b)) {
                std::fprintf(stderr, "light lists differ\n");
                std::exit(1);
            }
            for (size_t i = 0; i < sa.size(); ++i) {
                if (sb.size() != sa.size() || std::abs(sa[i] - sb[i]) > 1e-4f * (1.0f + std::abs(sa[i]))) {
                    std::fprintf(stderr, "ambient sums differ\n");
                    std::exit(1);
                }
            }
        }
        if (touched == 0) {
            std::fprintf(stderr, "no query touched a light\n");
            std::exit(1);
        }
        return s;
    }();
    return *scene;
}

void BM_GetLights(benchmark::State& state)
{
    Scene& s = theScene();
    s.scene->setUseBVH(state.range(0) != 0);
    uLight* out[kForwardLights];
    uint32_t q = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(s.lights(s.queries[q], out));
        q = (q + 1) % kQueries;
    }
    state.SetLabel(state.range(0) ? "tree" : "scan");
}
BENCHMARK(BM_GetLights)->Arg(1)->Arg(0);

void BM_SetupAmbientLighting(benchmark::State& state)
{
    Scene& s = theScene();
    s.scene->setUseBVH(state.range(0) != 0);
    uint32_t q = 0;
    for (auto _ : state) {
        s.scene->setupAmbientLighting(&s.list, 1, sScene::AMBIENT_SH, s.queries[q]);
        q = (q + 1) % kQueries;
        if (q == 0) {
            state.PauseTiming();
            s.render->rewindFrameMemory();
            s.list.beginList(s.tags.data(), uint32_t(s.tags.size()));
            state.ResumeTiming();
        }
    }
    state.SetLabel(state.range(0) ? "tree" : "scan");
}
BENCHMARK(BM_SetupAmbientLighting)->Arg(1)->Arg(0);

} // namespace
