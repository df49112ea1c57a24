#include "engine/ai/system/ais_resource.h"

#include <gtest/gtest.h>

#include "engine/core/property/property_list.h"
#include "tests/engine/core/serial/qfs_test_files.h"

namespace {

using qfs_test::Bytes;
using qfs_test::ByteStream;

// Fills a resource with two task records, the second with two LODs.
void fill(rAI& ai)
{
    ai.mTaskPerformanceIndicator = 0.75f;
    ASSERT_TRUE(ai.mpTaskPerformanceInfoList.resize(2));
    auto* walk = new rAI::TaskPerformanceInfo;
    walk->mDTIName = "cAIPathTrace";
    walk->mOverloadManageType = 2;
    walk->mPerformanceIndicator = 0.5f;
    walk->mAllowTime = 0.002f;
    auto* fsm = new rAI::TaskPerformanceInfo;
    fsm->mDTIName = "cAIAStar";
    ASSERT_TRUE(fsm->mpLODList.resize(2));
    auto* near = new rAI::TaskPerformanceInfo::LOD;
    near->mOverloadManageType = 3;
    auto* far = new rAI::TaskPerformanceInfo::LOD;
    far->mEnablePerformanceManage = false;
    far->mPerformanceIndicator = 0.25f;
    fsm->mpLODList.set(0, near);
    fsm->mpLODList.set(1, far);
    ai.mpTaskPerformanceInfoList.set(0, walk);
    ai.mpTaskPerformanceInfoList.set(1, fsm);
}

TEST(AIResource, LoadsAFileWrittenByTheObjectWriter)
{
    rAI source;
    fill(source);
    const Bytes bytes = qfs_test::saveBytes(&source, rAI::kFormat);
    ASSERT_FALSE(bytes.empty());

    rAI loaded;
    EXPECT_EQ(loaded.getAttr(), 0x12u);
    EXPECT_STREQ(loaded.getExtension(), "ais");
    ByteStream stream(bytes);
    ASSERT_TRUE(loaded.load(stream.stream()));
    EXPECT_EQ(loaded.mTaskPerformanceIndicator, 0.75f);
    ASSERT_EQ(loaded.mpTaskPerformanceInfoList.getCount(), 2u);
    const rAI::TaskPerformanceInfo* walk = loaded.mpTaskPerformanceInfoList.get(0);
    ASSERT_NE(walk, nullptr);
    EXPECT_STREQ(walk->mDTIName.getText(), "cAIPathTrace");
    EXPECT_EQ(walk->mOverloadManageType, 2u);
    EXPECT_EQ(walk->mPerformanceIndicator, 0.5f);
    EXPECT_EQ(walk->mAllowTime, 0.002f);
    EXPECT_EQ(walk->mpLODList.getCount(), 0u);
    const rAI::TaskPerformanceInfo* fsm = loaded.mpTaskPerformanceInfoList.get(1);
    ASSERT_NE(fsm, nullptr);
    EXPECT_EQ(fsm->mAllowTime, FLT_MAX);
    ASSERT_EQ(fsm->mpLODList.getCount(), 2u);
    EXPECT_EQ(fsm->mpLODList.get(0)->mOverloadManageType, 3u);
    EXPECT_TRUE(fsm->mpLODList.get(0)->mEnablePerformanceManage);
    EXPECT_FALSE(fsm->mpLODList.get(1)->mEnablePerformanceManage);
    EXPECT_EQ(fsm->mpLODList.get(1)->mPerformanceIndicator, 0.25f);

    // Loading again replaces the contents.
    ByteStream again(bytes);
    ASSERT_TRUE(loaded.load(again.stream()));
    EXPECT_EQ(loaded.mpTaskPerformanceInfoList.getCount(), 2u);
}

TEST(AIResource, ARecordReachedTwiceRefusesTheLoad)
{
    for (const bool sharedLod : {false, true}) {
        SCOPED_TRACE(sharedLod ? "one LOD in two lists" : "one record twice in the list");
        rAI source;
        fill(source);
        rAI::TaskPerformanceInfo* walk = source.mpTaskPerformanceInfoList.get(0);
        rAI::TaskPerformanceInfo* fsm = source.mpTaskPerformanceInfoList.get(1);
        if (sharedLod) {
            ASSERT_TRUE(walk->mpLODList.resize(1));
            walk->mpLODList.set(0, fsm->mpLODList.get(1));
        } else {
            source.mpTaskPerformanceInfoList.forget(1);
            delete fsm;
            source.mpTaskPerformanceInfoList.set(1, walk);
        }
        const Bytes bytes = qfs_test::saveBytes(&source, rAI::kFormat);
        ASSERT_FALSE(bytes.empty());
        // The source must not delete the shared record twice either.
        if (sharedLod)
            walk->mpLODList.forget(0);
        else
            source.mpTaskPerformanceInfoList.forget(1);

        rAI loaded;
        ByteStream stream(bytes);
        EXPECT_FALSE(loaded.load(stream.stream()));
        EXPECT_EQ(loaded.mpTaskPerformanceInfoList.getCount(), 0u);
    }
}

TEST(AIResource, TruncatedFilesFailCleanly)
{
    rAI source;
    fill(source);
    const Bytes bytes = qfs_test::saveBytes(&source, rAI::kFormat);
    for (size_t size = 0; size < bytes.size(); ++size) {
        rAI loaded;
        ByteStream stream(Bytes(bytes.begin(), bytes.begin() + long(size)));
        loaded.load(stream.stream());
    }
    // Another format number is refused.
    rAI loaded;
    ByteStream other(qfs_test::saveBytes(&source, 2));
    EXPECT_FALSE(loaded.load(other.stream()));
}

TEST(AIResource, ListsResizeThroughTheirReflectedEntries)
{
    rAI ai;
    fill(ai);
    KxPropertyList list;
    ai.registerProperties(&list);
    KxProperty* entry = list.find("mpTaskPerformanceInfoList");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->mAttr, 0x04A0);
    EXPECT_EQ(entry->getCount(), 2u);
    entry->mIndex = 2;
    EXPECT_EQ(entry->getData(), nullptr);
    entry->setCount(0);
    EXPECT_EQ(ai.mpTaskPerformanceInfoList.getCount(), 0u);
    entry->setCount(3);
    EXPECT_EQ(ai.mpTaskPerformanceInfoList.getCount(), 3u);
    // A value of another class is refused.
    entry->mIndex = 0;
    rAI::TaskPerformanceInfo::LOD wrong;
    entry->setData(&wrong);
    EXPECT_EQ(ai.mpTaskPerformanceInfoList.get(0), nullptr);
    EXPECT_TRUE(ai.mpTaskPerformanceInfoList.resize(0));
    EXPECT_TRUE(ai.mpTaskPerformanceInfoList.resize(rAI::kObjectTable));
    EXPECT_FALSE(ai.mpTaskPerformanceInfoList.resize(rAI::kObjectTable + 1));
    EXPECT_EQ(ai.mpTaskPerformanceInfoList.getCount(), 0u);
}

} // namespace
