#include "engine/math/collision_util/dti_selecter.h"

#include <gtest/gtest.h>

#include "engine/core/property/property_list.h"
#include "engine/math/collision_util/array_element.h"
#include "engine/math/collision_util/tree_dti.h"

namespace {

using namespace KxCollisionUtil;

TEST(KxCollisionUtilRecords, SmallClassesSitWhereDataFilesExpectThem)
{
    struct Case {
        KxDTI* record;
        const char* name;
        KxDTI* parent;
        bool creatable;
    };
    const Case cases[] = {
        {&KxDtiSelecterIntermediate::DTI(), "KxCollisionUtil::KxDtiSelecterIntermediate", &::KxDtiSelecter::DTI(),
         true},
        {&KxCollisionUtil::KxDtiSelecter::DTI(), "KxCollisionUtil::KxDtiSelecter", &KxDtiSelecterIntermediate::DTI(),
         true},
        {&KxTreeDTI::DTI(), "KxCollisionUtil::KxTreeDTI", &KxTree::DTI(), true},
        {&KxArrayElement::DTI(), "KxCollisionUtil::KxArrayElement", &KxObject::DTI(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_STREQ(c.record->getName(), c.name);
        EXPECT_EQ(c.record->getParent(), c.parent);
        EXPECT_EQ(KxDTI::findByName(c.name, &KxDTI::root()), c.record);
        KxObject* object = c.record->createInstance();
        EXPECT_EQ(object != nullptr, c.creatable);
        if (object) {
            EXPECT_EQ(object->getDTI(), c.record);
        }
        delete object;
    }
}

TEST(KxCollisionUtilRecords, DerivedSelectorBehavesAsTheEngineSelector)
{
    KxCollisionUtil::KxDtiSelecter selecter;
    KxPropertyList list;
    selecter.registerProperties(&list);
    EXPECT_EQ(list.getCount(), 3u);
    list.find("EditDtiName")->setString(KxString("KxCollisionUtil::KxTreeDTI"));
    EXPECT_EQ(selecter.getDti(), &KxTreeDTI::DTI());
    EXPECT_EQ(list.find("EditDtiID")->getU32(), KxTreeDTI::DTI().getID());
}

} // namespace
