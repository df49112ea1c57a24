#include <gtest/gtest.h>

#include <vector>

#include "engine/ai/path/ai_field_path_trace.h"
#include "engine/ai/path/ai_sv_open_field.h"
#include "tests/engine/ai/path/open_field_world.h"

namespace {

using T = cAIPathTrace;

// The load thread reads the requested blocks while the main thread keeps
// stepping the open field and a field trace that walks it.
class OpenFieldLoads : public ai_test::OpenFieldWorld {};

TEST_F(OpenFieldLoads, BlocksLoadOnTheLoadThreadWhileTheFieldAndItsTracesStep)
{
    // One-block steps round the field, straight and diagonal.
    const std::vector<std::pair<uint32_t, uint32_t>> walk = {{1, 1}, {2, 1}, {3, 1}, {3, 2}, {2, 3}, {1, 3},
                                                             {1, 2}, {2, 2}, {3, 3}, {2, 2}, {1, 1}};
    cAIFieldPathTrace trace;
    trace.mpOpenField = mpField;
    centreOn(walk[0].first, walk[0].second);
    mpField->update();
    uint32_t routes = 0;
    for (size_t s = 1; s < walk.size(); ++s) {
        const auto [column, row] = walk[s];
        centreOn(column, row);
        const KxVector3 here{(float(column) + 0.5f) * 10.0f, 0, (float(row) + 0.5f) * 10.0f};
        const KxVector3 goal{here.x + 9.0f, 0, here.z};
        // Step until the shift is done, following a route meanwhile.
        for (int frame = 0; frame < 20000; ++frame) {
            mpField->update();
            KxVector3 out;
            const uint32_t result = trace.getNextPosition(&out, &here, 0.5f, false);
            if (result == T::NEXT_NONE || result == T::NEXT_REPLAN || result == T::NEXT_ARRIVED)
                routes += trace.setRoute(&here, &goal, 0) ? 1 : 0;
            if (!mpField->mShiftPending && mpField->mCenterBlock == int32_t(row * 5 + column))
                break;
        }
        ASSERT_EQ(mpField->mCenterBlock, int32_t(row * 5 + column)) << s;
        for (uint32_t i = 0; i < 9; ++i) {
            const uint32_t expected = row * 5 + column + (i / 3 - 1) * 5 + (i % 3) - 1;
            EXPECT_EQ(mpField->mpCell[i].mBlock, expected) << s << " " << i;
            ASSERT_NE(mpField->mpCell[i].mpService, nullptr);
            EXPECT_EQ(mpField->mpCell[i].mpService->mbBuilt, 1u);
        }
    }
    EXPECT_GT(routes, 0u);
}

} // namespace
