#include "engine/math/collision_util/dti_object.h"

#include <gtest/gtest.h>

#include "engine/core/base/tree.h"
#include "engine/core/property/property_list.h"

namespace {

using KxCollisionUtil::KxDtiObject;
using P = KxProperty;

TEST(KxDtiObject, EntriesAreNameAndIdThroughAccessors)
{
    KxDtiObject holder;
    KxPropertyList list;
    holder.registerProperties(&list);
    ASSERT_EQ(list.getCount(), 2u);
    EXPECT_STREQ(list.getAt(0)->mName, "DtiName");
    EXPECT_EQ(list.getAt(0)->mType, P::TYPE_STRING);
    EXPECT_EQ(list.getAt(0)->mAttr, 0x581);
    EXPECT_STREQ(list.getAt(1)->mName, "DtiID");
    EXPECT_EQ(list.getAt(1)->mType, P::TYPE_U32);
    EXPECT_EQ(list.getAt(1)->mAttr, 0x83);
}

TEST(KxDtiObject, NameAndIdSelectTheClassOrNothing)
{
    struct Case {
        const char* what;
        const char* name; // null: set by id instead
        uint32_t id;
        KxDTI* expected;
    };
    const Case cases[] = {
        {"known name", "KxTree", 0, &KxTree::DTI()},
        {"nested name", "KxTree::Node", 0, &KxTree::Node::DTI()},
        {"unknown name", "NoSuchClassAnywhere", 0, nullptr},
        {"empty name", "", 0, nullptr},
        {"name differing in case", "kxtree", 0, nullptr},
        {"known id", nullptr, KxTree::DTI().getID(), &KxTree::DTI()},
        {"unknown id", nullptr, 0x7FFFFFFE, nullptr},
        {"id 0", nullptr, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts from another class, so that "nothing" must be written.
        KxDtiObject holder(&KxObject::DTI());
        KxPropertyList list;
        holder.registerProperties(&list);
        if (c.name)
            list.find("DtiName")->setString(KxString(c.name));
        else
            list.find("DtiID")->setU32(c.id);
        EXPECT_EQ(holder.getDti(), c.expected);
        EXPECT_STREQ(list.find("DtiName")->getString(), c.expected ? c.expected->getName() : "");
        EXPECT_EQ(list.find("DtiID")->getU32(), c.expected ? c.expected->getID() : 0u);
    }
}

TEST(KxDtiObject, NullStringCountsAsEmptyName)
{
    KxDtiObject holder(&KxTree::DTI());
    holder.setDtiName(KxString());
    EXPECT_EQ(holder.getDti(), nullptr);
}

} // namespace
