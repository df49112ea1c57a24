#include "engine/ai/fsm/ai_user_process.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/ai/fsm/ai_sv_user_process.h"
#include "engine/ai/system/ai_enum.h"
#include "engine/ai/system/ai_system.h"

namespace {
std::vector<std::string> gCalls;
} // namespace

// An owner class whose handlers log the object they ran on.
class cTestProcOwner : public KxObject {
    KX_DTI_DECLARE(cTestProcOwner)

public:
    int onUpdate(cAICopiableParameter*, KxObject*)
    {
        gCalls.push_back(mTag + ".update");
        return 7;
    }
    int onExit(cAICopiableParameter*, KxObject*)
    {
        gCalls.push_back(mTag + ".exit");
        return 9;
    }
    std::string mTag = "owner";
};

// A context of its own class, and a category class no container derives from.
class cTestProcContext : public KxObject {
    KX_DTI_DECLARE(cTestProcContext)

public:
    int onState(cAICopiableParameter*, KxObject*)
    {
        gCalls.push_back("context.state");
        return 3;
    }
};

class cTestProcParam : public cAICopiableParameter {
    KX_DTI_DECLARE(cTestProcParam)
};

class cTestOtherContainer : public cAIUserProcessContainer {
    KX_DTI_DECLARE(cTestOtherContainer)
};

KX_DTI_DEFINE(cTestProcOwner, KxObject, 0, 0)
KX_DTI_DEFINE(cTestProcContext, KxObject, 0, 0)
KX_DTI_DEFINE(cTestProcParam, cAICopiableParameter, 0, 0)
KX_DTI_DEFINE(cTestOtherContainer, cAIUserProcessContainer, 0, 0)

namespace {

int freeHandler(KxObject* target, cAICopiableParameter*, KxObject*)
{
    gCalls.push_back(target ? "free.target" : "free.null");
    return 5;
}

std::vector<std::string> names(const cAIUserProcessContainer& c)
{
    std::vector<std::string> out;
    for (uint32_t i = 0; i < c.getProcessNum(); ++i)
        out.push_back(c.getProcess(i)->mName.getText());
    return out;
}

TEST(AIUserProcess, RegistryKeepsTheFirstNameAndOneOwnerRecordPerClass)
{
    sAI ai;
    auto* service = ai.findService<cAISvUserProcess>();
    ASSERT_NE(service, nullptr);
    EXPECT_STREQ(service->getName().getText(), "UserProcess");

    const auto update = nAI::memberHandler<&cTestProcOwner::onUpdate>();
    const auto exit = nAI::memberHandler<&cTestProcOwner::onExit>();
    auto* first = new cAIFSMProcessContainer("Flag", &cTestProcOwner::DTI(), update, nullptr, exit, nullptr);
    EXPECT_EQ(names(*first), (std::vector<std::string>{"update", "exit"}));
    service->registerContainer(first);
    // Same name, other class: deleted with its processes (ASan sees a leak
    // otherwise), the first stays.
    service->registerContainer(new cTestOtherContainer);
    service->registerContainer(new cAIFSMProcessContainer("Flag", &cTestProcContext::DTI(), update, update, nullptr));
    auto* other = new cTestOtherContainer;
    other->mName = "Other";
    other->addProcess(new cAIUserProcessCallback("state", &cTestProcContext::DTI(), nullptr, nullptr));
    other->addProcess(new cAIUserProcessCallback("exit", &cTestProcContext::DTI(), nullptr, nullptr));
    service->registerContainer(other);
    service->registerContainer(nullptr);
    service->registerContainer(new cAIFSMProcessContainer("Empty", nullptr, nullptr, nullptr, nullptr));

    EXPECT_EQ(service->getContainerNum(), 4u);
    EXPECT_EQ(service->findContainer("Flag"), first);
    EXPECT_EQ(service->findContainer("flag"), nullptr);
    EXPECT_EQ(service->getContainer(2), other);
    EXPECT_EQ(service->getContainer(4), nullptr);
    EXPECT_EQ(service->findContainer("Empty")->getProcessNum(), 0u);
    EXPECT_EQ(service->findContainerOfClass("Other", &cAIFSMProcessContainer::DTI()), nullptr);
    EXPECT_EQ(service->findContainerOfClass("Other", &cAIUserProcessContainer::DTI()), other);
    EXPECT_EQ(first->findProcess("exit"), first->getProcess(1));
    EXPECT_EQ(first->findProcess("state"), nullptr);

    // Owner records: one per class in registration order, none for null.
    ASSERT_NE(service->mpFirstUserObject, nullptr);
    EXPECT_EQ(service->mpFirstUserObject->mpOwnerDTI, &cTestProcOwner::DTI());
    ASSERT_NE(service->mpFirstUserObject->mpNext, nullptr);
    EXPECT_EQ(service->mpFirstUserObject->mpNext->mpOwnerDTI, &cTestProcContext::DTI());
    EXPECT_EQ(service->mpFirstUserObject->mpNext->mpNext, nullptr);
    EXPECT_EQ(service->findUserObjectInfo("cTestProcContext"), service->mpFirstUserObject->mpNext);
    EXPECT_EQ(service->findUserObjectInfo("cTestProcParam"), nullptr);

    // Binding fills the record of the object's class only.
    cTestProcOwner singleton;
    EXPECT_TRUE(service->bindUserObject(&singleton));
    EXPECT_EQ(service->mpFirstUserObject->mpObject, &singleton);
    cTestProcParam unregistered;
    EXPECT_FALSE(service->bindUserObject(&unregistered));
}

TEST(AIUserProcess, CheckCallChoosesTheTargetAndNeedsMatchingParameters)
{
    cTestProcOwner owner;
    cTestProcContext context;
    cTestProcParam param;
    struct Case {
        const char* name;
        const KxDTI* ownerClass;
        cAIUserProcessFunction fn;
        const KxDTI* paramClass;
        KxObject* owner;
        cAICopiableParameter* param;
        bool useContext;
        int check;
        int result;
        std::vector<std::string> calls;
    };
    const auto update = nAI::memberHandler<&cTestProcOwner::onUpdate>();
    const auto state = nAI::memberHandler<&cTestProcContext::onState>();
    const Case cases[] = {
        {"owner class and owner",
         &cTestProcOwner::DTI(),
         update,
         nullptr,
         &owner,
         nullptr,
         true,
         1,
         7,
         {"owner.update"}},
        {"null owner, owner class set", &cTestProcOwner::DTI(), update, nullptr, nullptr, nullptr, true, 0, 0, {}},
        {"no owner class, null target", nullptr, &freeHandler, nullptr, nullptr, nullptr, true, 1, 5, {"free.null"}},
        {"member handler, no owner class, null target", nullptr, update, nullptr, nullptr, nullptr, true, 1, 0, {}},
        {"context's own class runs on the context",
         &cTestProcContext::DTI(),
         state,
         nullptr,
         &owner,
         nullptr,
         true,
         2,
         3,
         {"context.state"}},
        {"context class without the flag stays on the owner",
         &cTestProcOwner::DTI(),
         update,
         nullptr,
         &owner,
         nullptr,
         false,
         1,
         7,
         {"owner.update"}},
        {"context class but null owner", &cTestProcContext::DTI(), state, nullptr, nullptr, nullptr, true, 0, 0, {}},
        {"declared parameter missing",
         &cTestProcOwner::DTI(),
         update,
         &cTestProcParam::DTI(),
         &owner,
         nullptr,
         true,
         0,
         0,
         {}},
        {"parameter carried but none declared",
         &cTestProcOwner::DTI(),
         update,
         nullptr,
         &owner,
         &param,
         true,
         0,
         0,
         {}},
        {"parameter declared and carried",
         &cTestProcOwner::DTI(),
         update,
         &cTestProcParam::DTI(),
         &owner,
         &param,
         true,
         1,
         7,
         {"owner.update"}},
        {"no handler", &cTestProcOwner::DTI(), nullptr, nullptr, &owner, nullptr, true, 1, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gCalls.clear();
        cAIUserProcessCallback process("p", c.ownerClass, c.fn, c.paramClass);
        EXPECT_EQ(process.checkCall(c.owner, c.param, &context, c.useContext), c.check);
        EXPECT_EQ(process.run(c.owner, c.param, &context, c.useContext), c.result);
        EXPECT_EQ(gCalls, c.calls);
    }
    cAIUserProcess base("b", nullptr, nullptr);
    EXPECT_EQ(base.run(&owner, nullptr, &context, true), 0);
}

TEST(AIUserProcess, ReferencesResolveOnlyWithinTheirCategory)
{
    struct Case {
        const char* container;
        const char* category;
        bool found;
    };
    const Case cases[] = {
        {"Fsm", "cAIFSMProcessContainer", true},
        {"Plain", "cAIFSMProcessContainer", false},
        {"Plain", "cAIUserProcessContainer", true},
        {"Plain", "", true},
        {"Fsm", "cTestProcOwner", false},
        {"Fsm", "cNoSuchClass", false},
        {"Missing", "", false},
    };
    {
        cAIUserProcessReference reference;
        reference.mContainerName = "Fsm";
        EXPECT_EQ(reference.findContainer(), nullptr); // no AI system
    }
    sAI ai;
    auto* service = ai.findService<cAISvUserProcess>();
    service->registerContainer(new cAIFSMProcessContainer("Fsm", nullptr, &freeHandler, nullptr, nullptr));
    auto* plain = new cAIUserProcessContainer;
    plain->mName = "Plain";
    service->registerContainer(plain);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.container) + " in " + c.category);
        cAIUserProcessReference reference;
        reference.mContainerName = c.container;
        reference.mCategoryName = c.category;
        cAIUserProcessContainer* found = reference.findContainer();
        EXPECT_EQ(found != nullptr, c.found);
        if (found) {
            EXPECT_EQ(found->mName.compareText(c.container), 0);
        }
    }
}

// An enumeration with a repeated name and names differing in case.
class cTestEnum : public nAI::EnumObject {
    KX_DTI_DECLARE(cTestEnum)

public:
    const Row* getTable(uint32_t* outCount) override
    {
        static const Row kRows[] = {{"Walk", 3}, {"Run", 5}, {"Walk", 9}, {"run", 11}};
        *outCount = 4;
        return kRows;
    }
};

} // namespace

KX_DTI_DEFINE(cTestEnum, nAI::EnumObject, 0, 0)

namespace {

TEST(AIEnumeration, ResolvesByExactNameAndFallsBackToZero)
{
    struct Case {
        const char* enumName;
        const char* name;
        int32_t value;
    };
    const Case cases[] = {
        {"cTestEnum", "Walk", 3},       {"cTestEnum", "Run", 5},       {"cTestEnum", "run", 11},
        {"cTestEnum", "RUN", 0},        {"cTestEnum", "Jump", 0},      {"", "Walk", 0},
        {"cNoEnum", "Walk", 0},         {"cTestProcOwner", "Walk", 0}, // not an enumeration class
        {"nAI::EnumObject", "Walk", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.enumName) + "." + c.name);
        nAI::EnumProp prop;
        prop.mValue = 77;
        prop.mEnumName = c.enumName;
        prop.mName = c.name;
        prop.resolve();
        EXPECT_EQ(prop.mValue, c.value);
    }
    nAI::EnumProp source;
    source.mValue = 4;
    source.mName = "Run";
    source.mEnumName = "cTestEnum";
    source.mReserved = 8;
    nAI::EnumProp copy;
    copy = source;
    EXPECT_EQ(copy.mValue, 4);
    EXPECT_STREQ(copy.mName.getText(), "Run");
    EXPECT_STREQ(copy.mEnumName.getText(), "cTestEnum");
    EXPECT_EQ(copy.mReserved, 0u);
}

} // namespace
