#include "engine/framework/resource_remote_info.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/core/property/property_list.h"

TEST(SResourceRemoteInfo, ToolsCreateItByNameWithTheDefaultFileName)
{
    KxDTI* dti = KxDTI::findByName("sResource::RemoteInfo", &KxDTI::root());
    ASSERT_NE(dti, nullptr);
    std::unique_ptr<KxObject> object(dti->createInstance());
    ASSERT_NE(object, nullptr);
    auto* info = static_cast<sResource::RemoteInfo*>(object.get());
    EXPECT_FALSE(info->mEnable);
    EXPECT_STREQ(info->getFileName(), "remote.xml");
    EXPECT_STREQ(info->getPCName(), "");
    EXPECT_STREQ(info->getFolderName(), "");
}

TEST(SResourceRemoteInfo, SettersKeepAtMost63Characters)
{
    sResource::RemoteInfo info;
    const std::string longText(100, 'a');
    info.setPCName(longText.c_str());
    info.setFolderName("data\\remote");
    info.setFileName(nullptr);
    EXPECT_EQ(std::string(info.getPCName()), std::string(63, 'a'));
    EXPECT_STREQ(info.getFolderName(), "data\\remote");
    EXPECT_STREQ(info.getFileName(), "");
}

TEST(SResourceRemoteInfo, MembersAreReflected)
{
    sResource::RemoteInfo info;
    KxPropertyList list;
    info.registerProperties(&list);
    ASSERT_NE(list.find("mEnable"), nullptr);
    list.find("mEnable")->setValue(true);
    EXPECT_TRUE(info.mEnable);
    ASSERT_NE(list.find("mPCName"), nullptr);
    list.find("mPCName")->setCString(KxString("host"));
    EXPECT_STREQ(info.getPCName(), "host");
    EXPECT_NE(list.find("mFileName"), nullptr);
    EXPECT_NE(list.find("mFolderName"), nullptr);
}
