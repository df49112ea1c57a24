#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "game/action/action.h"
#include "game/action/action_manager.h"
#include "game/chara/vyr_model.h"

namespace {

std::atomic<int> gLiveOutside{0};
std::atomic<int> gOutsideSteps{0};

class ActConcOutside : public cAction {
    KX_DTI_DECLARE(ActConcOutside)

public:
    ActConcOutside() { gLiveOutside.fetch_add(1); }
    ~ActConcOutside() override { gLiveOutside.fetch_sub(1); }
    void move() override { gOutsideSteps.fetch_add(1); }
};
KX_DTI_DEFINE(ActConcOutside, cAction, 0, 0)

class ActConcListed : public cAction {
    KX_DTI_DECLARE(ActConcListed)
};
KX_DTI_DEFINE(ActConcListed, cAction, 0, 0)

const cActionManager::ActionRow kConcRows[] = {{&ActConcListed::DTI(), 0}, {&ActConcListed::DTI(), 1}};

class ActConcModel : public uVyrModel {
    KX_DTI_DECLARE(ActConcModel)

public:
    ActConcModel() { setState(STATE_ACTIVE); }
    const cActionManager::ActionRow* getActionTable() override { return kConcRows; }
    uint32_t getActionTableCount() override { return 2; }
};
KX_DTI_DEFINE(ActConcModel, uVyrModel, 0, 0)

// Job workers hand outside actions to models while the models' own line
// steps them on another thread: every hand-in gets its serial, and once the
// line has stepped the last one no outside action is left over.
TEST(ActionManagerConcurrency, OutsideActionsFromWorkersWhileOwnersMove)
{
    constexpr int kModels = 8;
    constexpr int kWorkers = 3;
    constexpr int kHandInsEach = 200;
    std::vector<std::unique_ptr<ActConcModel>> models;
    for (int i = 0; i < kModels; ++i) {
        models.push_back(std::make_unique<ActConcModel>());
        models.back()->init();
        models.back()->mActionManager.requestAction(0, 1, nullptr, -1, 0);
    }

    std::atomic<bool> run{true};
    std::thread line([&] {
        while (run.load()) {
            for (auto& model : models)
                model->mActionManager.step(1.0f / 60.0f);
        }
    });
    std::atomic<int> accepted{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w) {
        workers.emplace_back([&, w] {
            for (int i = 0; i < kHandInsEach; ++i) {
                cActionManager& manager = models[(w + i) % kModels]->mActionManager;
                const bool force = i % 3 == 0;
                if (manager.requestOutsideActionByType(&ActConcOutside::DTI(), nullptr, uint32_t(i), 0, force, false))
                    accepted.fetch_add(1);
            }
        });
    }
    for (std::thread& worker : workers)
        worker.join();
    run.store(false);
    line.join();

    uint32_t serials = 0;
    for (auto& model : models) {
        model->mActionManager.step(0.0f);
        serials += model->mActionManager.mOutsideSerial - 1;
        EXPECT_EQ(model->mActionManager.mpOutsideAction, nullptr);
    }
    EXPECT_EQ(serials, uint32_t(accepted.load()));
    EXPECT_GT(gOutsideSteps.load(), 0);
    // Each model keeps at most its running outside action.
    EXPECT_LE(gLiveOutside.load(), kModels);
    models.clear();
    EXPECT_EQ(gLiveOutside.load(), 0);
}

} // namespace
