// One simple effect and one adhesion unit drawn into eight worker lists at
// once, frame after frame, as the draw workers do: each job records into
// its own list and recorder while the units are only read.
#include <gtest/gtest.h>

#include <vector>

#include "engine/effect/adhesion.h"
#include "engine/effect/effect_system.h"
#include "engine/effect/simple_effect.h"
#include "engine/framework/main_system.h"
#include "engine/render/draw.h"
#include "engine/render/primitive_system.h"
#include "tests/engine/effect/simple_effect_fixture.h"

namespace {

constexpr uint32_t kWorkers = 8;
constexpr uint32_t kFrames = 40;

struct DrawJob {
    cDraw* mpList = nullptr;
    uSimpleEffect* mpSimple = nullptr;
    uAdhesion* mpAdhesion = nullptr;

    void run()
    {
        mpSimple->draw(mpList);
        mpAdhesion->draw(mpList);
    }
};

} // namespace

TEST(SimpleEffectJobs, BothUnitsDrawIntoEveryWorkerListAtOnce)
{
    sMain main;
    main.setJobThreadNum(kWorkers);
    main.updateFrameTimer();
    sEffect effect;
    effect.mEffectFpsEnable = true;
    sPrimitive primitives(1u << 23, 48 * 8192);
    std::vector<cDraw::Tag> tags(4096);
    cDraw mainList;
    mainList.beginList(tags.data(), uint32_t(tags.size()));
    cDraw workers[kWorkers];
    cDraw* lists[kWorkers];
    for (uint32_t w = 0; w < kWorkers; ++w)
        lists[w] = &workers[w];
    mainList.splitLists(lists, kWorkers);

    // Polygons with a looping count of frames, at 20 vertices.
    rEffectList* list = kx::test::SimpleScene::listOf(kx::test::simpleList(
                                                          2,
                                                          [](kx::test::EflRecord& body) {
                                                              namespace b = kx::test::simple_body;
                                                              body.u32(b::kOrientation, 0x4).f32(b::kSize, 1.0f);
                                                              body.f32(b::kPolygonWidth, 1.0f);
                                                              body.f32(b::kPolygonHeight, 1.0f);
                                                              body.u16(b::kAnimFlags, 0x3).f32(b::kSpeed, 0.5f);
                                                          },
                                                          false)
                                                          .build());
    ASSERT_NE(list, nullptr);
    std::vector<std::array<float, 3>> points;
    for (uint32_t i = 0; i < 20; ++i)
        points.push_back({float(i), 0.0f, -float(i)});
    rVertices* vertices = kx::test::SimpleScene::verticesOf(points);
    ASSERT_NE(vertices, nullptr);
    uSimpleEffect simple;
    simple.setResource(list);
    simple.setVertices(vertices);
    // A decal over a floor cut into strips.
    uAdhesion adhesion;
    ASSERT_TRUE(adhesion.allocPools(1, 64));
    const int32_t decal = adhesion.allocDecal();
    const KxMatrix44 projector({0.25f, 0, 0, 0}, {0, 0, 1, 0}, {0, 0.25f, 0, 0}, {0, 0, 0, 1});
    adhesion.setProjector(decal, projector, {0, -1, 0});
    for (float x = -6.0f; x < 6.0f; x += 2.0f)
        adhesion.addTriangle(decal, projector, {x, 0, -6}, {x + 2, 0, -6}, {x, 0, 6}, {0, 1, 0}, 0.01f);
    uint32_t fragments = 0;
    for (const uAdhesion::Fragment* f = adhesion.getLiveFragments(); f; f = f->mpNext)
        ++fragments;
    ASSERT_GT(fragments, 0u);

    std::vector<DrawJob> jobs(kWorkers);
    for (uint32_t frame = 0; frame < kFrames; ++frame) {
        simple.move();
        primitives.resetFrame();
        for (uint32_t w = 0; w < kWorkers; ++w) {
            ASSERT_EQ(primitives.getPrim(w)->pushLayer(1), 0u);
            jobs[w] = {lists[w], &simple, &adhesion};
            main.addJob<&DrawJob::run>(&jobs[w]);
        }
        main.runJobs();
        for (uint32_t w = 0; w < kWorkers; ++w) {
            const cPrim& prim = *primitives.getPrim(w);
            EXPECT_EQ(prim.getTagList().getTopNum(), 20u + fragments) << "frame " << frame << " worker " << w;
            EXPECT_EQ(prim.getDraw(), lists[w]);
        }
    }
    list->release();
    vertices->release();
}
