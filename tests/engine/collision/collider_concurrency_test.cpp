// Job workers register passive nodes and active tests into the collider at
// once, each on its own thread slot, and the collider's step prepares and
// tests the lists as jobs; the events must be those of a run on one thread,
// and every node is set up exactly once per step though two lists hold it.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <random>
#include <vector>

#include "engine/collision/collider.h"
#include "engine/collision/node_list.h"
#include "engine/framework/main_system.h"
#include "tests/engine/collision/moving_collision_fixture.h"

namespace {

using Node = sCollision::Node;
using Collider = sCollision::Collider;

constexpr uint32_t kNodes = 240;

// Owns the scene's nodes, counts their set-ups and registers them.
class Registrar : public KxObject {
public:
    Registrar()
    {
        std::mt19937 rng(3);
        std::uniform_real_distribution<float> pos(0, 30);
        for (uint32_t i = 0; i < kNodes; ++i) {
            nodes.push_back(sphereNode(pos(rng), pos(rng) * 0.2f, pos(rng), 1.0f));
            nodes.back()->Owner = this;
            nodes.back()->mpSetupFunc = static_cast<nCollision::cCollisionNodeObject::SetupFunc>(&Registrar::onSetup);
        }
    }

    void onSetup() { setups.fetch_add(1, std::memory_order_relaxed); }

    void registerNode(uint32_t i)
    {
        collider->addNode(nodes[i].get(), 0x3);
        if (i % 4 == 0)
            collider->addActiveNode(nodes[i].get(), 0x3, log, EventLog::callback(), i, Node::TEST_CONTACT);
    }

    std::vector<std::unique_ptr<Node>> nodes;
    std::atomic<int32_t> setups{0};
    Collider* collider = nullptr;
    EventLog* log = nullptr;
};

std::vector<EventLog::Entry> runFrame(Registrar& registrar, sMain* main)
{
    Collider collider;
    collider.initialize(2);
    const bool parallel = main != nullptr;
    collider.mbParallelUpdate = collider.mbParallelTest = collider.mbParallelFinish = parallel;
    collider.beginFrame();
    EventLog log;
    registrar.collider = &collider;
    registrar.log = &log;
    registrar.setups = 0;
    for (uint32_t i = 0; i < kNodes; ++i) {
        if (parallel)
            main->addJob<&Registrar::registerNode>(&registrar, i);
        else
            registrar.registerNode(i);
    }
    if (parallel)
        main->runJobs();
    collider.update();
    std::vector<EventLog::Entry> entries = log.entries;
    std::sort(entries.begin(), entries.end());
    return entries;
}

TEST(ColliderConcurrency, WorkersRegisterAndTheStepRunsAsJobs)
{
    auto main = std::make_unique<sMain>();
    main->setJobThreadNum(8);
    main->updateFrameTimer();

    Registrar registrar;
    const std::vector<EventLog::Entry> sequential = runFrame(registrar, nullptr);
    EXPECT_EQ(registrar.setups.load(), int32_t(kNodes));
    const std::vector<EventLog::Entry> parallel = runFrame(registrar, main.get());
    EXPECT_EQ(registrar.setups.load(), int32_t(kNodes)) << "one set-up per node, whatever the lists and slots";
    EXPECT_GT(sequential.size(), kNodes / 4);
    EXPECT_EQ(parallel, sequential);
    main.reset();
}

} // namespace
