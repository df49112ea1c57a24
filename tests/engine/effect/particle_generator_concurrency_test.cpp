#include <gtest/gtest.h>

#include "engine/effect/effect_system.h"
#include "tests/engine/effect/particle_scene.h"

namespace {

// Generators of several effects stepped on eight threads at once share only
// the read-only random tables and the effect system's settings.
TEST(ParticleGeneratorConcurrency, EightThreadsStepTheSceneLikeOne)
{
    sEffect system;
    kx::test::ParticleScene serial;
    ASSERT_TRUE(serial.ready());
    serial.run(300, 1);
    kx::test::ParticleScene parallel;
    ASSERT_TRUE(parallel.ready());
    parallel.run(300, 8);
    EXPECT_EQ(parallel.hash(), serial.hash());
}

} // namespace
