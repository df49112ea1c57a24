#include <gtest/gtest.h>

#include "engine/model/model.h"
#include "tests/engine/framework/unit_fixture.h"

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

namespace {

class ModelCache : public UnitSystemFixture {};

TEST_F(ModelCache, UnitSystemRebuildsFlushesAndSwitchesTheCache)
{
    auto* model = new uModel;
    auto* plain = new LogUnit(nullptr, "plain");
    units->addBottom(0, model, 0);
    units->addBottom(0, plain, 0);
    EXPECT_EQ(model->mUnitGroup, 32u);
    EXPECT_EQ(units->getGroup(5).mMembers.getLength(), 1u);

    // On: each frame's update rebuilds (a changed draw state drops the cache).
    model->setDrawState(3);
    model->setCacheEntry(0, 8);
    units->updateDrawCommandCache();
    EXPECT_EQ(model->getCachedDrawState(), 3u);
    EXPECT_EQ(model->getCacheEntry(0), uBaseModel::kEmptyEntry);

    // Flush empties the cache of every base model in the counted lines.
    model->setCacheEntry(2, 4);
    units->flushDrawCommandCache();
    EXPECT_EQ(model->getCacheEntry(2), uBaseModel::kEmptyEntry);

    // Switching off flushes once and stops the rebuilds.
    units->mDrawCommandCacheEnable = false;
    model->setCacheEntry(2, 4);
    units->updateDrawCommandCache();
    EXPECT_FALSE(units->isDrawCommandCacheOn());
    EXPECT_EQ(model->getCacheEntry(2), uBaseModel::kEmptyEntry);
    model->setDrawState(9);
    units->updateDrawCommandCache();
    EXPECT_EQ(model->getCachedDrawState(), 3u);

    // Switching on rebuilds at once.
    units->mDrawCommandCacheEnable = true;
    units->updateDrawCommandCache();
    EXPECT_EQ(model->getCachedDrawState(), 9u);
}

TEST_F(ModelCache, RebuildNeedsTheBaseModelGroup)
{
    sUnit few(4, 5); // groups 0-4 only
    auto* model = new uModel;
    few.addBottom(0, model, 0);
    model->setDrawState(1);
    few.rebuildDrawCommandCache();
    EXPECT_EQ(model->getCachedDrawState(), 0u);
    sUnit::mpInstance = units;
}

} // namespace
