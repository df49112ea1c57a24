#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "engine/math/geometry/geom_sphere.h"
#include "engine/render/draw.h"
#include "engine/render/occluder.h"
#include "engine/render/occluder_system.h"
#include "engine/render/shader_package.h"
#include "engine/render/shader_program.h"
#include "engine/render/shader_system.h"
#include "tests/fixtures/shader_package_builder.h"

namespace {

constexpr int kThreads = 4;

// Worker lists ask the occluder system for views of their cameras at the
// same time; each gets a view of its own and tests against it.
TEST(ShaderConcurrency, OcclusionViewsFromWorkerLists)
{
    sOccluder occluders;
    occluders.setMultiThreadFlag(true);
    uOccluder wall;
    wall.setShown(true);
    const float c[4][2] = {{-2, -2}, {2, -2}, {2, 2}, {-2, 2}};
    for (int i = 0; i < 4; ++i)
        wall.mQuad[i] = {c[i][0], c[i][1], -10, 0};
    KxMatrix44 vp;
    vp.setPerspective(1.0f, 1000.0f, 1.0f, 1.0f);
    const KxMatrix44 inverse = vp.getInverse();
    for (int round = 0; round < 20; ++round) {
        occluders.reset();
        std::atomic<uint64_t> viewMask{0};
        std::atomic<int> hidden{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&] {
                cDraw list;
                list.setLayerMask(1);
                for (int k = 0; k < 8; ++k) {
                    list.updateOcclusionView(vp, inverse);
                    const uint32_t view = list.getStatusWord() & cDraw::kStatusViewMask;
                    viewMask.fetch_or(uint64_t(1) << (view & 63));
                    if (list.isOccludedSphere(KxGeomSphere({0, 0, -50}, 1.0f)))
                        hidden.fetch_add(1);
                }
            });
        }
        for (std::thread& t : threads)
            t.join();
        EXPECT_EQ(occluders.getInfoCount(), uint32_t(kThreads * 8));
        EXPECT_EQ(hidden.load(), kThreads * 8);
        EXPECT_EQ(viewMask.load(), 0x1FFFFFFFEull) << "views 1-32, each once";
    }
}

// Job workers look variants up in the caches at the same time, each with
// its own parameter table and the reference retry.
TEST(ShaderConcurrency, FindShaderFromWorkers)
{
    kx::test::ShaderPackageBuilder b;
    const uint32_t a = b.function("OptA");
    const uint32_t bOpt = b.function("OptB");
    const uint32_t sw = b.function("SwLight", {a, bOpt});
    const uint32_t vs = b.function("VSMain", {sw});
    rShader2::Pass pass;
    pass.mFunction[rShader2::STAGE_VERTEX] = b.id(vs);
    const uint32_t tech = b.technique("TMain", {pass});
    b.at(bOpt).mAnnotations = {{"ReferenceFunction", rShader2::kAnnotationText, "SwLight"},
                               {"ReferenceStates", rShader2::kAnnotationText, "OptA"}};
    sShader2 shaders(b.build(), false);
    const uint32_t layouts[5] = {};
    auto params = std::make_unique<sShader2::ParamTable>(shaders.getDefaults());
    (*params)[sw] = {shaders.getDefaults()[bOpt].mValue, sShader2::selectId(b.id(sw), b.id(bOpt))};
    uint32_t check = 0;
    const uint32_t key = shaders.makeShaderKey(b.id(tech), 0, *params, layouts, 0, &check);
    auto* cache = new rShaderPackage;
    nDraw::ShaderProgram* program = nDraw::ShaderProgram::create({}, {});
    cache->addProgram(key, check, program, {});
    shaders.setExtraCache(0, cache);
    cache->release();

    std::atomic<int> found{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            auto mine = std::make_unique<sShader2::ParamTable>(shaders.getDefaults());
            // OptA is missing: found through its reference, OptB.
            (*mine)[sw] = {shaders.getDefaults()[a].mValue, sShader2::selectId(b.id(sw), b.id(a))};
            for (int k = 0; k < 200; ++k) {
                if (shaders.findShader(b.id(tech), 0, *mine, layouts, 0, 0) == program)
                    found.fetch_add(1);
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(found.load(), kThreads * 200);
}

} // namespace
