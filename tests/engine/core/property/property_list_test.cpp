#include "engine/core/property/property_list.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "engine/core/memory/default_allocator.h"
#include "tests/engine/core/property/test_resource_type.h"

namespace {

using P = KxProperty;

std::vector<std::string> namesAlongNext(const KxPropertyList& list)
{
    std::vector<std::string> names;
    for (const P* e = list.getHead(); e; e = e->mpNext)
        names.emplace_back(e->mName);
    return names;
}

std::vector<std::string> namesAlongPrev(const KxPropertyList& list)
{
    std::vector<std::string> names;
    for (const P* e = list.getTail(); e; e = e->mpPrev)
        names.emplace_back(e->mName);
    return names;
}

P named(const char* name, uint16_t type = P::TYPE_F32)
{
    return P::initMember(nullptr, type, name, nullptr);
}

using Names = std::vector<std::string>;

TEST(KxPropertyList, HeadIsNewestAndTailIsFirstRegistered)
{
    KxPropertyList list;
    EXPECT_EQ(list.getTail(), nullptr);
    EXPECT_EQ(list.getCount(), 0u);
    for (const char* n : {"A", "B", "C"})
        ASSERT_TRUE(list.addProperty(named(n)));
    EXPECT_STREQ(list.getHead()->mName, "C");
    EXPECT_EQ(namesAlongNext(list), (Names{"C", "B", "A"}));
    EXPECT_STREQ(list.getTail()->mName, "A");
    EXPECT_EQ(namesAlongPrev(list), (Names{"A", "B", "C"}));
    EXPECT_STREQ(list.getAt(0)->mName, "A");
    EXPECT_STREQ(list.getAt(2)->mName, "C");
    EXPECT_EQ(list.getAt(3), nullptr);
    EXPECT_EQ(list.getCount(), 3u);
    list.clear();
    EXPECT_EQ(list.getHead(), nullptr);
    EXPECT_EQ(list.getCount(), 0u);
}

TEST(KxPropertyList, NameSearchesAreCaseSensitiveAndTheLastRegisteredWins)
{
    KxPropertyList list;
    float base = 0.0f;
    KxVector3 derived;
    list.addProperty(P::initF32(nullptr, "mPos", &base));
    list.addProperty(named("mOther"));
    list.addProperty(P::initMember(nullptr, P::TYPE_VECTOR3, "mPos", &derived));

    EXPECT_EQ(list.find("mPos")->mpValue, &derived);
    EXPECT_EQ(list.findTyped(P::TYPE_F32, "mPos")->mpValue, &base);
    EXPECT_EQ(list.findTyped(P::TYPE_S32, "mPos"), nullptr);
    EXPECT_EQ(list.find("mpos"), nullptr);
    EXPECT_EQ(list.find("missing"), nullptr);
    EXPECT_EQ(list.find(nullptr), nullptr);
}

TEST(KxPropertyList, InsertPropertyPlacesEntriesInRegistrationOrder)
{
    KxPropertyList list;
    // On an empty list the entry is head and tail.
    P* only = list.insertProperty(named("D"), nullptr);
    ASSERT_NE(only, nullptr);
    EXPECT_EQ(list.getHead(), only);
    EXPECT_EQ(list.getTail(), only);

    list.addProperty(named("E"));
    // Without a position: first in registration order, head unchanged.
    P* head = list.getHead();
    list.insertProperty(named("A"), nullptr);
    EXPECT_EQ(list.getHead(), head);
    EXPECT_EQ(namesAlongPrev(list), (Names{"A", "D", "E"}));

    // After a middle entry, and after the head (becoming the head).
    list.insertProperty(named("B"), list.find("A"));
    P* f = list.insertProperty(named("F"), list.find("E"));
    EXPECT_EQ(list.getHead(), f);
    EXPECT_EQ(namesAlongPrev(list), (Names{"A", "B", "D", "E", "F"}));
    EXPECT_EQ(namesAlongNext(list), (Names{"F", "E", "D", "B", "A"}));
}

TEST(KxPropertyList, InsertListCopiesInOrderAfterThePosition)
{
    KxPropertyList list;
    for (const char* n : {"A", "D"})
        list.addProperty(named(n));
    KxPropertyList other;
    for (const char* n : {"B", "C"})
        other.addProperty(named(n));

    P* last = list.insertList(other, list.find("A"));
    EXPECT_STREQ(last->mName, "C");
    EXPECT_EQ(namesAlongPrev(list), (Names{"A", "B", "C", "D"}));
    EXPECT_EQ(other.getCount(), 2u) << "the source keeps its entries";

    KxPropertyList empty;
    P* d = list.find("D");
    EXPECT_EQ(list.insertList(empty, d), d);
    EXPECT_EQ(list.insertList(list, d), d) << "a list is not copied into itself";
    EXPECT_EQ(list.getCount(), 4u);

    list.insertList(other, nullptr);
    EXPECT_EQ(namesAlongPrev(list), (Names{"B", "C", "A", "B", "C", "D"}));
}

TEST(KxProperty, TypeNamesAndCodes)
{
    struct Case {
        const char* name;
        uint32_t code;
    };
    const Case cases[] = {
        {"Plane", 44},   {"plane", 0},     {"ellpsoid", 53},         {"ellipsoid", 0},
        {"custom", 128}, {"undefined", 0}, {"rect3d_collision", 68}, {"event64", 74},
        {"", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(P::typeFromName(c.name), c.code) << c.name;
    EXPECT_EQ(P::typeFromName(nullptr), 0u);
    for (uint32_t code = 0; code < P::kNamedTypeCount; ++code)
        EXPECT_EQ(P::typeFromName(P::getTypeName(code)), code) << code;
    EXPECT_STREQ(P::getTypeName(130), "custom");
    EXPECT_STREQ(P::getTypeName(75), "custom");
    EXPECT_STREQ(P::getTypeName(44), "Plane");
}

TEST(KxProperty, FileSizesDifferFromInMemoryStridesForPointersAndHandles)
{
    struct Case {
        uint32_t code;
        uint32_t fileSize;
        uint32_t stride;
    };
    const Case cases[] = {
        {P::TYPE_UNDEFINED, 0, 0},
        {P::TYPE_CLASS, 4, 0},
        {P::TYPE_CLASSREF, 4, sizeof(void*)},
        {P::TYPE_STRING, 4, sizeof(KxString)},
        {P::TYPE_CSTRING, 4, sizeof(char*)},
        {P::TYPE_PROPERTY, 40, sizeof(KxProperty)},
        {P::TYPE_OSCILLATOR, 4, sizeof(KxOscillator)},
        {P::TYPE_VARIABLE, 4, 8},
        {P::TYPE_RECT3D_XZ, 48, sizeof(KxRectXZ)},
        {P::TYPE_CAPSULE, 48, 48},
        {P::TYPE_OBB, 80, 80},
        {P::TYPE_FLOAT3, 12, 12},
        {P::TYPE_RECT3D_COLLISION, 160, 160},
        {P::TYPE_EVENT, 0, 0},
        {75, 0, 0},
        {P::TYPE_CUSTOM, 4, sizeof(void*)},
        {P::TYPE_CUSTOM + 1, 0, sizeof(void*)},
        {P::TYPE_CUSTOM + 16, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(P::getTypeSize(c.code), c.fileSize) << c.code;
        EXPECT_EQ(P::getStride(c.code), c.stride) << c.code;
    }
}

TEST(KxProperty, DescriptorInitialisersFillTheirFields)
{
    bool b = false;
    uint32_t u = 0;
    int32_t s = 0;
    float f = 0.0f;
    KxString text;
    KxObject owner;
    const P cases[] = {
        P::initBool(&owner, "b", &b, 0x10, 2), P::initU32(&owner, "u", &u),       P::initS32(&owner, "s", &s),
        P::initF32(&owner, "f", &f),           P::initString(&owner, "t", &text),
    };
    const uint16_t types[] = {P::TYPE_BOOL, P::TYPE_U32, P::TYPE_S32, P::TYPE_F32, P::TYPE_STRING};
    const void* addresses[] = {&b, &u, &s, &f, &text};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(cases[i].mType, types[i]);
        EXPECT_EQ(cases[i].mpValue, addresses[i]);
        EXPECT_EQ(cases[i].mpOwner, &owner);
        EXPECT_EQ(cases[i].mIndex, 0u);
        EXPECT_EQ(cases[i].mpPrev, nullptr);
    }
    EXPECT_EQ(cases[0].mAttr, 0x10);
    EXPECT_EQ(cases[0].mCount, 2u);

    const P accessor = P::initAccessor(&owner, P::TYPE_F32, "a", nullptr, nullptr, KX_PROP_READONLY);
    EXPECT_EQ(accessor.mAttr, KX_PROP_READONLY | KX_PROP_ACCESSOR);
}

TEST(KxProperty, CustomTypedRegistrationTakesTheSlotOfItsName)
{
    test_resource::Type& type = test_resource::registered();
    // Registered first in this process: code 128.
    EXPECT_EQ(P::getCustomType(128), &type);
    EXPECT_EQ(P::findCustomType("resource"), &type);
    EXPECT_EQ(P::findCustomType("texture"), nullptr);
    EXPECT_EQ(P::getCustomType(127), nullptr);
    EXPECT_EQ(P::getCustomType(144), nullptr);

    KxObject owner;
    KxObject* resource = nullptr;
    const P member(&owner, "mpResource", "resource", &resource, 0, 0);
    EXPECT_EQ(member.mType, 128);
    EXPECT_EQ(member.mAttr, 0);
    const P unknown(&owner, "mpOther", "texture", &resource, 0, 0);
    EXPECT_EQ(unknown.mType, 128) << "an unknown type name gets 128";
    const P accessor(&owner, "Resource", "resource", nullptr, nullptr, KX_PROP_TRANSIENT, nullptr, nullptr);
    EXPECT_EQ(accessor.mType, 128);
    EXPECT_EQ(accessor.mAttr, KX_PROP_TRANSIENT | KX_PROP_ACCESSOR);
}

class NamedType : public KxPropertyCustomType {
public:
    explicit NamedType(std::string name) : mName(std::move(name)) {}
    const char* getName() const override { return mName.c_str(); }
    uint32_t exportFields(const KxProperty&, std::span<KxPropertyField>) const override { return 0; }
    void importFields(const KxProperty&, std::span<const KxPropertyField>) const override {}
    std::string mName;
};

// Slots are never emptied, so this runs in a child process.
TEST(KxPropertyDeathTest, SeventeenthCustomTypeIsNotRegistered)
{
    EXPECT_EXIT(
        {
            test_resource::registered();
            std::vector<NamedType> types;
            for (int i = 0; i < 17; ++i)
                types.emplace_back("kind" + std::to_string(i));
            for (NamedType& t : types)
                P::registerCustomType(&t);
            const bool full = P::getCustomType(128 + 15) != nullptr;
            const bool lastMissing = P::findCustomType("kind16") == nullptr;
            const bool secondFound = P::findCustomType("kind0") == P::getCustomType(129);
            std::exit(full && lastMissing && secondFound ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// Serves the pool's blocks from the standard heap, counting them, and fails
// on request.
class PoolAllocator : public KxAllocator {
    KX_DTI_DECLARE(PoolAllocator)

public:
    void* allocate(uint32_t size, uint32_t align, uint32_t, uint32_t) override
    {
        if (mFail)
            return nullptr;
        ++mAllocations;
        mLastAlign = align;
        return KxDefaultAllocator::instance().allocate(size, align);
    }
    using KxAllocator::allocate;
    void free(void* p) override
    {
        if (p)
            ++mFrees;
        KxDefaultAllocator::instance().free(p);
    }
    uint32_t sizeOf(void* p) override { return KxDefaultAllocator::instance().sizeOf(p); }

    int mAllocations = 0;
    int mFrees = 0;
    uint32_t mLastAlign = 0;
    bool mFail = false;
};
KX_DTI_DEFINE(PoolAllocator, KxAllocator, 0, 0)

// Points the list record's category at a spare table slot served by a test
// allocator, and puts everything back afterwards.
class PropertyPool : public ::testing::Test {
protected:
    static constexpr uint32_t kSpareCategory = 47;

    void SetUp() override
    {
        KxPropertyList::releasePool();
        mOldCategory = KxPropertyList::DTI().getAllocatorIndex();
        KxAllocator::setCategoryAllocator(kSpareCategory, &mAllocator);
        KxPropertyList::DTI().setAllocatorIndex(kSpareCategory);
    }
    void TearDown() override
    {
        KxPropertyList::releasePool();
        KxPropertyList::DTI().setAllocatorIndex(mOldCategory);
        KxAllocator::setCategoryAllocator(kSpareCategory, &KxDefaultAllocator::instance());
    }

    static void fill(KxPropertyList& list, uint32_t n)
    {
        for (uint32_t i = 0; i < n; ++i)
            ASSERT_TRUE(list.addProperty(named("e")));
    }

    PoolAllocator mAllocator;
    uint32_t mOldCategory = 0;
};

TEST_F(PropertyPool, GrowsAtThe8193rdLiveEntryThenEvery1024)
{
    KxPropertyList list;
    fill(list, 8192);
    EXPECT_EQ(mAllocator.mAllocations, 0) << "the static block comes first";
    fill(list, 1);
    EXPECT_EQ(mAllocator.mAllocations, 1);
    EXPECT_EQ(mAllocator.mLastAlign, 16u);
    fill(list, 1023);
    EXPECT_EQ(mAllocator.mAllocations, 1);
    fill(list, 1);
    EXPECT_EQ(mAllocator.mAllocations, 2);
    EXPECT_EQ(list.getCount(), 8192u + 1024u + 1u);

    // Returned entries are used again before any block space.
    list.clear();
    fill(list, 9217);
    EXPECT_EQ(mAllocator.mAllocations, 2);
    list.clear();

    KxPropertyList::releasePool();
    EXPECT_EQ(mAllocator.mFrees, 2);
    // Released pool: the static block serves again first.
    fill(list, 100);
    EXPECT_EQ(mAllocator.mAllocations, 2);
}

TEST_F(PropertyPool, AFailedBlockAllocationAddsNothing)
{
    KxPropertyList list;
    fill(list, 8192);
    mAllocator.mFail = true;
    EXPECT_FALSE(list.addProperty(named("late")));
    EXPECT_EQ(list.insertProperty(named("late"), nullptr), nullptr);
    EXPECT_EQ(list.getCount(), 8192u);
    EXPECT_EQ(list.find("late"), nullptr);

    mAllocator.mFail = false;
    EXPECT_TRUE(list.addProperty(named("late")));
    EXPECT_EQ(mAllocator.mAllocations, 1);
}

TEST_F(PropertyPool, ListsShareThePoolAndReturnEntriesOnDestruction)
{
    {
        KxPropertyList a;
        KxPropertyList b;
        fill(a, 5000);
        fill(b, 4000);
        EXPECT_EQ(mAllocator.mAllocations, 1);
        EXPECT_EQ(a.getCount(), 5000u);
        EXPECT_EQ(b.getCount(), 4000u);
    }
    KxPropertyList c;
    fill(c, 9000);
    EXPECT_EQ(mAllocator.mAllocations, 1);
}

} // namespace
