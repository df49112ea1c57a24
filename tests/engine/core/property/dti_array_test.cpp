#include "engine/core/property/dti_array.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/property/dti_selecter.h"
#include "engine/core/property/property_list.h"

namespace {

// A class tree of our own; names sort the way they are registered, so the
// tree looks the same whether or not a test sorted the records.
//   PickRoot
//     PickRoot1           concrete
//       PickRoot1Hidden   hidden
//         PickRoot1HiddenLeaf
//     PickRoot2Abstract   abstract
//       PickRoot2Leaf
//     PickRoot3           concrete
#define PICK_CLASS(Name, Parent, Flags, Define)                                                                        \
    class Name : public Parent {                                                                                       \
        KX_DTI_DECLARE(Name)                                                                                           \
    };                                                                                                                 \
    Define(Name, Parent, 0, Flags)

PICK_CLASS(PickRoot, KxObject, 0, KX_DTI_DEFINE)
PICK_CLASS(PickRoot1, PickRoot, 0, KX_DTI_DEFINE)
PICK_CLASS(PickRoot1Hidden, PickRoot1, KxDTI::FLAG_HIDDEN, KX_DTI_DEFINE)
PICK_CLASS(PickRoot1HiddenLeaf, PickRoot1Hidden, 0, KX_DTI_DEFINE)
PICK_CLASS(PickRoot2Abstract, PickRoot, KxDTI::FLAG_ABSTRACT, KX_DTI_DEFINE_ABSTRACT)
PICK_CLASS(PickRoot2Leaf, PickRoot2Abstract, 0, KX_DTI_DEFINE)
PICK_CLASS(PickRoot3, PickRoot, 0, KX_DTI_DEFINE)

// Names that sort differently by bytes and by letters.
PICK_CLASS(SortRoot, KxObject, KxDTI::FLAG_ABSTRACT, KX_DTI_DEFINE_ABSTRACT)
PICK_CLASS(SortRoot_b, SortRoot, 0, KX_DTI_DEFINE)
PICK_CLASS(SortRoot_B, SortRoot, 0, KX_DTI_DEFINE)
PICK_CLASS(SortRoot_a, SortRoot, 0, KX_DTI_DEFINE)

class DerivedDtiArray : public KxDtiArray {
    KX_DTI_DECLARE(DerivedDtiArray)
};
KX_DTI_DEFINE(DerivedDtiArray, KxDtiArray, 0, 0)

// A save type with its own hook.
class CountingSave : public KxDtiArray::DtiSave {
    KX_DTI_DECLARE(CountingSave)

public:
    void onFound() override
    {
        ++sFound;
        mSeenName = mpDti->getName();
    }
    static inline int sFound = 0;
    std::string mSeenName;
};
KX_DTI_DEFINE(CountingSave, KxDtiArray::DtiSave, 0, 0)

using Names = std::vector<std::string>;

Names namesOf(const KxDtiArray& a)
{
    Names names;
    for (uint32_t i = 0; i < a.getCount(); ++i)
        names.emplace_back(a.getDti(i)->getName());
    return names;
}

KxDtiArray::DtiSearchParam params(int32_t depth, bool abstractToo = false, bool hiddenToo = false)
{
    KxDtiArray::DtiSearchParam p;
    p.mSearchDepth = depth;
    p.mbIncludeAbstract = abstractToo;
    p.mbIncludeHidden = hiddenToo;
    return p;
}

TEST(KxDtiArray, ListsTheSubtreeInPreOrderByDepthAndFlags)
{
    struct Case {
        const char* what;
        KxDtiArray::DtiSearchParam param;
        Names expected;
    };
    const Case cases[] = {
        {"defaults", params(-1), {"PickRoot", "PickRoot1", "PickRoot1HiddenLeaf", "PickRoot2Leaf", "PickRoot3"}},
        {"hidden too",
         params(-1, false, true),
         {"PickRoot", "PickRoot1", "PickRoot1Hidden", "PickRoot1HiddenLeaf", "PickRoot2Leaf", "PickRoot3"}},
        {"abstract too",
         params(-1, true),
         {"PickRoot", "PickRoot1", "PickRoot1HiddenLeaf", "PickRoot2Abstract", "PickRoot2Leaf", "PickRoot3"}},
        {"depth 1", params(1), {"PickRoot"}},
        {"depth 2", params(2), {"PickRoot", "PickRoot1", "PickRoot3"}},
        {"depth 0 still visits the root", params(0), {"PickRoot"}},
    };
    for (const Case& c : cases) {
        KxDtiArray a(&PickRoot::DTI(), nullptr, nullptr, &c.param);
        EXPECT_EQ(namesOf(a), c.expected) << c.what;
    }
}

TEST(KxDtiArray, EntriesRecordTheirDepthAndName)
{
    const KxDtiArray::DtiSearchParam p = params(-1, true, true);
    KxDtiArray a(&PickRoot::DTI(), nullptr, nullptr, &p);
    ASSERT_EQ(a.getCount(), 7u);
    EXPECT_EQ(a.getAt(0)->mDepth, 0);
    EXPECT_EQ(a.getAt(3)->mDepth, 3);
    EXPECT_EQ(a.getAt(3)->mpDti, &PickRoot1HiddenLeaf::DTI());
    EXPECT_EQ(a.getDti(7), nullptr);

    KxPropertyList list;
    a.getAt(1)->registerProperties(&list);
    const KxProperty* name = list.find("Name");
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->mType, KxProperty::TYPE_STRING);
    EXPECT_EQ(name->mAttr, KX_PROP_ACCESSOR | KX_PROP_READONLY);
    EXPECT_STREQ(name->getString(), "PickRoot1");
    name->setString(KxString("ignored"));
    EXPECT_EQ(a.getDti(1), &PickRoot1::DTI());

    KxDtiArray::DtiSave empty;
    EXPECT_STREQ(empty.getName(), "");
}

TEST(KxDtiArray, AbstractRootIsLeftOutWhileItsSubclassesAreListed)
{
    KxDtiArray a(&PickRoot2Abstract::DTI(), nullptr, nullptr, nullptr);
    EXPECT_EQ(namesOf(a), (Names{"PickRoot2Leaf"}));
}

bool rejectPickRoot1(KxObject*, KxDTI* record)
{
    return !record->isSameClass(&PickRoot1::DTI());
}

TEST(KxDtiArray, FilterRejectsOneClassButTheWalkGoesOnBelowIt)
{
    KxObject filterObject;
    KxDtiArray a(&PickRoot::DTI(), &filterObject, &rejectPickRoot1, nullptr);
    EXPECT_EQ(namesOf(a), (Names{"PickRoot", "PickRoot1HiddenLeaf", "PickRoot2Leaf", "PickRoot3"}));

    // Without its object the filter is not used.
    KxDtiArray unfiltered(&PickRoot::DTI(), nullptr, &rejectPickRoot1, nullptr);
    EXPECT_EQ(unfiltered.getCount(), 5u);
}

TEST(KxDtiArray, SortsByBytesOrByTheGivenComparator)
{
    KxDtiArray::DtiSearchParam p;
    p.mbSort = true;
    KxDtiArray byName(&SortRoot::DTI(), nullptr, nullptr, &p);
    EXPECT_EQ(namesOf(byName), (Names{"SortRoot_B", "SortRoot_a", "SortRoot_b"})) << "\"B\" before \"a\"";

    EXPECT_TRUE(KxDtiArray::lessByName(nullptr, nullptr, byName.getAt(0), 0)) << "a missing entry reads as empty";
    EXPECT_FALSE(KxDtiArray::lessByName(nullptr, byName.getAt(0), nullptr, 0));
}

struct CountingSorter : public KxObject {
    int mCalls = 0;
    static bool deeperFirst(KxObject* self, KxDtiArray::DtiSave* a, KxDtiArray::DtiSave* b, uint32_t data)
    {
        static_cast<CountingSorter*>(self)->mCalls += static_cast<int>(data);
        return a->mDepth > b->mDepth;
    }
};

TEST(KxDtiArray, SortUsesTheComparatorOnlyWithItsObject)
{
    CountingSorter sorter;
    KxDtiArray::DtiSearchParam p;
    p.mbSort = true;
    p.mpSortComparator = &CountingSorter::deeperFirst;
    p.mSortData = 1;
    p.mpSortObject = &sorter;
    KxDtiArray a(&PickRoot::DTI(), nullptr, nullptr, &p);
    EXPECT_GT(sorter.mCalls, 0);
    EXPECT_EQ(a.getAt(0)->mDepth, 3);
    EXPECT_EQ(a.getAt(a.getCount() - 1)->mDepth, 0);

    p.mpSortObject = nullptr;
    KxDtiArray byName(&PickRoot::DTI(), nullptr, nullptr, &p);
    EXPECT_STREQ(byName.getDti(0)->getName(), "PickRoot");
    EXPECT_STREQ(byName.getDti(1)->getName(), "PickRoot1");
}

TEST(KxDtiArray, OwnRecordOrBelowAsRootStaysEmpty)
{
    KxDtiArray byDefault;
    EXPECT_EQ(byDefault.getCount(), 0u);
    KxDtiArray own(&KxDtiArray::DTI(), nullptr, nullptr, nullptr);
    EXPECT_EQ(own.getCount(), 0u);
    KxDtiArray derived(&DerivedDtiArray::DTI(), nullptr, nullptr, nullptr);
    EXPECT_EQ(derived.getCount(), 0u);

    // search has no such check.
    const KxDtiArray::DtiSearchParam p = params(1);
    own.search(&KxDtiArray::DTI(), nullptr, nullptr, &p);
    EXPECT_EQ(namesOf(own), (Names{"KxDtiArray"}));
}

TEST(KxDtiArray, SearchReplacesTheEntriesAndSaveTypesGetTheirHook)
{
    KxDtiArray::DtiSearchParam p;
    p.mpSaveType = &CountingSave::DTI();
    CountingSave::sFound = 0;
    KxDtiArray a(&PickRoot2Abstract::DTI(), nullptr, nullptr, &p);
    EXPECT_EQ(CountingSave::sFound, 1);
    ASSERT_EQ(a.getCount(), 1u);
    EXPECT_EQ(static_cast<CountingSave*>(a.getAt(0))->mSeenName, "PickRoot2Leaf");

    a.search(&PickRoot::DTI(), nullptr, nullptr, nullptr);
    EXPECT_EQ(a.getCount(), 5u);
    EXPECT_EQ(CountingSave::sFound, 6) << "the parameters are kept";

    // A save type that is not a DtiSave makes no entries.
    p.mpSaveType = &PickRoot3::DTI();
    a.search(&PickRoot::DTI(), nullptr, nullptr, &p);
    EXPECT_EQ(a.getCount(), 0u);
}

TEST(KxDtiArray, RegisteredProperties)
{
    const KxDtiArray::DtiSearchParam p = params(2);
    KxDtiArray a(&PickRoot::DTI(), nullptr, nullptr, &p);
    KxPropertyList list;
    a.registerProperties(&list);
    ASSERT_EQ(list.getCount(), 2u);
    EXPECT_STREQ(list.getAt(0)->mName, "mDtiSearchParam");
    EXPECT_STREQ(list.getAt(1)->mName, "DtiArray");
    EXPECT_EQ(list.getAt(1)->mType, KxProperty::TYPE_CLASS);
    EXPECT_EQ(list.getAt(1)->getData()->getDTI(), &KxArray::DTI());

    // The parameters, in Shift-JIS names, in registration order.
    auto* param = static_cast<KxDtiArray::DtiSearchParam*>(list.getAt(0)->getData());
    KxPropertyList paramList;
    param->registerProperties(&paramList);
    struct Case {
        const char* name;
        uint16_t type;
        int32_t value;
    };
    const Case cases[] = {
        {"DTI\x96\xBC\x8F\xCC\x83\x6C\x83\x58\x83\x67\x83\x58\x83\x79\x81\x5B\x83\x58"
         "ON/OFF",
         KxProperty::TYPE_BOOL, 1},
        {"DTI\x96\xBC\x8F\xCC\x83\x5C\x81\x5B\x83\x67"
         "ON/OFF",
         KxProperty::TYPE_BOOL, 0},
        {"DTI\x8C\x9F\x8D\xF5\x83\x6C\x83\x58\x83\x67", KxProperty::TYPE_S32, 2},
        {"\x92\x8A\x8F\xDB\x83\x4E\x83\x89\x83\x58\x82\xF0\x91\xCE\x8F\xDB\x82\xC9\x8A\xDC\x82\xDF\x82\xE9",
         KxProperty::TYPE_BOOL, 0},
        {"\x89\x42\x82\xB5\x83\x4E\x83\x89\x83\x58\x82\xE0\x91\xCE\x8F\xDB\x82\xC9\x8A\xDC\x82\xDF\x82\xE9",
         KxProperty::TYPE_BOOL, 0},
    };
    ASSERT_EQ(paramList.getCount(), std::size(cases));
    for (uint32_t i = 0; i < std::size(cases); ++i) {
        const KxProperty* e = paramList.getAt(i);
        EXPECT_STREQ(e->mName, cases[i].name) << i;
        EXPECT_EQ(e->mType, cases[i].type) << i;
        EXPECT_EQ(e->mAttr, 0) << i;
        EXPECT_EQ(e->getAsInt(), cases[i].value) << i;
    }
}

TEST(KxDtiSelecter, SelectsByIdAndByName)
{
    KxDtiSelecter s;
    EXPECT_EQ(s.getId(), 0u);
    EXPECT_STREQ(s.getName(), "-");

    s.setId(PickRoot3::DTI().getID());
    EXPECT_EQ(s.getDti(), &PickRoot3::DTI());
    EXPECT_STREQ(s.getName(), "PickRoot3");
    s.setId(0x7FFFFFF1);
    EXPECT_EQ(s.getDti(), nullptr) << "an id no record has selects nothing";

    s.setName(KxString("PickRoot2Leaf"));
    EXPECT_EQ(s.getDti(), &PickRoot2Leaf::DTI());
    s.setName(KxString());
    EXPECT_EQ(s.getDti(), nullptr);
}

TEST(KxDtiSelecter, PropertiesReachTheSelection)
{
    KxDtiSelecter s;
    KxPropertyList list;
    s.registerProperties(&list);
    struct Case {
        const char* name;
        uint16_t type;
        uint16_t attr;
    };
    const Case cases[] = {
        {"DtiDropDownList", KxProperty::TYPE_U32, KX_PROP_ACCESSOR | KX_PROP_TRANSIENT},
        {"EditDtiName", KxProperty::TYPE_STRING, KX_PROP_ACCESSOR | KX_PROP_READONLY},
        {"EditDtiID", KxProperty::TYPE_U32, KX_PROP_ACCESSOR | KX_PROP_READONLY | KX_PROP_TRANSIENT},
    };
    ASSERT_EQ(list.getCount(), std::size(cases));
    for (uint32_t i = 0; i < std::size(cases); ++i) {
        EXPECT_STREQ(list.getAt(i)->mName, cases[i].name);
        EXPECT_EQ(list.getAt(i)->mType, cases[i].type);
        EXPECT_EQ(list.getAt(i)->mAttr, cases[i].attr);
    }

    list.find("DtiDropDownList")->setU32(PickRoot1::DTI().getID());
    EXPECT_STREQ(list.find("EditDtiName")->getString(), "PickRoot1");
    list.find("EditDtiName")->setString(KxString("PickRoot3"));
    EXPECT_EQ(list.find("EditDtiID")->getU32(), PickRoot3::DTI().getID());
}

} // namespace
