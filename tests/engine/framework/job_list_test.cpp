#include <gtest/gtest.h>

#include <memory>

#include "engine/framework/job_list.h"

namespace {

enum class Colour : uint8_t { RED = 1, BLUE = 2 };

struct Base {
    void inherited() { ++calls; }
    int calls = 0;
};

// Remembers what each call form handed over.
struct Recorder : Base {
    void none() { ++calls; }
    void context(uintptr_t word) { seenContext = word; }
    void one(int32_t a) { first = a; }
    void two(uint64_t a, Colour b)
    {
        wide = a;
        colour = b;
    }
    void contextAndOne(const char* word, Recorder* other)
    {
        seenText = word;
        seenOther = other;
    }

    uintptr_t seenContext = 0;
    int32_t first = 0;
    uint64_t wide = 0;
    Colour colour = Colour::RED;
    const char* seenText = nullptr;
    Recorder* seenOther = nullptr;
};

TEST(JobList, EveryCallFormGetsItsArguments)
{
    auto list = std::make_unique<cJobList>();
    Recorder r;
    static const char kText[] = "context";
    ASSERT_TRUE(list->add<&Recorder::none>(&r));
    ASSERT_TRUE(list->addContext<&Recorder::context>(&r));
    ASSERT_TRUE(list->add<&Recorder::one>(&r, int32_t(-7)));
    ASSERT_TRUE(list->add<&Recorder::two>(&r, uint64_t(0x123456789ABCull), Colour::BLUE));
    ASSERT_TRUE(list->addContext<&Recorder::contextAndOne>(&r, &r));
    ASSERT_TRUE(list->add<&Base::inherited>(&r));
    EXPECT_EQ(list->getCount(), 6);

    list->beginRun();
    list->runClaimed(reinterpret_cast<uintptr_t>(kText));
    list->clear();

    EXPECT_EQ(r.calls, 2);
    EXPECT_EQ(r.seenContext, reinterpret_cast<uintptr_t>(kText));
    EXPECT_EQ(r.first, -7);
    EXPECT_EQ(r.wide, 0x123456789ABCull);
    EXPECT_EQ(r.colour, Colour::BLUE);
    EXPECT_EQ(r.seenText, kText);
    EXPECT_EQ(r.seenOther, &r);
    EXPECT_TRUE(list->isEmpty());
}

TEST(JobList, EachEntryRunsOnceAcrossParticipants)
{
    auto list = std::make_unique<cJobList>();
    Recorder r[5];
    for (Recorder& each : r)
        ASSERT_TRUE(list->add<&Recorder::none>(&each));
    list->beginRun();
    list->runClaimed(0);
    // A late participant finds every entry claimed.
    list->runClaimed(0);
    for (const Recorder& each : r)
        EXPECT_EQ(each.calls, 1);
}

TEST(JobList, FullListRefusesTheNextEntry)
{
    auto list = std::make_unique<cJobList>();
    Recorder r;
    for (int32_t i = 0; i < cJobList::kCapacity; ++i)
        ASSERT_TRUE(list->add<&Recorder::none>(&r));
    EXPECT_TRUE(list->isFull());
    EXPECT_FALSE(list->add<&Recorder::one>(&r, int32_t(1)));
    EXPECT_EQ(list->getCount(), cJobList::kCapacity);
    list->beginRun();
    list->runClaimed(0);
    EXPECT_EQ(r.calls, cJobList::kCapacity);
    EXPECT_EQ(r.first, 0);
}

} // namespace
