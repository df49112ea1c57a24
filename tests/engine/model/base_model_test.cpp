#include <gtest/gtest.h>

#include "engine/model/model.h"
#include "engine/render/material_control.h"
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

TEST(BaseModel, IsTheTargetKindOfMaterialControls)
{
    uModel model;
    uMaterialControl control;
    control.setTarget(&model);
    EXPECT_EQ(control.getTarget(), &model);
    EXPECT_EQ(control.getMaterialNum(), 0u);
    uMaterialControl other;
    control.setTarget(&other);
    EXPECT_EQ(control.getTarget(), nullptr) << "not a model";
}

} // namespace

namespace {

class ModelCache : public UnitSystemFixture {};

TEST_F(ModelCache, UnitSystemChecksTheCachesWhileSwitchedOn)
{
    auto* model = new uModel;
    auto* plain = new LogUnit(nullptr, "plain");
    units->addBottom(0, model, 0);
    units->addBottom(0, plain, 0);
    EXPECT_EQ(model->mUnitGroup, 32u);
    EXPECT_EQ(units->getGroup(5).mMembers.getLength(), 1u);

    // On: each frame's check makes all 16 entries claimable.
    EXPECT_EQ(model->getDrawCacheFree(), 0);
    units->updateDrawCommandCache();
    EXPECT_EQ(model->getDrawCacheFree(), 16);

    // Off: no checks; on again: checked at once.
    units->mDrawCommandCacheEnable = false;
    units->updateDrawCommandCache();
    EXPECT_FALSE(units->isDrawCommandCacheOn());
    auto* later = new uModel;
    units->addBottom(0, later, 0);
    units->updateDrawCommandCache();
    EXPECT_EQ(later->getDrawCacheFree(), 0);
    units->mDrawCommandCacheEnable = true;
    units->updateDrawCommandCache();
    EXPECT_EQ(later->getDrawCacheFree(), 16);
}

TEST_F(ModelCache, RebuildNeedsTheBaseModelGroup)
{
    sUnit few(4, 5); // groups 0-4 only
    auto* model = new uModel;
    few.addBottom(0, model, 0);
    few.rebuildDrawCommandCache();
    EXPECT_EQ(model->getDrawCacheFree(), 0);
    sUnit::mpInstance = units;
}

} // namespace
