#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "engine/core/base/array.h"
#include "engine/core/io/memory_stream.h"
#include "engine/core/property/property_list.h"
#include "engine/framework/main_system.h"
#include "platform/cpu.h"
#include "tests/engine/core/base/test_allocator.h"

namespace {

TEST(MainSystem, JobThreadsInUseFollowTheProcessorCount)
{
    const struct {
        uint32_t logical;
        uint32_t threads;
    } cases[] = {{0, 1}, {1, 1}, {2, 2}, {3, 3}, {4, 3}, {8, 7}, {16, 15}, {32, 15}};
    for (const auto& c : cases)
        EXPECT_EQ(sMain::jobThreadNumFor(c.logical), c.threads) << c.logical << " processors";
}

TEST(MainSystem, ConstructionSetsDefaultsAndTheInstancePointer)
{
    sMain* main = new sMain;
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(sMain::mpInstance, main);
    EXPECT_TRUE(main->getMultiThreadFlag());
    EXPECT_FLOAT_EQ(main->getFps(), 60.0f);
    EXPECT_FLOAT_EQ(main->getMaxFps(), 3000.0f);
    EXPECT_FALSE(main->getFrameWait());
    EXPECT_FLOAT_EQ(main->getDeltaTime(), 1.0f);
    EXPECT_FLOAT_EQ(main->getGlobalSpeed(), 1.0f);
    EXPECT_FALSE(main->isPaused());
    EXPECT_FALSE(main->isQuit());
    EXPECT_NE(main->getCPUCaps() & platform::CPU_CAPS_SSE2, 0u);
    EXPECT_GE(main->getCPULogicalProcessorNum(), 1u);
    EXPECT_EQ(main->getJobThreadNum(), sMain::jobThreadNumFor(main->getCPULogicalProcessorNum()));
    EXPECT_EQ(main->getConfiguredJobThreadNum(), main->getJobThreadNum());
    EXPECT_EQ(main->getDelayJobThreadNum(), std::min(main->getCPULogicalProcessorNum(), 8u));
    delete main;
    EXPECT_EQ(sMain::mpInstance, nullptr);
}

TEST(MainSystemDeathTest, ProcessorWithoutSse2IsFatal)
{
    EXPECT_EXIT(
        {
            platform::setCpuCapsOverride(platform::CPU_CAPS_MMX | platform::CPU_CAPS_SSE);
            new sMain;
        },
        ::testing::ExitedWithCode(1), "ERR02 : Could not use SSE2 instructions\\.");
}

TEST(MainSystem, CodeSetsJobThreadsWithinThePool)
{
    sMain* main = new sMain;
    const struct {
        uint32_t set;
        uint32_t configured;
    } cases[] = {{0, 1}, {1, 1}, {5, 5}, {16, 16}, {99, 16}};
    for (const auto& c : cases) {
        main->setJobThreadNum(c.set);
        EXPECT_EQ(main->getConfiguredJobThreadNum(), c.configured) << c.set;
    }
    delete main;
}

TEST(MainSystem, RegisteredPropertiesReachTheMembers)
{
    sMain* main = new sMain;
    {
        KxPropertyList list;
        main->registerProperties(&list);
        for (const char* name : {"mTimer",           "mFrameTimer",        "mFps",
                                 "mMaxFps",          "mFrameWait",         "mActualFps",
                                 "mPause",           "mDeltaTime",         "mDeltaTimeBorder",
                                 "mDeltaTimeLimite", "mGlobalSpeed",       "mDelayFrame",
                                 "mJobThreadNum",    "mDelayJobThreadNum", "mDelayJobWritePt",
                                 "mDelayJobReadPt",  "ResetFrame",         "ResetTimer",
                                 "mCPUCaps",         "mCPUCoreNum",        "mCPULogicalProcessorNum",
                                 "mBuildVersion"})
            EXPECT_NE(list.find(name), nullptr) << name;
        for (const char* name : {"mCPUCaps", "mCPUCoreNum", "mCPULogicalProcessorNum", "mBuildVersion"})
            EXPECT_TRUE(list.find(name)->mAttr & KX_PROP_READONLY) << name;

        // Through the property the count keeps to the processors.
        const uint32_t most = std::min(main->getCPULogicalProcessorNum(), 16u);
        list.find("mJobThreadNum")->setAsInt(99);
        EXPECT_EQ(main->getConfiguredJobThreadNum(), most);
        list.find("mJobThreadNum")->setAsInt(0);
        EXPECT_EQ(main->getConfiguredJobThreadNum(), 1u);

        list.find("mFrameWait")->setBool(1);
        EXPECT_TRUE(main->getFrameWait());
        list.find("mFps")->setF32(0.0f);
        EXPECT_FLOAT_EQ(main->getFps(), 60.0f);
        list.find("mFps")->setF32(30.0f);
        EXPECT_FLOAT_EQ(main->getFps(), 30.0f);
        EXPECT_NE(std::string(list.find("mBuildVersion")->getString()), "");
    }
    delete main;
}

TEST(MainSystem, MenuHoldsPauseSkipAndExit)
{
    sMain* main = new sMain;
    {
        KxPropertyList menu;
        main->createMenuProperty(&menu);
        ASSERT_EQ(menu.getCount(), 3u);
        EXPECT_STREQ(menu.getAt(0)->mName, "mPause");
        EXPECT_STREQ(menu.getAt(1)->mName, "Skip");
        EXPECT_STREQ(menu.getAt(2)->mName, "Exit");

        menu.getAt(0)->setBool(1);
        EXPECT_TRUE(main->getPause());
        menu.getAt(1)->callEvent();
        main->updateFrameTimer();
        EXPECT_FALSE(main->isPaused()); // the skipped frame
        main->updateFrameTimer();
        EXPECT_TRUE(main->isPaused());

        menu.getAt(2)->callEvent();
        EXPECT_TRUE(main->isQuit());
    }
    delete main;
}

TEST(MainSystem, ReleaseRunsOnceAndLeavesJobsToTheCaller)
{
    struct Counter {
        void add() { ++count; }
        void addBy(int32_t n) { count += n; }
        int count = 0;
    } counter;

    sMain* main = new sMain;
    main->release();
    main->release();
    // No workers any more: the list runs on the calling thread.
    for (int i = 0; i < 10; ++i)
        main->addJob<&Counter::add>(&counter);
    main->runJobs();
    EXPECT_EQ(counter.count, 10);
    EXPECT_EQ(main->addDelayJob<&Counter::addBy>(&counter, int32_t(1)), sMain::kDelayJobRefused);
    delete main;
}

// The text a save wrote, as a string.
std::string textOf(KxMemoryStream& stream)
{
    return std::string(static_cast<const char*>(stream.getBuffer()), stream.tell());
}

TEST(MainSystem, ConfigurationTextCarriesTheFrameSettingsToAnotherMainSystem)
{
    KxMemoryStream stream;
    {
        std::unique_ptr<sMain> main(new sMain);
        main->setFps(30.0f);
        main->setMaxFps(120.0f);
        main->setFrameWait(true);
        main->setJobThreadNum(1);
        main->setGlobalSpeed(0.5f); // not a setting: stays behind
        ASSERT_TRUE(main->saveConfig(&stream));
    }
    const std::string text = textOf(stream);
    EXPECT_NE(text.find("Qarframe Config 1.0"), std::string::npos);
    EXPECT_EQ(text.find("mGlobalSpeed"), std::string::npos);

    KxMemoryStream reader(stream.getBuffer(), stream.tell(), KxMemoryStream::FLAG_READ);
    std::unique_ptr<sMain> main(new sMain);
    ASSERT_TRUE(main->loadConfig(&reader));
    EXPECT_FLOAT_EQ(main->getFps(), 30.0f);
    EXPECT_FLOAT_EQ(main->getMaxFps(), 120.0f);
    EXPECT_TRUE(main->getFrameWait());
    EXPECT_EQ(main->getConfiguredJobThreadNum(), 1u);
    EXPECT_FLOAT_EQ(main->getGlobalSpeed(), 1.0f);
}

TEST(MainSystem, SceneTextNamesItsDocument)
{
    std::unique_ptr<sMain> main(new sMain);
    main->setGlobalSpeed(0.25f);
    KxMemoryStream stream;
    ASSERT_TRUE(main->saveScene(&stream));
    const std::string text = textOf(stream);
    EXPECT_NE(text.find("Qarframe Scene 1.0"), std::string::npos);
    EXPECT_NE(text.find("mGlobalSpeed"), std::string::npos);

    main->setGlobalSpeed(1.0f);
    KxMemoryStream reader(stream.getBuffer(), stream.tell(), KxMemoryStream::FLAG_READ);
    ASSERT_TRUE(main->loadScene(&reader));
    EXPECT_FLOAT_EQ(main->getGlobalSpeed(), 0.25f);
}

TEST(MainSystem, LoadFromAStreamThatCannotBeReadChangesNothing)
{
    std::unique_ptr<sMain> main(new sMain);
    KxMemoryStream writeOnly(64, KxMemoryStream::FLAG_WRITE);
    EXPECT_FALSE(main->loadScene(&writeOnly));
    EXPECT_FALSE(main->loadConfig(&writeOnly));
    EXPECT_FALSE(main->loadConfig(nullptr));
    EXPECT_FALSE(main->saveConfig(nullptr));
    EXPECT_FLOAT_EQ(main->getFps(), 60.0f);
}

TEST(MainSystem, ThreadSafeAllocatorsAlwaysLock)
{
    TestAllocator global, temporary, text, systems, arrays, other;
    ScopedCategoryAllocator globalScope(KxMemoryAllocator::GLOBAL, &global);
    ScopedCategoryAllocator temporaryScope(KxMemoryAllocator::TEMPORARY, &temporary);
    ScopedCategoryAllocator otherScope(KxMemoryAllocator::SOUND, &other);
    ScopedRecordAllocator systemScope(cSystem::DTI(), &systems);
    constexpr uint32_t kArrayCategory = ScopedRecordAllocator::kTestCategory - 1;
    const uint32_t arrayIndex = KxArray::DTI().getAllocatorIndex();
    KxArray::DTI().setAllocatorIndex(kArrayCategory);
    ScopedCategoryAllocator arrayScope(kArrayCategory, &arrays);
    KxAllocator* const previousText = KxString::getAllocator();
    KxString::setAllocator(&text);

    sMain::setThreadSafeAllocators();
    for (const KxAllocator* a : {&global, &temporary, &text, &systems, &arrays})
        EXPECT_TRUE(a->getAttr() & KxAllocator::ATTR_LOCK);
    EXPECT_FALSE(other.getAttr() & KxAllocator::ATTR_LOCK);

    KxString::setAllocator(previousText);
    KxArray::DTI().setAllocatorIndex(arrayIndex);
}

} // namespace
