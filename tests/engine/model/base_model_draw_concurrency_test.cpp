#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "tests/engine/model/base_model_pass_fixture.h"

namespace {

// One unit drawn into eight worker lists at once, frame after frame, with
// its draws cached: one worker prepares the materials per frame, workers
// compete for cache entries, and each sets its view bit.
TEST_F(BaseModelPass, OneUnitDrawnByEightWorkers)
{
    sUnit units(4, 8);
    units.updateDrawCommandCache();
    kx::test::ModDesc d;
    d.materials = {"a", "b"};
    d.indices = std::vector<uint16_t>(12, 0);
    d.primitives = {primitive(0, 0, 0), primitive(0, 0, 3), primitive(0, 1, 6), primitive(0, 1, 9)};
    load(d);
    constexpr uint32_t kWorkers = 8;
    std::vector<std::vector<cDraw::Tag>> buffers(kWorkers, std::vector<cDraw::Tag>(1024));
    std::vector<cDraw> lists(kWorkers);
    for (int f = 0; f < 40; ++f) {
        frame();
        unit.checkDrawCache();
        unit.mViewDrawWork = 0;
        for (uint32_t w = 0; w < kWorkers; ++w) {
            lists[w].beginList(buffers[w].data(), uint32_t(buffers[w].size()));
            KxMatrix44 view, projection;
            view.lookAt({0, 0, 0}, {0, 0, -1}, {0, 1, 0});
            projection.setPerspective(0.1f, 5000.0f, 1.5707964f, 1.0f);
            lists[w].setCamera(view, projection, {0, 0, 256, 256}, 5000.0f);
            lists[w].setLayerMask(uBaseModel::PASS_NORMAL);
            // Two workers per view: one finds the entry, the other claims
            // its own.
            lists[w].setView(w % 4);
        }
        std::vector<std::thread> workers;
        for (uint32_t w = 0; w < kWorkers; ++w)
            workers.emplace_back([&, w] { unit.draw(&lists[w]); });
        for (std::thread& t : workers)
            t.join();
        EXPECT_EQ(unit.getPrepareFrame(), render().getFrame()) << f;
        EXPECT_EQ(unit.getViewDrawWork(), 0xFu) << f;
        for (uint32_t w = 0; w < kWorkers; ++w) {
            uint32_t draws = 0;
            for (const cDraw::Tag& tag : lists[w].getTags()) {
                const auto* c = static_cast<const cDraw::DrawCommand*>(render().getCommand(tag.mValue));
                draws += c && (c->mHeader >> cDraw::kKindShift & cDraw::kKindMask) == cDraw::KIND_DRAW_INDEXED;
            }
            EXPECT_EQ(draws, 4u) << "frame " << f << " worker " << w;
        }
        EXPECT_LE(unit.getDrawCacheFree(), 16);
    }
    sUnit::mpInstance = nullptr;
}

} // namespace
