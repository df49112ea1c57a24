#include "engine/collision/zone/zone_contents.h"

#include <gtest/gtest.h>

#include <memory>

#include "engine/collision/zone/contents_pool.h"
#include "engine/collision/zone/layout_element.h"
#include "engine/collision/zone/shape_info_base.h"
#include "tests/fixtures/zone_writer.h"

namespace {

using kx::test::cZoneTestContents;
using nZone::cContentsPool;
using nZone::cLayoutElement;

TEST(cZoneContents, CopyProtocol)
{
    struct Case {
        const char* what;
        bool derived;
        bool complete;
        bool expectedNative;
    };
    for (const Case& c : {Case{"base: full member copy, Native cleared", false, false, false},
                          Case{"derived, incomplete copy: Native cleared", true, false, false},
                          Case{"derived, complete copy: keeps its own Native", true, true, true}}) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<cZoneContents> source(c.derived ? new cZoneTestContents : new cZoneContents);
        source->mName = "name";
        source->mCategoryName = "cat";
        source->Use = true;
        source->Native = true;
        std::unique_ptr<cZoneContents> target(c.derived ? new cZoneTestContents : new cZoneContents);
        target->Native = true;
        if (c.derived) {
            static_cast<cZoneTestContents*>(source.get())->mLevel = 8;
            static_cast<cZoneTestContents*>(target.get())->mbCompleteCopy = c.complete;
        }
        target->copyFrom(source.get());
        EXPECT_STREQ(target->mName.getText(), "name");
        EXPECT_STREQ(target->mCategoryName.getText(), "cat");
        EXPECT_TRUE(target->Use);
        EXPECT_EQ(target->Native, c.expectedNative);
        if (c.derived) {
            EXPECT_EQ(static_cast<cZoneTestContents*>(target.get())->mLevel, 8);
        }
    }
    cZoneContents plain;
    EXPECT_FALSE(plain.copy(nullptr));
}

TEST(cZoneContents, SetCategoryClearsTheName)
{
    cZoneContents c;
    c.mName = "n";
    c.mCategoryName = "old";
    c.setCategory("new");
    EXPECT_TRUE(c.mName.isEmpty());
    EXPECT_STREQ(c.mCategoryName.getText(), "new");
}

// Lists of the group ids, each with one base contents.
std::unique_ptr<cContentsPool> poolOf(std::initializer_list<int32_t> groups)
{
    auto pool = std::make_unique<cContentsPool>();
    for (int32_t g : groups) {
        auto* list = new cContentsPool::cContentsList;
        list->mGroupID = g;
        auto* content = new cZoneTestContents;
        content->mLevel = g;
        list->mZoneContentsArray.push(content);
        pool->mContentsListArray.push(list);
    }
    return pool;
}

TEST(cContentsPool, CopyMatchesTheSourceListByList)
{
    auto source = poolOf({1, 2});
    delete source->getList(1);
    source->mContentsListArray.set(1, nullptr); // a null list: left alone by the copy
    auto target = poolOf({7, 8, 9});
    target->copyFrom(*source);
    ASSERT_EQ(target->getListNum(), 2u);
    EXPECT_EQ(target->getList(0)->mGroupID, 1);
    const cZoneContents* copied = target->getList(0)->getContents(0);
    ASSERT_TRUE(copied->getDTI()->isSameClass(&cZoneTestContents::DTI()));
    EXPECT_EQ(static_cast<const cZoneTestContents*>(copied)->mLevel, 1);
    EXPECT_NE(copied, source->getList(0)->getContents(0));
    EXPECT_EQ(target->getList(1)->mGroupID, 8) << "a null source list leaves the target's";
    EXPECT_EQ(target->getList(-1), nullptr);
    EXPECT_EQ(target->getList(2), nullptr);
}

TEST(cContentsPool, NativeListsAreDestroyedInPlace)
{
    alignas(16) unsigned char block[sizeof(cContentsPool::cContentsList) * 2];
    cContentsPool pool;
    EXPECT_FALSE(pool.buildNative(nullptr, 2));
    ASSERT_TRUE(pool.buildNative(block, 2));
    EXPECT_EQ(static_cast<void*>(pool.getList(0)), static_cast<void*>(block));
    pool.getList(1)->mZoneContentsArray.push(new cZoneContents);
    pool.clear();
    EXPECT_EQ(pool.getListNum(), 0u);
}

TEST(cLayoutElement, DefaultsAndContentsAccessors)
{
    cLayoutElement e;
    EXPECT_EQ(e.mPriority, 512);
    EXPECT_EQ(e.mContentsPoolID, -1);
    EXPECT_EQ(e.getContentsGroupNo(), -1);
    EXPECT_EQ(e.mUniqueID, 0xFFFFFFFFu);
    EXPECT_TRUE(e.mIsEnable);
    EXPECT_FALSE(e.mIsDynamic);
    EXPECT_EQ(e.getContentsList(), nullptr);
    EXPECT_EQ(e.getContentsNum(), 0u);
    EXPECT_EQ(e.findContentsIndex(&cZoneContents::DTI(), 0), -1);

    e.setContentsGroupNo(7);
    EXPECT_EQ(e.getContentsGroupNo(), 7) << "without a pool the value is stored";
    auto pool = poolOf({1, 3, 7, 4, 4, 7});
    e.mpContentsPool = pool.get();
    struct Case {
        int32_t groupNo;
        int32_t expectedGroupNo;
        int32_t expectedPoolId;
    };
    e.setContentsGroupNo(4);
    for (const Case& c : {Case{7, 7, 2}, Case{4, 4, 3}, Case{99, 4, 3}, Case{4, 4, 3}}) {
        e.setContentsGroupNo(c.groupNo);
        EXPECT_EQ(e.getContentsGroupNo(), c.expectedGroupNo) << c.groupNo;
        EXPECT_EQ(e.mContentsPoolID, c.expectedPoolId) << c.groupNo;
    }
    for (int32_t id : {-1, 6, 100})
        e.setContentsPoolID(id);
    EXPECT_EQ(e.mContentsPoolID, 3) << "ids outside the pool are refused";
    e.setContentsPoolID(5);
    EXPECT_EQ(e.mContentsPoolID, 5);
    EXPECT_EQ(e.findContents(&cZoneTestContents::DTI(), 0), e.getContents(0));
    EXPECT_EQ(e.findContents(&cZoneContents::DTI(), 0), nullptr);
    EXPECT_EQ(e.getContents(1), nullptr);
    e.mpContentsPool = nullptr;
}

TEST(cLayoutElement, BorrowedShapesOutliveTheElement)
{
    cLayoutElement owner;
    owner.setShapeType(nZone::SHAPE_SPHERE);
    nZone::ShapeInfoBase* shape = owner.mpShapeInfo;
    {
        cLayoutElement borrower;
        borrower.takeShape(&owner, true);
        EXPECT_EQ(borrower.mpShapeInfo, shape);
        EXPECT_TRUE(borrower.mIsShapeBorrowed);
    }
    EXPECT_EQ(owner.mpShapeInfo->getShapeType(), uint32_t(nZone::SHAPE_SPHERE));

    cLayoutElement copy;
    copy.mPriority = 1;
    owner.mPriority = 77;
    owner.mIsEnable = false;
    copy.copyFrom(&owner);
    EXPECT_EQ(copy.mPriority, 77);
    EXPECT_FALSE(copy.mIsEnable);
    EXPECT_NE(copy.mpShapeInfo, shape);
    EXPECT_FALSE(copy.mIsShapeBorrowed);
    cLayoutElement none;
    copy.takeShape(&none, false);
    EXPECT_EQ(copy.mpShapeInfo, nullptr);

    // A native shape ignores dynamic changes.
    owner.mpShapeInfo->mIsNativeData = true;
    owner.setDynamic(true);
    EXPECT_FALSE(owner.mIsDynamic);
}

} // namespace
