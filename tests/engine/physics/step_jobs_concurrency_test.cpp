#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "tests/engine/physics/step_columns.h"

namespace {

// The prediction, batch and island jobs, the solver workers meeting at the
// barrier, the integration and publishing jobs, all on four physics threads.
TEST(StepJobsConcurrency, SolverPhasesOnFourThreadsMatchOneThread)
{
    const std::vector<nPhysics::SolverBody> one = step_columns::run(1, 12);
    const std::vector<nPhysics::SolverBody> four = step_columns::run(6, 12);
    ASSERT_EQ(one.size(), four.size());
    for (size_t i = 0; i < one.size(); ++i) {
        EXPECT_EQ(std::memcmp(&one[i], &four[i], sizeof(nPhysics::SolverBody)), 0) << "body " << i;
    }
}

} // namespace
