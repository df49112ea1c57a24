#include "engine/ai/subsystem/ai_subsystem.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/ai/subsystem/ai_component_controller.h"
#include "engine/ai/subsystem/ai_message_interfaces.h"
#include "engine/ai/subsystem/ai_messages.h"
#include "engine/ai/subsystem/ai_queue_command.h"
#include "engine/ai/subsystem/ai_queue_command_controller.h"
#include "tests/engine/ai/subsystem/recording_component.h"

using namespace nAISubsystem;

namespace {

// A listener that counts the messages it gets and answers a fixed result.
class CountingListener : public cAISubsystemMessageInterface {
public:
    CountingListener(const KxDTI* type, int* count, bool answer) : mpType(type), mpCount(count), mbAnswer(answer) {}
    bool handleMessage(cAISubsystemComponent*, cAISubsystemMessage*) override
    {
        ++*mpCount;
        return mbAnswer;
    }
    const KxDTI* getMessageType() const override { return mpType; }

    const KxDTI* mpType;
    int* mpCount;
    bool mbAnswer;
};

// A watcher that counts its validations and then forgets its pointer.
class ForgettingWatcher : public cAISubsystem::ReferenceWatcher {
public:
    explicit ForgettingWatcher(std::vector<std::string>* journal) : mpJournal(journal) {}
    ~ForgettingWatcher() override { mpJournal->push_back("watcher:delete"); }
    void validate() override { mpJournal->push_back("watcher:validate"); }
    std::vector<std::string>* mpJournal;
};

} // namespace

TEST(AISubsystem, BucketsShareLowBitsAndBothLookupsFindTheFirstOfAnId)
{
    std::vector<std::string> journal;
    cAISubsystem brain;
    auto* c5 = new RecordingComponent(5, &journal);
    auto* c37 = new RecordingComponent(37, &journal);
    auto* c69 = new RecordingComponent(69, &journal);
    auto* dup37 = new RecordingComponent(37, &journal, "dup");
    brain.addComponent(c5);
    brain.addComponent(c37);
    brain.addComponent(c69);
    brain.addComponent(dup37);
    brain.addComponent(nullptr);

    EXPECT_EQ(brain.getBucket(5).mComponentNum, 4u);
    EXPECT_EQ(brain.getBucket(6).mComponentNum, 0u);
    for (uint32_t id : {5u, 37u, 69u}) {
        EXPECT_EQ(brain.findComponentHashed(id), brain.findComponent(id)) << id;
        EXPECT_EQ(brain.findComponentHashed(id)->mID, id);
    }
    EXPECT_EQ(brain.findComponentHashed(37), c37);
    EXPECT_EQ(brain.findComponentHashed(101), nullptr);
    EXPECT_EQ(brain.findComponent(101), nullptr);
    EXPECT_EQ(c37->getSubsystem(), &brain);

    // addComponentUnique: an id already present changes nothing.
    auto* again = new RecordingComponent(69, &journal, "again");
    brain.addComponentUnique(again);
    EXPECT_EQ(brain.getBucket(5).mComponentNum, 4u);
    EXPECT_EQ(again->getSubsystem(), nullptr);
    delete again;
    auto* fresh = new RecordingComponent(70, &journal);
    brain.addComponentUnique(fresh);
    EXPECT_EQ(brain.findComponentHashed(70), fresh);
}

TEST(AISubsystem, MessagesGoToTheExactClassAndTheFirstInterfaceOnly)
{
    cAISubsystem brain;
    auto* target = new cAISubsystemComponent(7);
    brain.addComponent(target);
    int queueFirst = 0, queueSecond = 0, base = 0;
    target->addListener(new CountingListener(&cAIMsgQueueCommand::DTI(), &queueFirst, false));
    target->addListener(new CountingListener(&cAIMsgQueueCommand::DTI(), &queueSecond, true));
    target->addListener(new CountingListener(&cAISubsystemMessage::DTI(), &base, true));

    cAIMsgQueueCommand command;
    // The first matching interface decides, even when it answers false.
    EXPECT_FALSE(brain.postMessage(7, &command, 3));
    EXPECT_EQ(command.mSenderID, 3u);
    EXPECT_EQ(queueFirst, 1);
    EXPECT_EQ(queueSecond, 0);

    // A derived class is not its base class.
    cAIMsgMovementCommand movement;
    EXPECT_FALSE(brain.postMessage(7, &movement, 3));
    EXPECT_EQ(queueFirst, 1);
    EXPECT_EQ(base, 0);

    // Repliers are a separate list.
    EXPECT_FALSE(brain.requestMessage(7, &command, 3));
    EXPECT_EQ(queueFirst, 1);

    // No component with the id: false, the sender field untouched.
    cAIMsgSubgoalEnd end;
    end.mSenderID = 1234;
    EXPECT_FALSE(brain.postMessage(8, &end, 3));
    EXPECT_FALSE(brain.requestMessage(39, &end, 3));
    EXPECT_EQ(end.mSenderID, 1234u);
    EXPECT_FALSE(brain.postMessage(7, nullptr, 3));
}

TEST(AISubsystem, CommandMessagesReleaseOnlyOwnedCommands)
{
    cAIPoolObjectServer pools;
    ASSERT_TRUE(pools.reserve(&cAIQueueCommand::DTI(), 2, cAIPoolObjectServer::RESERVE_REBUILD));
    cAIPoolObjectServer::Pool* pool = pools.findPool(&cAIQueueCommand::DTI());
    cAIPoolObject* kept = pools.take(&cAIQueueCommand::DTI());
    {
        cAIMsgQueueCommand owned(pools.take(&cAIQueueCommand::DTI()));
        cAIMsgQueueCommand notOwned(kept, true);
        EXPECT_EQ(pool->getUseSize(), 2u);
    }
    EXPECT_EQ(pool->getUseSize(), 1u);
    EXPECT_EQ(pool->getObject(0), kept);
    {
        // A receiver that took the command leaves nothing to release.
        cAIMsgQueueCommand taken(kept);
        EXPECT_EQ(taken.takeCommand(), kept);
    }
    EXPECT_EQ(pool->getUseSize(), 1u);
    cAIPoolObject::release(kept);
}

TEST(AISubsystem, ActivationResetsOnlyOnAChange)
{
    std::vector<std::string> journal;
    cAISubsystem brain;
    auto* c = new RecordingComponent(1, &journal);
    c->addListener(new cAIListenerComponentForActivation);
    brain.addComponent(c);
    const struct {
        bool active;
        bool resets;
    } steps[] = {{false, false}, {true, true}, {true, false}, {false, true}};
    for (const auto& s : steps) {
        journal.clear();
        cAIMsgActivation message(s.active);
        EXPECT_TRUE(brain.postMessage(1, &message, 0));
        EXPECT_EQ(c->isActive(), s.active);
        EXPECT_EQ(journal.size(), s.resets ? 1u : 0u);
    }
}

TEST(AISubsystem, FrameCycleUpdatesEveryComponentAndCountsSteps)
{
    std::vector<std::string> journal;
    {
        cAISubsystem brain;
        auto* active = new RecordingComponent(1, &journal, "a");
        auto* idle = new RecordingComponent(2, &journal, "b");
        active->setActive(true);
        brain.registerComponent(active);
        brain.registerComponent(idle);
        brain.addReferenceWatcher(new ForgettingWatcher(&journal));
        brain.start();
        EXPECT_EQ(journal, (std::vector<std::string>{"a:init", "b:init", "a:end", "a:reset", "b:reset"}));

        journal.clear();
        brain.update();
        brain.step();
        brain.postStep();
        EXPECT_EQ(journal, (std::vector<std::string>{"watcher:validate", "a:update", "b:update", "a:begin", "a:step",
                                                     "a:postStep"}));
        EXPECT_EQ(brain.mDeltaTime, 1.0f);
        EXPECT_EQ(brain.mLogManager.mCurrentStep, 0u);
        brain.step();
        EXPECT_EQ(brain.getTimeStep(), 2u);

        // A derived brain that sets its own delta time keeps it for one update.
        brain.mDeltaTime = 0.5f;
        brain.mbDeltaTimeFromSystem = false;
        brain.update();
        EXPECT_EQ(brain.mDeltaTime, 0.5f);
        EXPECT_EQ(brain.mLogManager.mCurrentStep, 2u);
        brain.update();
        EXPECT_EQ(brain.mDeltaTime, 1.0f);

        brain.reset();
        EXPECT_EQ(brain.getTimeStep(), 0u);
        brain.step();
        EXPECT_EQ(brain.getTimeStep(), 1u);
        journal.clear();
    }
    // Every detach before any delete; components before watchers.
    EXPECT_EQ(journal, (std::vector<std::string>{"a:detach", "b:detach", "a:delete", "b:delete", "watcher:delete"}));
}

TEST(AISubsystem, TagsAndParentsDeliverWithoutTouchingTheSender)
{
    cAISubsystem brain;
    int count = 0;
    auto* parent = new cAISubsystemComponent(10);
    parent->addListener(new CountingListener(&cAIMsgActionEnd::DTI(), &count, true));
    auto* child = new cAISubsystemComponent(11);
    auto* loose = new cAISubsystemComponent(12);
    brain.addComponent(parent);
    brain.addComponent(child);
    child->mpParent = parent;

    cAIMsgActionEnd message;
    message.mSenderID = 99;
    EXPECT_TRUE(child->sendToParent(&message));
    EXPECT_FALSE(parent->sendToParent(&message));

    cAISubsystemComponent::ComponentTag tag;
    tag.bind(10, child);
    EXPECT_EQ(tag.mpTarget, parent);
    EXPECT_TRUE(tag.send(&message));
    EXPECT_EQ(message.mSenderID, 99u);
    EXPECT_EQ(count, 2);

    // An owner outside a brain resolves nothing.
    cAISubsystemComponent::ComponentTag unbound;
    unbound.bind(10, loose);
    EXPECT_EQ(unbound.mpTarget, nullptr);
    EXPECT_FALSE(unbound.send(&message));
    delete loose;

    EXPECT_TRUE(child->sendMessage(10, &message));
    EXPECT_EQ(message.mSenderID, 11u);
}

namespace {

class CountingFilter : public cAISubsystemFilter {
public:
    CountingFilter(bool pass, int* calls) : mbPass(pass), mpCalls(calls) {}
    bool filter(cAIObject*, cAIObject*) override
    {
        ++*mpCalls;
        return mbPass;
    }
    bool mbPass;
    int* mpCalls;
};

} // namespace

TEST(AISubsystem, FilterChainPassesOnlyWhenEveryLinkPasses)
{
    const struct {
        std::vector<bool> links;
        bool result;
        int calls;
    } cases[] = {
        {{true}, true, 1},
        {{true, true, true}, true, 3},
        {{true, false, true}, false, 2},
        {{false, true}, false, 1},
    };
    for (const auto& c : cases) {
        int calls = 0;
        cAISubsystemFilter* head = nullptr;
        for (auto it = c.links.rbegin(); it != c.links.rend(); ++it) {
            auto* f = new CountingFilter(*it, &calls);
            f->mpNext = head;
            head = f;
        }
        cAIObject info;
        EXPECT_EQ(head->evaluateChain(&info, nullptr), c.result);
        EXPECT_EQ(calls, c.calls);
        delete head; // the rest of the chain goes with it (ASan checks)
    }
}
