#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "engine/collision/zone/layout_element.h"
#include "engine/collision/zone/shape_info_base.h"
#include "engine/math/geometry/geom_aabb.h"

namespace {

using namespace nZone;

// Workers query the same shapes at once; every answer must equal the one
// a single thread got, so queries keep no hidden state.
TEST(ShapeInfoConcurrency, WorkersQuerySharedShapesAtOnce)
{
    std::vector<cLayoutElement> elements(12);
    for (uint32_t kind = 0; kind < 12; ++kind) {
        elements[kind].setShapeType(kind);
        elements[kind].mpShapeInfo->mDecay = 0.4f;
    }
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> u(-80.0f, 150.0f);
    std::vector<KxVector3> points(500);
    for (KxVector3& p : points)
        p = {u(rng), u(rng), u(rng)};

    struct Answer {
        bool inside;
        bool touches;
        float weight;
        float depth;
    };
    auto run = [&](std::vector<Answer>& out) {
        out.clear();
        for (const cLayoutElement& e : elements) {
            for (const KxVector3& p : points) {
                KxContactInfo info;
                info.depth = 0.0f;
                e.mpShapeInfo->contactPoint(p, &info);
                const KxGeomAABB probe(p, p + KxVector3(3, 3, 3));
                out.push_back({e.mpShapeInfo->containsPoint(p), e.mpShapeInfo->intersectsGeometry(&probe),
                               e.mpShapeInfo->getDecayRate(p), info.depth});
            }
        }
    };
    std::vector<Answer> reference;
    run(reference);

    constexpr int kWorkers = 6;
    std::vector<std::vector<Answer>> results(kWorkers);
    std::vector<std::thread> workers;
    for (int i = 0; i < kWorkers; ++i)
        workers.emplace_back([&, i] { run(results[i]); });
    for (std::thread& t : workers)
        t.join();
    for (const auto& r : results) {
        ASSERT_EQ(r.size(), reference.size());
        for (size_t i = 0; i < r.size(); ++i) {
            ASSERT_EQ(r[i].inside, reference[i].inside);
            ASSERT_EQ(r[i].touches, reference[i].touches);
            ASSERT_EQ(std::memcmp(&r[i].weight, &reference[i].weight, 4), 0);
            ASSERT_EQ(std::memcmp(&r[i].depth, &reference[i].depth, 4), 0);
        }
    }
}

} // namespace
