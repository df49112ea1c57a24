// The collider's step (registration, preparation, tests, events) over n
// registered nodes, each a passive node and an active test, in scan mode
// (second argument 0) and tree mode (1), against a brute-force loop that
// tests every geometry pair of the same nodes.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include "engine/collision/collider.h"
#include "engine/collision/node.h"
#include "engine/collision/node_list.h"
#include "engine/math/collision/contact_info.h"
#include "engine/math/geometry/geom_capsule.h"
#include "engine/math/geometry/geom_sphere.h"

namespace {

using Node = sCollision::Node;

// Counts contacts (event 0).
class Counter : public KxObject {
public:
    void onEvent(uint32_t event, Node*, Node*, KxContactInfo*, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t)
    {
        if (event == 0)
            ++contacts;
    }
    uint64_t contacts = 0;
};

// n nodes of a sphere (every other one with a capsule too) at the same
// density for every n.
std::vector<std::unique_ptr<Node>> makeScene(int64_t n)
{
    std::mt19937 rng{uint32_t(n)};
    const float world = 12.0f * std::cbrt(float(n));
    std::uniform_real_distribution<float> pos(0, world);
    std::uniform_real_distribution<float> radius(0.3f, 1.0f);
    std::vector<std::unique_ptr<Node>> nodes;
    for (int64_t i = 0; i < n; ++i) {
        const KxVector3 centre(pos(rng), pos(rng) * 0.2f, pos(rng));
        KxGeomSphere sphere(centre, radius(rng));
        auto node = std::make_unique<Node>(&sphere, 0xFFFFFFFF, 0, nullptr);
        if (i % 2 == 0) {
            KxGeomCapsule capsule(centre, centre + KxVector3(0, 1.5f, 0), 0.25f);
            node->createGeometry(&capsule, true);
        }
        node->updateBounds();
        nodes.push_back(std::move(node));
    }
    return nodes;
}

uint64_t colliderStep(sCollision::Collider& collider, const std::vector<std::unique_ptr<Node>>& nodes, Counter& counter)
{
    counter.contacts = 0;
    collider.beginFrame();
    const auto callback = static_cast<Node::EventFunc>(&Counter::onEvent);
    for (const auto& node : nodes) {
        collider.addNode(node.get(), 1);
        collider.addActiveNode(node.get(), 1, &counter, callback, 0, Node::TEST_CONTACT);
    }
    collider.update();
    return counter.contacts;
}

uint64_t bruteForce(const std::vector<std::unique_ptr<Node>>& nodes)
{
    uint64_t contacts = 0;
    for (const auto& a : nodes) {
        for (const auto& b : nodes) {
            if (a == b)
                continue;
            for (uint32_t i = 0; i < a->getGeometryNum(); ++i) {
                for (uint32_t j = 0; j < b->getGeometryNum(); ++j) {
                    KxContactInfo contact;
                    if (a->getShape(i)->contact(*b->getShape(j), &contact))
                        ++contacts;
                }
            }
        }
    }
    return contacts;
}

void BM_ColliderStep(benchmark::State& state)
{
    const auto nodes = makeScene(state.range(0));
    sCollision::Collider collider;
    collider.initialize(1);
    collider.mbParallelUpdate = collider.mbParallelTest = false;
    collider.getNodeList(0, 0)->mbUseTree = state.range(1) != 0;
    Counter counter;
    // Both sides must find the same contacts.
    if (colliderStep(collider, nodes, counter) != bruteForce(nodes))
        std::abort();
    for (auto _ : state)
        benchmark::DoNotOptimize(colliderStep(collider, nodes, counter));
    state.counters["contacts"] = double(counter.contacts);
}

void BM_BruteForceAllPairs(benchmark::State& state)
{
    const auto nodes = makeScene(state.range(0));
    uint64_t contacts = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(contacts = bruteForce(nodes));
    state.counters["contacts"] = double(contacts);
}

BENCHMARK(BM_ColliderStep)->ArgsProduct({{1000, 5000}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BruteForceAllPairs)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);

} // namespace
