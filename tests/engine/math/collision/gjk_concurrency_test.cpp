#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <random>
#include <thread>
#include <vector>

#include "engine/core/memory/allocator.h"
#include "engine/math/collision/gjk.h"

namespace {

// The answers of one run of random queries, in order.
struct Answers {
    std::vector<uint8_t> hits;
    std::vector<uint32_t> values; // bit patterns, so NaN compares too
    bool operator==(const Answers&) const = default;
};

// Cylinder queries (penetration solver with allocator buffers), box-triangle
// contacts and casts (per-thread buffers), and capsule casts, each with a
// solver of its own on the stack.
Answers runQueries(uint32_t seed, int count)
{
    std::mt19937 engine(seed);
    std::uniform_real_distribution<float> coord(-2.0f, 2.0f);
    auto point = [&] { return KxVector3{coord(engine), coord(engine), coord(engine)}; };
    Answers answers;
    for (int i = 0; i < count; ++i) {
        const KxVector3 c = point();
        const KxCylinder a{c, c + KxVector3{0, 1.5f, 0}, 0.7f};
        const KxCylinder b{point(), point(), 0.5f};
        KxCollisionGjk gjk;
        KxContactInfo infoA, infoB;
        answers.hits.push_back(gjk.contactCylinderCylinder(a, b, &infoA, &infoB));
        answers.values.push_back(std::bit_cast<uint32_t>(infoA.depth));

        const KxAABB box{c, c + KxVector3{1, 1, 1}};
        const KxTriangle triangle{point(), point(), point()};
        answers.hits.push_back(gjk.contactAABBTriangle(box, triangle, &infoA, &infoB));
        answers.values.push_back(std::bit_cast<uint32_t>(infoA.depth));
        KxCollisionGjk boxSweep(0.0001f, 64, 0.001f, 0.001f);
        answers.hits.push_back(boxSweep.castAABBTriangle(box, triangle, point(), &infoA, &infoB, true));
        answers.values.push_back(std::bit_cast<uint32_t>(infoA.travelled));

        const KxCollisionGjk capsuleSweep(0.75f, 64, 0.001f, 0.001f);
        const KxCapsule capsule{point(), point(), 0.4f};
        const KxSphere sphere{coord(engine), coord(engine), coord(engine), 0.6f};
        answers.hits.push_back(capsuleSweep.sweep(capsule, sphere, point(), &infoA, nullptr));
        answers.values.push_back(std::bit_cast<uint32_t>(infoA.travelled));
        answers.hits.push_back(
            capsuleSweep.sweep(capsule, KxCapsule{point(), point(), 0.3f}, point(), &infoA, nullptr));
        answers.values.push_back(std::bit_cast<uint32_t>(infoA.travelled));
    }
    return answers;
}

TEST(GjkConcurrency, TwoThreadsGetTheAnswersOfOne)
{
    constexpr int kQueries = 300;
    const Answers expected0 = runQueries(1, kQueries);
    const Answers expected1 = runQueries(2, kQueries);
    // Threads take collision memory as the engine runs them: with the
    // allocator switch on.
    KxAllocator::setMultiThreadSwitch(true);
    Answers got0, got1;
    std::thread t0([&] { got0 = runQueries(1, kQueries); });
    std::thread t1([&] { got1 = runQueries(2, kQueries); });
    t0.join();
    t1.join();
    KxAllocator::setMultiThreadSwitch(false);
    EXPECT_TRUE(got0 == expected0);
    EXPECT_TRUE(got1 == expected1);
}

} // namespace
