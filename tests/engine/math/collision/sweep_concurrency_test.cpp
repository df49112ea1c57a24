#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>
#include <vector>

#include "engine/math/collision/capsule_sweep.h"
#include "engine/math/collision/sphere_sweep.h"

namespace {

// Shared, read-only partners and casts; every thread sweeps all of them.
struct Cast {
    KxSphere sphere;
    KxCapsule capsule;
    KxVector3 move;
};

struct Answer {
    bool sphereHit;
    float sphereTravelled;
    bool capsuleHit;
    float capsuleTravelled;

    bool operator==(const Answer&) const = default;
};

struct Scene {
    KxAABB box{{-1, -1, -1}, {1, 2, 1}};
    KxTriangle triangle{{-3, -1, -3}, {3, -1, -3}, {0, -1, 4}};
    KxCapsule pillar{{2, -2, 0}, {2, 3, 0}, 0.6f};
    std::vector<Cast> casts;
};

Scene makeScene()
{
    Scene scene;
    std::mt19937 engine(5);
    std::uniform_real_distribution<float> coord(-5.0f, 5.0f);
    std::uniform_real_distribution<float> radius(0.1f, 1.0f);
    for (int i = 0; i < 400; ++i) {
        const KxVector3 c{coord(engine), coord(engine), coord(engine)};
        const KxVector3 axis{coord(engine) * 0.3f, coord(engine) * 0.3f, coord(engine) * 0.3f};
        const float r = radius(engine);
        scene.casts.push_back({{c.x, c.y, c.z, r}, {c, c + axis, r}, KxVector3{-c.x, -c.y, -c.z} * 1.5f});
    }
    return scene;
}

// Every sweep against every partner, folded into one answer per cast.
Answer sweepAll(const Scene& scene, const Cast& cast)
{
    Answer answer{false, 0.0f, false, 0.0f};
    float s = 0.0f;
    KxContactInfo a, b;
    if (KxCollision::sweepSphereAABB(cast.sphere, scene.box, cast.move, &s, &a, &b)) {
        answer.sphereHit = true;
        answer.sphereTravelled += s;
    }
    if (KxCollision::sweepSphereTriangle(cast.sphere, scene.triangle, cast.move, &s, &a, &b)) {
        answer.sphereHit = true;
        answer.sphereTravelled += s;
    }
    if (KxCollision::sweepSphereCapsule(cast.sphere, scene.pillar, cast.move, &s, &a, &b)) {
        answer.sphereHit = true;
        answer.sphereTravelled += s;
    }
    if (KxCollision::sweepCapsuleAABB(cast.capsule, scene.box, cast.move, &s, &a, &b)) {
        answer.capsuleHit = true;
        answer.capsuleTravelled += s;
    }
    if (KxCollision::sweepCapsuleTriangle(cast.capsule, scene.triangle, cast.move, &s, &a, &b)) {
        answer.capsuleHit = true;
        answer.capsuleTravelled += s;
    }
    if (KxCollision::sweepCapsuleCapsule(cast.capsule, scene.pillar, cast.move, &s, &a, &b)) {
        answer.capsuleHit = true;
        answer.capsuleTravelled += s;
    }
    return answer;
}

// The moving tests keep no shared state: two threads sweeping the same shared
// records get exactly the answers of a single-threaded run.
TEST(SweepConcurrency, TwoThreadsGetTheSingleThreadedAnswers)
{
    const Scene scene = makeScene();
    std::vector<Answer> expected;
    for (const Cast& cast : scene.casts)
        expected.push_back(sweepAll(scene, cast));

    std::atomic<int> mismatches{0};
    const auto worker = [&](int offset) {
        for (int round = 0; round < 3; ++round) {
            for (size_t k = 0; k < scene.casts.size(); ++k) {
                const size_t i = (k + size_t(offset)) % scene.casts.size();
                if (!(sweepAll(scene, scene.casts[i]) == expected[i]))
                    ++mismatches;
            }
        }
    };
    std::thread first(worker, 0);
    std::thread second(worker, 200);
    first.join();
    second.join();
    EXPECT_EQ(mismatches.load(), 0);
    int hits = 0;
    for (const Answer& answer : expected)
        hits += (answer.sphereHit ? 1 : 0) + (answer.capsuleHit ? 1 : 0);
    EXPECT_GT(hits, 100);
}

} // namespace
