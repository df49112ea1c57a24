#include "engine/math/collision_util/array_ex.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/property/property_list.h"
#include "engine/math/collision_util/array_element.h"

namespace {

using KxCollisionUtil::KxArrayEx;
using P = KxProperty;

// An element class that counts its live instances and logs deletions.
class ArrayExTestUnit : public KxObject {
    KX_DTI_DECLARE(ArrayExTestUnit)

public:
    ArrayExTestUnit() : mSerial(sNextSerial++) { ++sLive; }
    ~ArrayExTestUnit() override
    {
        --sLive;
        sDeleted.push_back(mSerial);
    }

    int mSerial;
    static inline int sLive = 0;
    static inline int sNextSerial = 0;
    static inline std::vector<int> sDeleted;
};
KX_DTI_DEFINE(ArrayExTestUnit, KxObject, 0, 0)

class ArrayExTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ArrayExTestUnit::sLive = 0;
        ArrayExTestUnit::sNextSerial = 0;
        ArrayExTestUnit::sDeleted.clear();
    }
    void TearDown() override { EXPECT_EQ(ArrayExTestUnit::sLive, 0) << "leaked or double-deleted elements"; }

    // The array's reflected entry of that name.
    static KxProperty* entry(KxPropertyList& list, KxArrayEx& array, const char* name)
    {
        if (!list.getHead())
            array.registerProperties(&list);
        return list.find(name);
    }
};

TEST_F(ArrayExTest, CreatedInstanceIsEmptyAndOwnsNothing)
{
    KxObject* object = KxArrayEx::DTI().createInstance();
    ASSERT_NE(object, nullptr);
    auto* array = static_cast<KxArrayEx*>(object);
    EXPECT_TRUE(array->isKindOf(&KxArray::DTI()));
    EXPECT_EQ(array->getLength(), 0u);
    EXPECT_FALSE(array->getAutoDelete());
    EXPECT_FALSE(array->getAutoCreate());
    EXPECT_EQ(array->getElementDti(), nullptr);
    EXPECT_STREQ(array->getArrayDti(), "");
    delete array;
}

TEST_F(ArrayExTest, RegistersOnlyItsOwnFourEntries)
{
    struct Expected {
        const char* name;
        uint16_t type;
        uint16_t attr;
    };
    const Expected expected[] = {
        {"mAutoDelete", P::TYPE_BOOL, 0x80},
        {"mLength", P::TYPE_U32, 0x83},
        {"ArrayDTI", P::TYPE_STRING, 0x83},
        {"mpArray", P::TYPE_CLASSREF, 0xA0},
    };
    KxArrayEx array;
    KxPropertyList list;
    array.registerProperties(&list);
    ASSERT_EQ(list.getCount(), 4u);
    for (uint32_t i = 0; i < 4; ++i) {
        const KxProperty* p = list.getAt(i);
        EXPECT_STREQ(p->mName, expected[i].name);
        EXPECT_EQ(p->mType, expected[i].type) << expected[i].name;
        EXPECT_EQ(p->mAttr, expected[i].attr) << expected[i].name;
    }
}

TEST_F(ArrayExTest, LengthChangesFollowTheFlagsAndTheElementClass)
{
    struct Case {
        const char* what;
        bool autoDelete;
        bool autoCreate;
        KxDTI* elementClass;
        uint32_t from;
        uint32_t to;
        int created; // instances made by the length change
        int deleted; // instances deleted by it
    };
    const Case cases[] = {
        {"grow creating", false, true, &ArrayExTestUnit::DTI(), 2, 5, 3, 0},
        {"grow creating, owning", true, true, &ArrayExTestUnit::DTI(), 0, 4, 4, 0},
        {"grow without a class", true, true, nullptr, 2, 5, 0, 0},
        {"grow with auto-create off", true, false, &ArrayExTestUnit::DTI(), 2, 5, 0, 0},
        {"grow with an abstract class", true, true, &KxCollisionUtil::KxArrayElement::DTI(), 1, 3, 0, 0},
        {"shrink owning", true, true, &ArrayExTestUnit::DTI(), 5, 2, 0, 3},
        {"shrink not owning", false, true, &ArrayExTestUnit::DTI(), 5, 2, 0, 0},
        {"same length", true, true, &ArrayExTestUnit::DTI(), 3, 3, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        std::vector<ArrayExTestUnit*> initial;
        {
            KxArrayEx array;
            for (uint32_t i = 0; i < c.from; ++i) {
                initial.push_back(new ArrayExTestUnit);
                array.push(initial.back());
            }
            array.setAutoDelete(c.autoDelete);
            array.setAutoCreate(c.autoCreate);
            array.setElementDti(c.elementClass);

            KxPropertyList list;
            entry(list, array, "mLength")->setU32(c.to);

            EXPECT_EQ(array.getLength(), c.to);
            EXPECT_EQ(entry(list, array, "mLength")->getU32(), c.to);
            EXPECT_EQ(ArrayExTestUnit::sNextSerial - int(c.from), c.created);
            EXPECT_EQ(int(ArrayExTestUnit::sDeleted.size()), c.deleted);
            for (uint32_t i = 0; i < c.to; ++i) {
                KxObject* e = array.getElement(i);
                if (i < c.from)
                    EXPECT_EQ(e, initial[i]) << "kept element " << i;
                else if (c.created)
                    EXPECT_TRUE(e && e->getDTI() == &ArrayExTestUnit::DTI()) << "new element " << i;
                else
                    EXPECT_EQ(e, nullptr) << "new entry " << i;
            }
            // Owned elements are deleted last first.
            for (int k = 0; k < c.deleted; ++k)
                EXPECT_EQ(ArrayExTestUnit::sDeleted[k], int(c.from) - 1 - k);

            // Everything left goes with the array when it owns it; the rest
            // is ours to delete.
            array.setAutoDelete(true);
            for (uint32_t i = c.to; i < c.from && !c.deleted; ++i)
                delete initial[i];
        }
        TearDown();
    }
}

TEST_F(ArrayExTest, TurningAutoDeleteOffHandsTheElementsBack)
{
    auto* kept = new ArrayExTestUnit;
    {
        KxArrayEx array;
        array.push(kept);
        KxPropertyList list;
        KxProperty* autoDelete = entry(list, array, "mAutoDelete");
        autoDelete->setBool(1);
        EXPECT_TRUE(array.getAutoDelete());
        EXPECT_EQ(autoDelete->getBool(), 1);
        autoDelete->setBool(0);
    }
    EXPECT_EQ(ArrayExTestUnit::sLive, 1);
    delete kept;

    {
        KxArrayEx owning;
        owning.setAutoDelete(true);
        owning.push(new ArrayExTestUnit);
        owning.push(nullptr);
        owning.push(new ArrayExTestUnit);
    }
    EXPECT_EQ(ArrayExTestUnit::sLive, 0);
}

TEST_F(ArrayExTest, ArrayDtiReadsElementZerosClassAndIgnoresWrites)
{
    KxArrayEx array;
    array.setElementDti(&ArrayExTestUnit::DTI());
    KxPropertyList list;
    KxProperty* arrayDti = entry(list, array, "ArrayDTI");
    EXPECT_STREQ(arrayDti->getString(), "");

    array.push(nullptr);
    EXPECT_STREQ(arrayDti->getString(), "") << "element 0 null";

    KxArrayEx other;
    array.setElement(&other, 0);
    EXPECT_STREQ(arrayDti->getString(), "KxCollisionUtil::KxArrayEx");

    arrayDti->setString(KxString("ArrayExTestUnit"));
    EXPECT_EQ(array.getLength(), 1u);
    EXPECT_EQ(array.getElement(0), &other);
    EXPECT_EQ(array.getElementDti(), &ArrayExTestUnit::DTI());
}

TEST_F(ArrayExTest, ElementEntryResizesThroughSetLengthAndIgnoresIndicesPastTheEnd)
{
    KxArrayEx array;
    array.setAutoDelete(true);
    array.setAutoCreate(true);
    array.setElementDti(&ArrayExTestUnit::DTI());
    KxPropertyList list;
    KxProperty* elements = entry(list, array, "mpArray");

    elements->setCount(3);
    EXPECT_EQ(elements->getCount(), 3u);
    EXPECT_EQ(ArrayExTestUnit::sLive, 3);

    // A reader storing its own objects replaces the created ones; the
    // displaced ones are the reader's business, as in the engine.
    KxObject* created = array.getElement(1);
    auto* stored = new ArrayExTestUnit;
    elements->mIndex = 1;
    elements->setData(stored);
    EXPECT_EQ(elements->getData(), stored);
    delete created;

    elements->mIndex = 3;
    auto* outside = new ArrayExTestUnit;
    elements->setData(outside);
    EXPECT_EQ(elements->getData(), nullptr);
    EXPECT_EQ(array.getLength(), 3u);
    delete outside;

    elements->setCount(1);
    EXPECT_EQ(ArrayExTestUnit::sLive, 1);
}

} // namespace
