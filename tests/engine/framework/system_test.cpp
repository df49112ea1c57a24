#include <gtest/gtest.h>

#include "engine/core/memory/allocator.h"
#include "engine/core/object/critical_section.h"
#include "engine/framework/system.h"
#include "engine/framework/tool_base.h"

namespace {

TEST(System, MultiThreadSwitchTurnsSystemAndAllocatorLocksTogether)
{
    cSystem::setMultiThread(true);
    EXPECT_TRUE(cSystem::isMultiThread());
    EXPECT_TRUE(KxCriticalSection::getGlobalSwitch());
    EXPECT_TRUE(KxAllocator::getMultiThreadSwitch());
    cSystem::setMultiThread(false);
    EXPECT_FALSE(cSystem::isMultiThread());
    EXPECT_FALSE(KxCriticalSection::getGlobalSwitch());
    EXPECT_FALSE(KxAllocator::getMultiThreadSwitch());
}

TEST(System, BaseRecordCannotBeCreated)
{
    EXPECT_TRUE(cSystem::DTI().isAbstract());
    EXPECT_EQ(cSystem::DTI().createInstance(), nullptr);
    EXPECT_STREQ(sToolBase::DTI().getParent()->getName(), "cSystem");
}

TEST(ToolBase, IsTheToolSingletonWhileItLives)
{
    EXPECT_EQ(sToolBase::mpInstance, nullptr);
    sToolBase* tool = new sToolBase;
    EXPECT_EQ(sToolBase::mpInstance, tool);
    EXPECT_FALSE(tool->getMultiThreadFlag());
    delete tool;
    EXPECT_EQ(sToolBase::mpInstance, nullptr);
}

} // namespace
