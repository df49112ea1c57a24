#include "engine/collision/geometry/scroll_collision_geometry_model.h"

#include <gtest/gtest.h>

#include <memory>

#include "engine/collision/geometry/geometry2_group.h"
#include "engine/collision/geometry/geometry2_group_resource.h"
#include "engine/collision/geometry/geometry2_unit.h"
#include "engine/collision/geometry/scroll_collision_geometry_group_model.h"
#include "engine/collision/scr_geometry_param.h"
#include "engine/collision/scroll_collision_geometry.h"
#include "engine/framework/unit_system.h"
#include "engine/model/model.h"
#include "tests/engine/collision/geometry/geometry_sets.h"

using geometry_sets::makeSet;
using geometry_sets::sphereX;

namespace {

constexpr uint32_t kModelLine = 5;

// A unit system for the scroll-collision units; models on line 5 (by
// their bits only) and an owner model on line 2.
class GeometryModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        units = std::make_unique<sUnit>(16, 8);
        owner.setMoveLine(2);
    }

    // Two spheres; geometry 1 carries scroll parameters, the array a group
    // filter of group 3.
    rGeometry2* makeParamSet()
    {
        auto* filter = new nCollision::cScrGeometryGroupParam;
        filter->mFilter.mScrType = 0x21;
        filter->mFilter.setScrGroupIndex(3);
        rGeometry2* set = makeSet({1, 4}, filter);
        auto* param = new nCollision::cScrGeometryParam;
        param->mAttr = 0x77;
        param->mUserAttr[3] = 9;
        geometry_sets::setGeometryParam(*set, 1, param);
        return set;
    }

    std::unique_ptr<sUnit> units;
    uModel owner;
};

} // namespace

TEST_F(GeometryModelTest, BuildsOnceAnEarlierOwnerAndASetArePresent)
{
    rGeometry2* set = makeParamSet();
    {
        uScrollCollisionGeometryModel model;
        model.setMoveLine(kModelLine);
        model.setResource(set);
        EXPECT_EQ(set->getRefCount(), 2);
        EXPECT_EQ(model.getGeometryUnit(), nullptr) << "no owner yet";

        uModel sameLine;
        sameLine.setMoveLine(kModelLine);
        model.setOwnerModel(&sameLine);
        EXPECT_EQ(model.getOwnerModel(), nullptr) << "the owner must move earlier";
        EXPECT_FALSE(model.isOwnerRegistered());

        model.setOwnerModel(&owner);
        EXPECT_TRUE(model.isOwnerRegistered());
        ASSERT_NE(model.getGeometryUnit(), nullptr);
        EXPECT_EQ(model.getGeometryUnit()->getOwner(), &owner);
        uScrollCollisionGeometry* base = model.getBaseUnit();
        ASSERT_NE(base, nullptr);
        EXPECT_EQ(base->getMoveLine(), kModelLine + 1);
        EXPECT_EQ(base->mpOwner, &model);
        ASSERT_EQ(base->getGeometryNum(), 2u);
        EXPECT_EQ(base->getAttributes(1)[0], 0x77u);
        EXPECT_EQ(base->getAttributes(1)[4], 9u);
        EXPECT_EQ(base->getAttributes(0)[0], 0x3FFFFFFFu) << "no parameters: the unit's defaults";
        EXPECT_EQ(base->mFilter.mScrType, 0x21u);
        EXPECT_EQ(base->getScrGroupIndex(), 3);
        EXPECT_FALSE(base->isAutoSync());

        model.move();
        EXPECT_EQ(sphereX(base->getGeometry(1)), 4.0f);

        // Without a set the geometry unit goes; the scroll unit stays.
        model.setResource(nullptr);
        EXPECT_EQ(model.getGeometryUnit(), nullptr);
        EXPECT_EQ(set->getRefCount(), 1);
        model.setResource(set);
        ASSERT_NE(model.getGeometryUnit(), nullptr);
        EXPECT_EQ(model.getBaseUnit(), base);
    }
    // The scroll unit lives on in the unit system, without its owner.
    set->release();
}

TEST_F(GeometryModelTest, EndsWithTheOwnerItHadAndHandsShapesOnlyWhileActive)
{
    const struct {
        const char* name;
        bool giveOwner;
        uint32_t ownerState;
        uint32_t state; // after one move
    } cases[] = {
        {"owner never set", false, cUnit::STATE_DELETE, cUnit::STATE_INIT},
        {"owner active", true, cUnit::STATE_ACTIVE, cUnit::STATE_INIT},
        {"owner dying", true, cUnit::STATE_DYING, cUnit::STATE_DYING},
        {"owner deleting", true, cUnit::STATE_DELETE, cUnit::STATE_DYING},
    };
    for (const auto& c : cases) {
        rGeometry2* set = makeSet({0});
        uModel local;
        local.setMoveLine(2);
        uScrollCollisionGeometryModel model;
        model.setMoveLine(kModelLine);
        model.setResource(set);
        set->release();
        if (c.giveOwner)
            model.setOwnerModel(&local);
        local.setState(c.ownerState);
        model.move();
        EXPECT_EQ(model.getState(), c.state) << c.name;
    }

    rGeometry2* set = makeSet({0});
    uScrollCollisionGeometryModel model;
    model.setMoveLine(kModelLine);
    model.setResource(set);
    set->release();
    model.setOwnerModel(&owner);
    uScrollCollisionGeometry* base = model.getBaseUnit();
    ASSERT_NE(base, nullptr);
    model.move();
    EXPECT_TRUE(base->hasFlag(cUnit::FLAG_MOVE));
    model.getGeometryUnit()->setGeometryActive(false);
    model.move();
    EXPECT_FALSE(base->hasFlag(cUnit::FLAG_MOVE)) << "cleared on the next move";
    model.getGeometryUnit()->setGeometryActive(true);
    model.move();
    EXPECT_TRUE(base->hasFlag(cUnit::FLAG_MOVE));
}

TEST_F(GeometryModelTest, GroupModelRunsOneGeometryModelPerSetInGroupMode)
{
    auto* resource = new rGeometry2Group;
    geometry_sets::fillGroup(*resource, 4);
    {
        uScrollCollisionGeometryGroupModel group;
        group.setMoveLine(kModelLine);
        group.setResource(resource);
        EXPECT_EQ(group.getModelNum(), 0u) << "no owner yet";
        group.setOwnerModel(&owner);
        ASSERT_NE(group.getGroupUnit(), nullptr);
        ASSERT_EQ(group.getModelNum(), 4u);
        for (uint32_t i = 0; i < 4; ++i) {
            uScrollCollisionGeometryModel* model = group.getModel(i);
            ASSERT_NE(model, nullptr);
            EXPECT_TRUE(model->isGroupMode());
            EXPECT_EQ(model->getGeometryUnit(), group.getGroupUnit()->getMember(i)) << "the group's member";
            EXPECT_EQ(model->getOwnerModel(), &owner);
            ASSERT_NE(model->getBaseUnit(), nullptr);
            EXPECT_EQ(model->getBaseUnit()->getMoveLine(), kModelLine + 1);
            EXPECT_EQ(model->getBaseUnit()->getGeometryNum(), i + 1);
            EXPECT_EQ(resource->getGeometry(i)->getRefCount(), 1) << "member sets are never counted";
        }
        EXPECT_EQ(resource->getRefCount(), 3) << "the test, the group model and its group unit";

        group.move();
        EXPECT_EQ(sphereX(group.getModel(3)->getBaseUnit()->getGeometry(3)), 33.0f);

        // In group mode an owner on its way out does not end a geometry
        // model by itself; the group model ends, taking its models along.
        owner.setState(cUnit::STATE_DYING);
        group.getModel(0)->move();
        EXPECT_EQ(group.getModel(0)->getState(), cUnit::STATE_INIT);
        owner.setState(cUnit::STATE_DELETE);
        group.getModel(0)->move();
        EXPECT_EQ(group.getModel(0)->getState(), cUnit::STATE_DYING);
        group.move();
        EXPECT_EQ(group.getState(), cUnit::STATE_DYING);
    }
    EXPECT_EQ(resource->getRefCount(), 1);
    resource->release();
}
