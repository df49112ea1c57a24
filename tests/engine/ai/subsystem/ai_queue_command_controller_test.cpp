#include "engine/ai/subsystem/ai_queue_command_controller.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/ai/subsystem/ai_message_interfaces.h"
#include "engine/ai/subsystem/ai_messages.h"
#include "engine/ai/subsystem/ai_movement_controller.h"
#include "engine/ai/subsystem/ai_queue_command.h"
#include "engine/ai/subsystem/ai_subsystem.h"
#include "tests/engine/ai/subsystem/recording_component.h"

using namespace nAISubsystem;

namespace {

using Journal = std::vector<std::string>;

// A child that consumes plain queue commands, notes which command it was
// handed and ends its command when told to.
class Worker : public RecordingComponent {
public:
    Worker(uint32_t id, Journal* journal) : RecordingComponent(id, journal)
    {
        addListener(new cAIListenerComponentForQueueCommand);
    }
    void update() override {}
    const KxDTI* getCommandType() const override { return &cAIQueueCommand::DTI(); }
    void setCommand(cAIPoolObject* command) override
    {
        mpCommand = static_cast<cAIQueueCommand*>(command);
        note(("command " + std::to_string(mpCommand->mEndArgument)).c_str());
    }
    void step() override
    {
        RecordingComponent::step();
        if (mbFinish) {
            mbFinish = false;
            static_cast<cAIQueueCommandController*>(mpParent)->childEnded(mResult);
        }
    }
    cAIQueueCommand* mpCommand = nullptr;
    bool mbFinish = false;
    uint32_t mResult = 0;
};

// Hears command ends through the callback message.
class Requester : public cAISubsystemComponent {
public:
    explicit Requester(uint32_t id) : cAISubsystemComponent(id) { addListener(new cAIListenerComponentForCallback); }
    void onEnd(uint32_t argument, uint32_t sender, uint32_t result) { mEnds.push_back({argument, sender, result}); }
    struct End {
        uint32_t argument, sender, result;
    };
    std::vector<End> mEnds;
};

// A brain with a queue-command controller (id 100, active, root) over
// workers 1 and 2 and a requester 50.
struct Layer {
    explicit Layer(uint32_t queueLength = 8)
    {
        controller = new cAIQueueCommandController(100);
        controller->setActive(true);
        brain.registerComponent(controller);
        for (uint32_t id : {1u, 2u}) {
            workers[id - 1] = new Worker(id, &journal);
            controller->adoptChild(workers[id - 1]);
        }
        requester = new Requester(50);
        brain.addComponent(requester);
        brain.start();
        controller->setQueueLength(queueLength);
        journal.clear();
    }

    // Queues a command for child with tag as its end argument.
    bool queue(uint32_t child, uint32_t tag, bool supersede = false, bool wantEnd = false)
    {
        cAIQueueCommand* command = controller->createCommand(child);
        if (!command)
            return false;
        command->mEndArgument = tag;
        command->mbSupersede = supersede;
        if (wantEnd) {
            command->mRequesterID = 50;
            command->mpEndFunction = static_cast<cAISubsystemComponent::EndFunction>(&Requester::onEnd);
        }
        const int32_t before = controller->getQueue().getStackNum();
        cAIMsgQueueCommand message(command);
        brain.postMessage(100, &message, 50);
        return controller->getQueue().getStackNum() == before + 1;
    }

    void frame()
    {
        brain.update();
        brain.step();
    }

    uint32_t currentTag() const
    {
        return controller->getCurrentCommand() ? controller->getCurrentCommand()->mEndArgument : 0;
    }

    uint32_t poolUse() { return controller->getCommandPools().findPool(&cAIQueueCommand::DTI())->getUseSize(); }

    Journal journal;
    cAISubsystem brain;
    cAIQueueCommandController* controller;
    Worker* workers[2];
    Requester* requester;
};

} // namespace

TEST(AIQueueCommandController, SupersededCommandsOfOneStepGiveWayToTheLast)
{
    const struct Case {
        const char* name;
        // Per command: tag, supersede, queued in a later step.
        struct Entry {
            uint32_t tag;
            bool supersede;
            bool laterStep;
        };
        std::vector<Entry> entries;
        std::vector<uint32_t> runs;
    } cases[] = {
        {"two superseding then a third, one step", {{1, true, false}, {2, true, false}, {3, false, false}}, {3}},
        {"a superseding command last in the queue runs", {{1, false, false}, {2, true, false}}, {1, 2}},
        {"a later step does not supersede", {{1, true, false}, {2, false, true}}, {1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Layer layer;
        for (const auto& e : c.entries) {
            if (e.laterStep)
                layer.brain.mTimeStep += 1;
            ASSERT_TRUE(layer.queue(1, e.tag, e.supersede));
        }
        std::vector<uint32_t> runs;
        for (int frame = 0; frame < 6; ++frame) {
            layer.frame();
            if (layer.currentTag()) {
                runs.push_back(layer.currentTag());
                layer.workers[0]->mbFinish = true;
            }
        }
        EXPECT_EQ(runs, c.runs);
        EXPECT_EQ(layer.poolUse(), 0u);
    }
}

TEST(AIQueueCommandController, CommandRunsItsChildAndReportsItsEnd)
{
    Layer layer;
    ASSERT_TRUE(layer.queue(2, 7, false, true));
    layer.frame();
    EXPECT_EQ(layer.journal, (Journal{"2:command 7", "2:begin", "2:step"}));
    EXPECT_EQ(layer.workers[1]->mpCommand, layer.controller->getCurrentCommand());

    layer.workers[1]->mResult = 42;
    layer.workers[1]->mbFinish = true;
    layer.journal.clear();
    layer.frame();
    EXPECT_TRUE(layer.controller->mbCommandEnded);
    ASSERT_EQ(layer.requester->mEnds.size(), 1u);
    EXPECT_EQ(layer.requester->mEnds[0].result, 42u);
    EXPECT_EQ(layer.requester->mEnds[0].sender, 0xFFFFFFFFu);
    EXPECT_EQ(layer.controller->getCurrentCommand(), nullptr);
    EXPECT_EQ(layer.poolUse(), 0u);

    layer.journal.clear();
    layer.frame();
    EXPECT_EQ(layer.journal, (Journal{"2:end"}));
    EXPECT_FALSE(layer.controller->mbCommandEnded);
}

TEST(AIQueueCommandController, ProtectionHoldsTheCurrentCommand)
{
    const struct Case {
        const char* name;
        float protectTime;
        int stepsUntilSecond; // 0: never within 40 steps
    } cases[] = {
        {"timed: ends in the 30th step, next command in the 31st", 30.0f, 31},
        {"untimed: holds until cleared", -1.0f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Layer layer;
        ASSERT_TRUE(layer.queue(1, 1));
        layer.frame();
        layer.controller->protect(c.protectTime);
        ASSERT_TRUE(layer.queue(2, 2));
        int became = 0;
        for (int step = 1; step <= 40 && !became; ++step) {
            layer.frame();
            if (step == 30) {
                EXPECT_EQ(layer.controller->mIsProtect, c.protectTime < 0.0f);
            }
            if (layer.currentTag() == 2)
                became = step;
        }
        EXPECT_EQ(became, c.stepsUntilSecond);
    }
}

TEST(AIQueueCommandController, SafeFlushKeepsAProtectedCommand)
{
    for (bool isProtected : {false, true}) {
        SCOPED_TRACE(isProtected ? "protected" : "not protected");
        Layer layer;
        ASSERT_TRUE(layer.queue(1, 1));
        layer.frame();
        if (isProtected)
            layer.controller->protect(-1.0f);
        ASSERT_TRUE(layer.queue(2, 2));
        cAIMsgFlushSafe flush;
        EXPECT_TRUE(layer.brain.postMessage(100, &flush, 0));
        EXPECT_EQ(layer.controller->getQueue().getStackNum(), 0);
        EXPECT_EQ(layer.currentTag(), isProtected ? 1u : 0u);
        EXPECT_EQ(layer.poolUse(), isProtected ? 1u : 0u);
    }
}

TEST(AIQueueCommandController, RefusedAndOrphanCommands)
{
    Layer layer(2);
    // Not a child, or no command left in the pool of 8.
    EXPECT_EQ(layer.controller->createCommand(9), nullptr);
    // A full queue refuses and returns the command to its pool.
    EXPECT_TRUE(layer.queue(1, 1));
    EXPECT_TRUE(layer.queue(1, 2));
    EXPECT_FALSE(layer.queue(1, 3));
    EXPECT_EQ(layer.poolUse(), 2u);
    cAIMsgQueueCommand empty;
    EXPECT_FALSE(layer.controller->enqueueCommand(&empty));
    EXPECT_FALSE(layer.controller->setQueueLength(cAIQueue::kMaxLength));

    std::vector<cAIQueueCommand*> held;
    Layer pool;
    while (cAIQueueCommand* command = pool.controller->createCommand(1))
        held.push_back(command);
    EXPECT_EQ(held.size(), cAIQueueCommandController::kPoolPerClass);
    for (cAIQueueCommand* command : held)
        cAIPoolObject::release(command);

    // A command for a child that is not selectable becomes current; no
    // child runs until another command comes.
    Layer idle;
    idle.workers[0]->setSelectable(false);
    ASSERT_TRUE(idle.queue(1, 1));
    idle.frame();
    idle.frame();
    EXPECT_EQ(idle.currentTag(), 1u);
    EXPECT_TRUE(idle.journal.empty());
    ASSERT_TRUE(idle.queue(2, 2));
    idle.frame();
    EXPECT_EQ(idle.currentTag(), 2u);
    EXPECT_EQ(idle.journal, (Journal{"2:command 2", "2:begin", "2:step"}));
}

TEST(AIQueueCommandController, ResetAndEndDropEverything)
{
    for (bool useEnd : {false, true}) {
        Layer layer;
        ASSERT_TRUE(layer.queue(1, 1));
        layer.frame();
        layer.controller->protect(-1.0f);
        ASSERT_TRUE(layer.queue(2, 2));
        layer.journal.clear();
        if (useEnd)
            layer.controller->end();
        else
            layer.controller->reset();
        EXPECT_EQ(layer.journal, (useEnd ? Journal{"1:end"} : Journal{"1:reset", "2:reset"}));
        EXPECT_EQ(layer.controller->getCurrentCommand(), nullptr);
        EXPECT_EQ(layer.controller->getQueue().getStackNum(), 0);
        EXPECT_FALSE(layer.controller->mIsProtect);
        EXPECT_EQ(layer.poolUse(), 0u);
    }
}

TEST(AIQueueCommandController, MovementAndActionQueueLimits)
{
    const struct {
        bool movement;
        uint32_t length;
    } cases[] = {{true, cAIMovementController::kQueueLength}, {false, cAIActionController::kQueueLength}};
    for (const auto& c : cases) {
        cAISubsystem brain;
        cAIQueueCommandController* controller =
            c.movement ? static_cast<cAIQueueCommandController*>(new cAIMovementController(1))
                       : new cAIActionController(1);
        brain.registerComponent(controller);
        auto* child = new cAIMovementComponent(2);
        controller->adoptChild(child);
        auto* asker = new cAISubsystemComponent(3);
        brain.addComponent(asker);
        brain.start();
        // More commands than the queue holds need a bigger pool.
        controller->getCommandPools().reserve(child->getCommandType(), 20, cAIPoolObjectServer::RESERVE_REBUILD);
        uint32_t accepted = 0;
        for (uint32_t i = 0; i <= c.length; ++i) {
            std::unique_ptr<cAIMsgQueueCommand> request;
            if (c.movement)
                request = std::make_unique<cAIMsgMovementCommand>();
            else
                request = std::make_unique<cAIMsgActionCommand>();
            request->mComponentID = 2;
            ASSERT_TRUE(asker->requestMessage(1, request.get()));
            if (asker->sendMessage(1, request.get()) && request->mpCommand == nullptr &&
                controller->getQueue().getStackNum() > int32_t(accepted))
                ++accepted;
        }
        EXPECT_EQ(accepted, c.length);
        EXPECT_EQ(controller->getCommandPools().findPool(child->getCommandType())->getUseSize(), c.length);
        // Requests for an id that is not a child come back empty.
        cAIMsgActionCommand unknown;
        unknown.mComponentID = 9;
        EXPECT_FALSE(asker->requestMessage(1, &unknown));
    }
}
