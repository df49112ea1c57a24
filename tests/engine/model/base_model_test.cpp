#include <gtest/gtest.h>

#include "engine/model/model.h"

namespace {

TEST(BaseModel, JoinsTheBaseModelSystemGroupAndDerivesFromCoord)
{
    uModel model;
    EXPECT_EQ(model.getSystemGroup(), 32u);
    EXPECT_TRUE(model.isKindOf(&uCoord::DTI()));
    EXPECT_TRUE(model.isKindOf(&uBaseModel::DTI()));
    EXPECT_STREQ(model.getName(), "uModel");
    KxObject* made = uModel::DTI().createInstance();
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->isKindOf(&cUnit::DTI()));
    delete made;
}

TEST(BaseModel, CacheDropsOnAChangedDrawStateAndSortsOtherwise)
{
    uBaseModel model;
    model.setCacheEntry(0, 9);
    model.setCacheEntry(1, 3);
    model.setCacheEntry(16, 1); // past the table: ignored
    // Same state as cached (both 0): the entries are sorted, empty ones first.
    model.updateDrawCommandCache();
    EXPECT_EQ(model.getCacheEntry(14), 3u);
    EXPECT_EQ(model.getCacheEntry(15), 9u);

    model.setDrawState(7);
    model.updateDrawCommandCache();
    EXPECT_EQ(model.getCachedDrawState(), 7u);
    for (uint32_t i = 0; i < uBaseModel::kCacheEntryCount; ++i)
        EXPECT_EQ(model.getCacheEntry(i), uBaseModel::kEmptyEntry) << i;

    model.setCacheEntry(4, 2);
    model.releaseMaterials();
    EXPECT_EQ(model.getCacheEntry(4), uBaseModel::kEmptyEntry);
}

} // namespace
