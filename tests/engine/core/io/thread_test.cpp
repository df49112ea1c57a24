#include "engine/core/io/thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>

namespace {

// Counts its body's runs.
class CountingThread : public KxThread {
public:
    using KxThread::KxThread;
    ~CountingThread() override { join(); }
    void run(uint32_t argument) override
    {
        seen.store(argument);
        runs.fetch_add(1);
    }

    std::atomic<int> runs{0};
    std::atomic<uint32_t> seen{0};
};

TEST(KxThread, NeverResumedThreadEndsWithoutRunningItsBody)
{
    CountingThread thread(0, 5, "never");
    EXPECT_EQ(thread.getState(), KxThread::CREATED);
    thread.join();
    EXPECT_EQ(thread.runs.load(), 0);
    EXPECT_EQ(thread.getState(), KxThread::FINISHED);
}

TEST(KxThread, DestroyingANeverResumedThreadSkipsItsBody)
{
    static std::atomic<int> runs{0};
    class Flagging : public KxThread {
    public:
        void run(uint32_t) override { runs.fetch_add(1); }
    };
    delete new Flagging;
    // The destructor has waited for the thread to end.
    EXPECT_EQ(runs.load(), 0);
}

TEST(KxThread, ResumedBodyRunsOnceWithItsArgument)
{
    CountingThread thread(0, 0x1234, "resumed");
    ASSERT_TRUE(thread.resume());
    EXPECT_TRUE(thread.resume()); // later calls change nothing
    // A join before the body starts would skip it: wait for it first.
    while (thread.runs.load() == 0)
        KxThread::sleep(1);
    thread.join();
    EXPECT_EQ(thread.runs.load(), 1);
    EXPECT_EQ(thread.seen.load(), 0x1234u);
    EXPECT_EQ(thread.getState(), KxThread::FINISHED);
    EXPECT_TRUE(thread.isEnding());
}

TEST(KxThread, ResumeAfterJoinDoesNothing)
{
    CountingThread thread;
    thread.join();
    thread.resume();
    thread.join();
    EXPECT_EQ(thread.runs.load(), 0);
    EXPECT_EQ(thread.getState(), KxThread::FINISHED);
}

TEST(KxThread, NamesKeepSixtyThreeCharacters)
{
    const std::string longName(100, 'n');
    struct Case {
        const char* given;
        std::string expected;
    };
    const Case cases[] = {
        {nullptr, "KxThread"},
        {"sound", "sound"},
        {longName.c_str(), std::string(63, 'n')},
    };
    for (const Case& c : cases) {
        KxThread thread(0, 0, c.given);
        EXPECT_EQ(std::string(thread.getName()), c.expected);
    }
}

TEST(KxThread, TypeRecordMakesAThreadThatEndsAtOnce)
{
    KxObject* object = KxThread::DTI().createInstance();
    ASSERT_NE(object, nullptr);
    auto* thread = static_cast<KxThread*>(object);
    EXPECT_STREQ(thread->getName(), "KxThread");
    EXPECT_EQ(thread->getArgument(), 0u);
    ASSERT_TRUE(thread->resume());
    thread->join();
    EXPECT_EQ(thread->getState(), KxThread::FINISHED);
    delete thread;
}

TEST(KxThread, LoweredPriorityIsAccepted)
{
    // Lowering needs no privileges, before or after the start.
    CountingThread early;
    EXPECT_TRUE(early.setPriority(-1));
    early.resume();
    while (early.runs.load() == 0)
        KxThread::sleep(1);
    early.join();
    EXPECT_EQ(early.runs.load(), 1);
    EXPECT_FALSE(early.setPriority(-2)); // ended
}

} // namespace
