#include "engine/physics/constraint_resource.h"

#include <gtest/gtest.h>

#include "engine/core/property/property_list.h"
#include "engine/model/constraint.h"

namespace {

// One active model with one root joint numbered 7.
class OneJointModel : public uModel {
public:
    OneJointModel()
    {
        mJoints.resize(1);
        mJoints[0].mNo = 7;
        mJoints[0].mpOwner = this;
        mJointNumberTable[7] = 0;
        setState(STATE_ACTIVE);
        updateJointOrder();
    }
};

} // namespace

TEST(ConstraintResource, ReflectsItsPriorityAndIdentifierAfterTheResourceBase)
{
    rConstraint resource;
    KxPropertyList list;
    resource.registerProperties(&list);
    ASSERT_GE(list.getCount(), 2u);
    const KxProperty* pri = list.getAt(list.getCount() - 2);
    const KxProperty* id = list.getAt(list.getCount() - 1);
    EXPECT_STREQ(pri->mName, "mPri");
    EXPECT_STREQ(id->mName, "mID");
    EXPECT_EQ(pri->getU32(), 1000u);
    EXPECT_EQ(id->getU32(), 0u);
}

TEST(ConstraintResource, UnitsAndResourcesExchangePriorityAndIdentifier)
{
    OneJointModel model;
    uConstraint first, second;
    first.setPriority(1);
    second.setPriority(2);
    ASSERT_TRUE(first.attachByJointNo(&model, 7));
    ASSERT_TRUE(second.attachByJointNo(&model, 7));

    rConstraint resource;
    resource.mPri = 5;
    resource.mID = 0x44;
    first.setResource(&resource);
    EXPECT_EQ(first.getPriority(), 5);
    EXPECT_EQ(first.mID, 0x44u);
    EXPECT_EQ(model.mJoints[0].mpConstraint->getChain(), &first) << "the chain is not re-sorted";
    EXPECT_EQ(first.getNext(), &second);

    // Another kind of object changes nothing.
    second.mID = 9;
    second.setResource(&model);
    second.setResource(nullptr);
    EXPECT_EQ(second.getPriority(), 2);
    EXPECT_EQ(second.mID, 9u);

    second.setPriority(30);
    resource.copyFromConstraint(second);
    EXPECT_EQ(resource.mPri, 30u);
    EXPECT_EQ(resource.mID, 9u);
}
