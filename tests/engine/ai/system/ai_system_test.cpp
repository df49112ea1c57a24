#include "engine/ai/system/ai_system.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/ai/system/ai_task.h"
#include "engine/ai/system/task_performance_info.h"
#include "engine/core/property/property_list.h"
#include "engine/framework/main_system.h"
#include "tests/engine/framework/manual_clock.h"

// Services that count what the AI system asks of them.
class cTestSvBase : public cAIService {
    KX_DTI_DECLARE(cTestSvBase)

public:
    void startup() override { ++mStartups; }
    void update() override { ++mUpdates; }
    void moveWorldOffset(const KxVector3* delta, const KxVector3* origin) override
    {
        ++mMoves;
        mDelta = *delta;
        mOrigin = *origin;
    }
    void setFlags(uint32_t flags) { mServiceFlags = flags; }

    int mStartups = 0;
    int mUpdates = 0;
    int mMoves = 0;
    KxVector3 mDelta;
    KxVector3 mOrigin;
};

class cTestSvDerived : public cTestSvBase {
    KX_DTI_DECLARE(cTestSvDerived)
};

KX_DTI_DEFINE(cTestSvBase, cAIService, 0, 0)
KX_DTI_DEFINE(cTestSvDerived, cTestSvBase, 0, 0)

// A small task class tree: a concrete root, an abstract branch with a
// concrete leaf, and a concrete second child. Names sort the way they are
// defined, so the order holds with and without sorted type records.
class cTestTaskA : public cAITask {
    KX_DTI_DECLARE(cTestTaskA)
};
class cTestTaskB : public cTestTaskA {
    KX_DTI_DECLARE(cTestTaskB)
};
class cTestTaskC : public cTestTaskB {
    KX_DTI_DECLARE(cTestTaskC)
};
class cTestTaskD : public cTestTaskA {
    KX_DTI_DECLARE(cTestTaskD)
};

KX_DTI_DEFINE(cTestTaskA, cAITask, 0, 0)
KX_DTI_DEFINE_ABSTRACT(cTestTaskB, cTestTaskA, 0, KxDTI::FLAG_ABSTRACT)
KX_DTI_DEFINE(cTestTaskC, cTestTaskB, 0, 0)
KX_DTI_DEFINE(cTestTaskD, cTestTaskA, 0, 0)

namespace {

// The id oracle: zlib's CRC-32 is the inverted form of the engine's.
uint32_t expectedId(const char* className, const char* name)
{
    const std::string text = std::string(className) + "-" + name;
    return ~static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(text.data()), uInt(text.size())));
}

cTestSvBase* makeService(bool derived)
{
    return derived ? new cTestSvDerived : new cTestSvBase;
}

std::vector<std::string> serviceNames(const sAI& ai)
{
    std::vector<std::string> names;
    for (cAIService* s = ai.getFirstService(); s; s = s->getNextService())
        names.emplace_back(s->getName().getText());
    return names;
}

TEST(AIServices, AddingFollowsNamingDuplicateAndDerivationRules)
{
    sAI ai;
    ASSERT_EQ(sAI::mpInstance, &ai);
    // Start-up made the user-process registry.
    EXPECT_EQ(serviceNames(ai), (std::vector<std::string>{"UserProcess"}));
    const struct {
        bool derived;
        const char* name;
        bool accepted;
        const char* why;
    } cases[] = {
        {false, nullptr, true, "first of its class takes the class name"},
        {false, nullptr, false, "no name: any service of the class counts"},
        {false, "one", true, "same class, another name"},
        {false, "one", false, "same class and name"},
        {true, "one", true, "derived class: a base-class service of that name does not count"},
        {true, "two", true, "derived class, new name"},
        {false, "two", false, "base class whose name a derived-class service has"},
        {true, nullptr, false, "no name and a derived service listed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        cTestSvBase* service = makeService(c.derived);
        const uint32_t id = ai.addService(service, c.name);
        EXPECT_EQ(ai.hasService(service), c.accepted);
        if (!c.accepted) {
            EXPECT_EQ(id, 0u);
            delete service;
            continue;
        }
        const char* className = service->getDTI()->getName();
        const char* name = c.name ? c.name : className;
        EXPECT_STREQ(service->getName().getText(), name);
        EXPECT_EQ(service->getID(), expectedId(className, name));
        EXPECT_EQ(id, service->getID());
    }
    EXPECT_EQ(serviceNames(ai), (std::vector<std::string>{"UserProcess", "cTestSvBase", "one", "one", "two"}));
    EXPECT_EQ(sAI::makeServiceID(&cTestSvBase::DTI(), nullptr), 0u);
}

TEST(AIServices, LookupsAndRemovalFollowListOrder)
{
    sAI ai;
    std::vector<cTestSvBase*> s;
    const struct {
        bool derived;
        const char* name;
    } adds[] = {{false, "one"}, {true, "one"}, {true, "two"}, {false, "three"}};
    for (const auto& a : adds) {
        s.push_back(makeService(a.derived));
        ASSERT_NE(ai.addService(s.back(), a.name), 0u);
    }

    const struct {
        const KxDTI* type;
        const char* name;
        cAIService* expected;
    } finds[] = {
        {&cTestSvBase::DTI(), nullptr, s[0]},    {&cTestSvDerived::DTI(), nullptr, s[1]},
        {&cTestSvBase::DTI(), "two", s[2]},      {&cTestSvDerived::DTI(), "three", nullptr},
        {&cTestSvBase::DTI(), "Three", nullptr}, {&cAIService::DTI(), "three", s[3]},
        {&cAITask::DTI(), nullptr, nullptr},
    };
    for (const auto& f : finds)
        EXPECT_EQ(ai.findService(f.type, f.name), f.expected) << f.type->getName() << " " << (f.name ? f.name : "-");
    EXPECT_EQ(ai.findServiceByName("one"), s[0]);
    EXPECT_EQ(ai.findServiceByName("four"), nullptr);
    EXPECT_FALSE(ai.hasService(&ai));

    ai.removeServiceByName("one");
    EXPECT_EQ(serviceNames(ai), (std::vector<std::string>{"UserProcess", "two", "three"}));
    EXPECT_EQ(ai.findService(&cTestSvBase::DTI(), nullptr), s[2]);
    ai.removeServiceByName("three");
    ai.removeServiceByName("two");
    ai.removeServiceByName("UserProcess");
    EXPECT_EQ(ai.getFirstService(), nullptr);
    EXPECT_EQ(ai.getServiceNum(), 0u);
}

TEST(AIServices, CreateServiceMakesOnlyServicesThatAreNotListed)
{
    sAI ai;
    ai.createService("cTestSvDerived", "made");
    ai.createService("cTestSvDerived", "made"); // refused and deleted
    ai.createService("cAITaskJobPrim", "not a service");
    ai.createService("cNoSuchClass", "missing");
    ai.createService(nullptr, "null");
    EXPECT_EQ(serviceNames(ai), (std::vector<std::string>{"UserProcess", "made"}));
    EXPECT_TRUE(ai.findService<cTestSvDerived>("made"));
}

TEST(AIServices, StepsFollowTheFlagsThePauseAndTheSkip)
{
    ManualClock clock;
    auto main = std::make_unique<sMain>();
    main->setClock(clock);
    sAI ai;
    // plain, requested only, pausable, requested and pausable
    const uint32_t flags[] = {0, 1, 2, 3};
    cTestSvBase* s[4];
    for (int i = 0; i < 4; ++i) {
        s[i] = new cTestSvBase;
        s[i]->setFlags(flags[i]);
        ai.addService(s[i], std::to_string(i).c_str());
    }
    auto counts = [&] { return std::vector<int>{s[0]->mUpdates, s[1]->mUpdates, s[2]->mUpdates, s[3]->mUpdates}; };

    const struct {
        const char* frame;
        bool pause;
        bool skip;
        std::vector<int> afterUpdate;
        std::vector<int> afterRequested;
    } frames[] = {
        {"running", false, false, {1, 0, 1, 0}, {1, 1, 1, 1}},
        {"paused", true, false, {2, 1, 1, 1}, {2, 2, 1, 1}},
        {"paused frame released by Skip", true, true, {3, 2, 2, 1}, {3, 3, 2, 2}},
        {"paused again after the step", true, false, {4, 3, 2, 2}, {4, 4, 2, 2}},
    };
    for (const auto& f : frames) {
        SCOPED_TRACE(f.frame);
        main->setPause(f.pause);
        if (f.skip)
            main->step();
        main->updateFrameTimer();
        ai.update();
        EXPECT_EQ(counts(), f.afterUpdate);
        ai.updateRequestedServices();
        EXPECT_EQ(counts(), f.afterRequested);
    }

    // The system slots reach every service whatever its flags.
    ai.reset();
    const KxVector3 offset(1.0f, 2.0f, 3.0f);
    const KxVector3 origin(0.0f, 0.0f, 0.0f);
    ai.shiftOrigin(offset, origin);
    for (cTestSvBase* service : s) {
        EXPECT_EQ(service->mStartups, 1);
        EXPECT_EQ(service->mMoves, 1);
        EXPECT_EQ(service->mDelta.y, 2.0f);
        EXPECT_EQ(service->mOrigin.x, 0.0f);
    }
}

TEST(AIServices, PerformanceRecordsCoverConcreteTaskClassesInPreOrder)
{
    sAI ai;
    auto indexOf = [&](const KxDTI& type) {
        for (uint32_t i = 0; i < ai.getTaskPerformanceInfoNum(); ++i)
            if (ai.getTaskPerformanceInfo(i)->mpType == &type)
                return int(i);
        return -1;
    };
    const int root = indexOf(cTestTaskA::DTI());
    ASSERT_GE(root, 0);
    EXPECT_EQ(indexOf(cTestTaskB::DTI()), -1);
    EXPECT_EQ(indexOf(cTestTaskC::DTI()), root + 1);
    EXPECT_EQ(indexOf(cTestTaskD::DTI()), root + 2);
    EXPECT_EQ(ai.findTaskPerformanceInfo(&cTestTaskB::DTI()), nullptr);
    EXPECT_EQ(ai.findTaskPerformanceInfo(&cTestTaskD::DTI()), ai.getTaskPerformanceInfo(uint32_t(root + 2)));

    nAI::TaskPerformanceInfo* record = ai.findTaskPerformanceInfo(&cTestTaskC::DTI());
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->mOverloadManageType, 1u);
    EXPECT_EQ(record->mPerformanceIndicator, 1.0f);
    EXPECT_EQ(record->mAllowTime, FLT_MAX);
    EXPECT_STREQ(record->getName(), "cTestTaskC");

    // The reflected list reads the same records and null past its end.
    KxPropertyList list;
    ai.registerProperties(&list);
    KxProperty* entry = list.find("TaskPerformanceInfoList");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->mAttr, 0x00A2);
    EXPECT_EQ(entry->getCount(), ai.getTaskPerformanceInfoNum());
    entry->mIndex = uint32_t(root);
    EXPECT_EQ(entry->getData(), ai.getTaskPerformanceInfo(uint32_t(root)));
    entry->mIndex = ai.getTaskPerformanceInfoNum();
    EXPECT_EQ(entry->getData(), nullptr);
}

TEST(AIServices, TheSystemIsPublishedWhileItLives)
{
    {
        sAI ai;
        EXPECT_EQ(sAI::mpInstance, &ai);
        // Start-up creates the user-process registry, named "UserProcess".
        ASSERT_NE(ai.getFirstService(), nullptr);
        EXPECT_STREQ(ai.getFirstService()->getDTI()->getName(), "cAISvUserProcess");
        EXPECT_STREQ(ai.getFirstService()->getName().getText(), "UserProcess");
    }
    EXPECT_EQ(sAI::mpInstance, nullptr);
}

} // namespace
