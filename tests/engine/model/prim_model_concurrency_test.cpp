#include <thread>

#include "tests/engine/model/prim_model_fixture.h"

namespace {

// Eight workers draw one model through their own recorders into their own
// lists at once, under the lists' cameras and cameras of their own.
TEST_F(PrimModel, EightWorkersDrawOneModelThroughTheirRecorders)
{
    constexpr uint32_t kWorkers = 8;
    std::vector<std::vector<cDraw::Tag>> buffers(kWorkers, std::vector<cDraw::Tag>(1024));
    std::vector<cDraw> lists(kWorkers);
    for (int f = 0; f < 10; ++f) {
        frame();
        mSystem.resetFrame();
        for (uint32_t w = 0; w < kWorkers; ++w) {
            lists[w].beginList(buffers[w].data(), uint32_t(buffers[w].size()));
            KxMatrix44 view, projection;
            view.lookAt({0, 0, 0}, {0, 0, -1}, {0, 1, 0});
            projection.setPerspective(0.1f, 5000.0f, 1.5707964f, 1.0f);
            lists[w].setCamera(view, projection, {0, 0, 256, 256}, 5000.0f);
            lists[w].setLayerMask(uBaseModel::PASS_NORMAL);
        }
        std::vector<std::thread> workers;
        for (uint32_t w = 0; w < kWorkers; ++w) {
            workers.emplace_back([&, w] {
                cPrim* prim = mSystem.getPrim(w);
                cDraw* list = &lists[w];
                const uint32_t extra[3] = {0, 0, 0};
                const uint32_t header[2] = {0, 0};
                prim->beginModel(list, mModel, mBounds, 1, int32_t(w), extra);
                KxMatrix44 world = KxMatrix44::IDENTITY;
                for (uint32_t i = 0; i < 4; ++i) {
                    world.m[3][2] = -20.0f - float(i);
                    prim->drawModelPrim(list, i & 1, world, {10, 20, 30, uint8_t(i ? 100 : 255)}, 256, header, 0, 1.0f,
                                        nullptr);
                }
                cPrim::ModelCamera camera;
                camera.mEye = {0, 0, 50};
                camera.mUp = {0, 1, 0};
                prim->beginModelCamera(list, mModel, mBounds, 1, camera, w);
                prim->drawModelPartWithCamera(list, {0, 0, 64, 64}, 0, KxMatrix44::IDENTITY, {0, 0, 0, 255}, 256,
                                              header, 0, 1.0f, nullptr);
                prim->endModelCamera(list);
            });
        }
        for (std::thread& t : workers)
            t.join();
        for (uint32_t w = 0; w < kWorkers; ++w) {
            uint32_t draws = 0, ownCamera = 0;
            for (const cDraw::Tag& tag : lists[w].getTags()) {
                const auto* c = static_cast<const cDraw::DrawCommand*>(render().getCommand(tag.mValue));
                if (c && (c->mHeader >> cDraw::kKindShift & cDraw::kKindMask) == cDraw::KIND_DRAW_INDEXED) {
                    ++draws;
                    ownCamera += (tag.mKey >> 27) == 23 && (tag.mKey & 0xFFF) == w;
                }
            }
            EXPECT_EQ(draws, 5u) << "frame " << f << " worker " << w;
            EXPECT_EQ(ownCamera, 1u) << "frame " << f << " worker " << w;
            EXPECT_EQ(lists[w].getViewport(), (cDraw::Rect{0, 0, 256, 256}));
        }
    }
}

} // namespace
