#include <gtest/gtest.h>

#include "engine/core/io/memory_stream.h"
#include "engine/core/memory/allocator.h"
#include "engine/core/object/critical_section.h"
#include "engine/core/serial/qfs.h"
#include "engine/framework/main_system.h"
#include "engine/framework/resource_system.h"
#include "engine/framework/system.h"
#include "engine/framework/tool_base.h"
#include "tests/engine/core/serial/qfs_test_files.h"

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

// A system named by an object file, as its root, is never created: the
// running systems stay as they are.
TEST(System, ObjectFilesNeverCreateASystem)
{
    sToolBase tool;
    for (const KxDTI* type : {&sToolBase::DTI(), &sResource::DTI(), &sMain::DTI()}) {
        ASSERT_FALSE(type->isLoadable()) << type->getName();
        qfs_test::FileBuilder file;
        file.begin({{type->getID(), {}}}, 1);
        file.u32(qfs_test::FileBuilder::tag(0, 0, true));
        file.beginBody();
        file.endBody();
        EXPECT_EQ(qfs_test::loadBytes(file.data()).root, nullptr) << type->getName();

        std::string text = std::string("<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<class name=\"N\" type=\"") +
                           type->getName() + "\"/>\r\n";
        KxMemoryStream stream(text.data(), static_cast<uint32_t>(text.size()), KxMemoryStream::FLAG_READ);
        KxQfs qfs(0x100);
        EXPECT_EQ(qfs.loadXml(&stream, "", nullptr, KxQfs::Mode::SCENE, KxQfs::TextFlag::CONVERT), nullptr)
            << type->getName();

        EXPECT_EQ(sToolBase::mpInstance, &tool);
        EXPECT_EQ(sResource::mpInstance, nullptr);
        EXPECT_EQ(sMain::mpInstance, nullptr);
    }
}

} // namespace
