#include "engine/core/base/array.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/core/property/property_list.h"
#include "tests/engine/core/base/test_allocator.h"

namespace {

// An element that records its own deletion.
class Tracked : public KxObject {
public:
    Tracked(int id, std::vector<int>* deleted) : mId(id), mpDeleted(deleted) {}
    ~Tracked() override
    {
        if (mpDeleted)
            mpDeleted->push_back(mId);
    }
    int mId;
    std::vector<int>* mpDeleted;
};

int idOf(KxObject* o)
{
    return o ? static_cast<Tracked*>(o)->mId : -1;
}

std::vector<int> idsOf(const KxArray& array)
{
    std::vector<int> ids;
    for (KxObject* o : array.elements())
        ids.push_back(idOf(o));
    return ids;
}

// Elements 0..n-1 that live as long as the fixture; non-owning arrays point
// at them.
class KxArrayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (int i = 0; i < 64; ++i)
            mElements.push_back(new Tracked(i, nullptr));
    }
    void TearDown() override
    {
        for (Tracked* t : mElements)
            delete t;
    }
    KxObject* e(int i) { return mElements[i]; }

    std::vector<Tracked*> mElements;
};

TEST_F(KxArrayTest, NewArrayIsEmptyAndNotOwning)
{
    KxArray array;
    EXPECT_EQ(array.getLength(), 0u);
    EXPECT_EQ(array.getCapacity(), 0u);
    EXPECT_FALSE(array.isAutoDelete());
    EXPECT_EQ(array.get(0), nullptr);
    EXPECT_TRUE(array.elements().empty());
}

TEST_F(KxArrayTest, PushGrowsTheCapacityBySixteen)
{
    struct Case {
        int pushes;
        uint32_t capacity;
    };
    for (const Case c : {Case{1, 16}, Case{16, 16}, Case{17, 32}, Case{32, 32}, Case{33, 48}}) {
        KxArray array;
        for (int i = 0; i < c.pushes; ++i)
            EXPECT_EQ(array.push(e(i)), e(i));
        EXPECT_EQ(array.getLength(), uint32_t(c.pushes));
        EXPECT_EQ(array.getCapacity(), c.capacity) << c.pushes << " pushes";
        for (int i = 0; i < c.pushes; ++i)
            EXPECT_EQ(array.get(i), e(i));
        // Slots beyond the length are null.
        for (uint32_t i = array.getLength(); i < array.getCapacity(); ++i)
            EXPECT_EQ(array.elements().data()[i], nullptr);
    }
}

TEST_F(KxArrayTest, ReserveKeepsEveryElement)
{
    KxArray array;
    for (int i = 0; i < 20; ++i)
        array.push(e(i));
    EXPECT_TRUE(array.reserve(100));
    EXPECT_EQ(array.getCapacity(), 100u);
    // Below the length: shrinks only to the length.
    EXPECT_TRUE(array.reserve(5));
    EXPECT_EQ(array.getLength(), 20u);
    EXPECT_EQ(array.getCapacity(), 20u);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(array.get(i), e(i));
    array.push(e(20));
    EXPECT_EQ(array.getCapacity(), 36u);

    KxArray empty;
    EXPECT_TRUE(empty.reserve(8));
    EXPECT_TRUE(empty.reserve(0));
    EXPECT_EQ(empty.getCapacity(), 0u);
}

TEST_F(KxArrayTest, ResizeGrowsWithNullSlots)
{
    KxArray array;
    array.push(e(0));
    EXPECT_TRUE(array.resize(40));
    EXPECT_EQ(array.getLength(), 40u);
    EXPECT_GE(array.getCapacity(), 40u);
    EXPECT_EQ(array.get(0), e(0));
    for (uint32_t i = 1; i < 40; ++i)
        EXPECT_EQ(array.get(i), nullptr);
}

TEST(KxArray, ShrinkingResizeDeletesOnlyOwnedElementsLastFirst)
{
    for (const bool owning : {true, false}) {
        std::vector<int> deleted;
        std::vector<Tracked*> all;
        {
            KxArray array;
            array.setAutoDelete(owning);
            for (int i = 0; i < 6; ++i) {
                all.push_back(new Tracked(i, &deleted));
                array.push(all.back());
            }
            array.set(4, nullptr);
            EXPECT_TRUE(array.resize(2));
            EXPECT_EQ(array.getLength(), 2u);
            EXPECT_EQ(array.get(2), nullptr);
            array.setAutoDelete(false);
        }
        if (owning) {
            EXPECT_EQ(deleted, (std::vector<int>{5, 3, 2}));
            delete all[0];
            delete all[1];
            delete all[4];
        } else {
            EXPECT_TRUE(deleted.empty());
            for (Tracked* t : all)
                delete t;
        }
    }
}

TEST(KxArray, ClearDeletesElementsOnlyWhenOwning)
{
    for (const bool owning : {true, false}) {
        for (const bool freeSlots : {true, false}) {
            std::vector<int> deleted;
            std::vector<Tracked*> all;
            KxArray array;
            array.setAutoDelete(owning);
            for (int i = 0; i < 3; ++i) {
                all.push_back(new Tracked(i, &deleted));
                array.push(all.back());
            }
            array.push(nullptr);
            array.clear(freeSlots);
            EXPECT_EQ(array.getLength(), 0u);
            EXPECT_EQ(array.getCapacity(), freeSlots ? 0u : 16u);
            if (owning) {
                EXPECT_EQ(deleted.size(), 3u);
            } else {
                EXPECT_TRUE(deleted.empty());
                for (Tracked* t : all)
                    delete t;
            }
            // The array is usable again and its old slots are null.
            array.setAutoDelete(false);
            array.resize(4);
            for (uint32_t i = 0; i < 4; ++i)
                EXPECT_EQ(array.get(i), nullptr);
        }
    }
}

TEST(KxArray, DestroyingAnOwningArrayDeletesItsElements)
{
    std::vector<int> deleted;
    {
        KxArray array;
        array.setAutoDelete(true);
        for (int i = 0; i < 20; ++i)
            array.push(new Tracked(i, &deleted));
    }
    EXPECT_EQ(deleted.size(), 20u);
}

TEST_F(KxArrayTest, RemoveTakesOutTheFirstOccurrenceOnly)
{
    KxArray array;
    for (int i : {0, 1, 2, 1, 3})
        array.push(e(i));
    EXPECT_TRUE(array.remove(e(1)));
    EXPECT_EQ(idsOf(array), (std::vector<int>{0, 2, 1, 3}));
    EXPECT_FALSE(array.remove(e(9)));
    EXPECT_EQ(array.getLength(), 4u);
    EXPECT_EQ(array.elements().data()[4], nullptr);
}

TEST_F(KxArrayTest, RemoveAtClosesTheGap)
{
    KxArray array;
    for (int i = 0; i < 5; ++i)
        array.push(e(i));
    struct Case {
        uint32_t index;
        bool removed;
        std::vector<int> after;
    };
    const Case cases[] = {
        {2, true, {0, 1, 3, 4}}, {0, true, {1, 3, 4}}, {2, true, {1, 3}}, {2, false, {1, 3}}, {99, false, {1, 3}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(array.removeAt(c.index), c.removed) << c.index;
        EXPECT_EQ(idsOf(array), c.after);
    }
}

TEST(KxArray, RemoveDeletesOwnedElements)
{
    std::vector<int> deleted;
    KxArray array;
    array.setAutoDelete(true);
    for (int i = 0; i < 4; ++i)
        array.push(new Tracked(i, &deleted));
    array.removeAt(1);
    array.remove(array.get(2));
    EXPECT_EQ(deleted, (std::vector<int>{1, 3}));
    EXPECT_EQ(idsOf(array), (std::vector<int>{0, 2}));
}

TEST_F(KxArrayTest, InsertFillsAnEmptySlotOrShiftsUp)
{
    KxArray array;
    array.push(e(0));
    array.push(nullptr);
    array.push(e(2));
    EXPECT_TRUE(array.insert(e(1), 1)); // empty slot: filled in place
    EXPECT_EQ(idsOf(array), (std::vector<int>{0, 1, 2}));
    EXPECT_TRUE(array.insert(e(5), 0)); // occupied: the rest moves up
    EXPECT_EQ(idsOf(array), (std::vector<int>{5, 0, 1, 2}));
    EXPECT_TRUE(array.insert(e(6), 4)); // at the length: appends
    EXPECT_EQ(idsOf(array), (std::vector<int>{5, 0, 1, 2, 6}));
    EXPECT_FALSE(array.insert(e(7), 6)); // beyond the length
    EXPECT_EQ(array.getLength(), 5u);
}

TEST_F(KxArrayTest, InsertIntoAFullArrayGrowsBySixteen)
{
    KxArray array;
    for (int i = 0; i < 16; ++i)
        array.push(e(i));
    EXPECT_TRUE(array.insert(e(20), 3));
    EXPECT_EQ(array.getCapacity(), 32u);
    EXPECT_EQ(array.getLength(), 17u);
    EXPECT_EQ(array.get(3), e(20));
    EXPECT_EQ(array.get(4), e(3));
    EXPECT_EQ(array.get(16), e(15));
}

TEST_F(KxArrayTest, FindIfReturnsTheFirstMatchOrMinusOne)
{
    KxArray array;
    for (int i : {4, 7, 8, 7})
        array.push(e(i));
    auto isId = [](KxObject* o, void* user) { return idOf(o) == *static_cast<int*>(user); };
    for (const auto& [id, index] : {std::pair{7, 1}, std::pair{4, 0}, std::pair{9, -1}}) {
        int wanted = id;
        EXPECT_EQ(array.findIf(isId, &wanted), index) << id;
    }
}

TEST_F(KxArrayTest, SortOrdersByTheComparator)
{
    const std::vector<int> input = {9, 3, 14, 0, 7, 1, 12, 5, 2, 11, 8, 4, 13, 6, 10};
    // "x may stay after y" when x is not smaller: ascending.
    auto ascending = [](KxObject* x, KxObject* y, void*) { return idOf(x) >= idOf(y); };
    auto descending = [](KxObject* x, KxObject* y, void*) { return idOf(x) <= idOf(y); };
    for (const bool up : {true, false}) {
        KxArray array;
        for (int i : input)
            array.push(e(i));
        array.sort(up ? +ascending : +descending, nullptr);
        std::vector<int> expected(input.size());
        for (size_t i = 0; i < expected.size(); ++i)
            expected[i] = up ? int(i) : int(expected.size() - 1 - i);
        EXPECT_EQ(idsOf(array), expected);
    }
    KxArray empty;
    empty.sort(+ascending, nullptr);
    EXPECT_EQ(empty.getLength(), 0u);
}

TEST_F(KxArrayTest, SortMemberCallsTheObjectsComparatorWithTheUserValue)
{
    struct Sorter {
        bool keepAfter(KxObject* x, KxObject* y, void* user)
        {
            ++calls;
            lastUser = user;
            return idOf(x) >= idOf(y);
        }
        int calls = 0;
        void* lastUser = nullptr;
    } sorter;
    KxArray array;
    for (int i : {3, 1, 2, 0})
        array.push(e(i));
    int user = 0;
    array.sortMember(&sorter, &Sorter::keepAfter, &user);
    EXPECT_EQ(idsOf(array), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_GT(sorter.calls, 0);
    EXPECT_EQ(sorter.lastUser, &user);
}

TEST_F(KxArrayTest, FailedGrowthLeavesTheArrayUnchanged)
{
    TestAllocator allocator;
    ScopedRecordAllocator scope(KxArray::DTI(), &allocator);
    KxArray array;
    for (int i = 0; i < 16; ++i)
        array.push(e(i));
    EXPECT_EQ(allocator.allocations, 1u);
    allocator.failing = true;
    EXPECT_EQ(array.push(e(16)), nullptr);
    EXPECT_FALSE(array.insert(e(16), 0));
    EXPECT_FALSE(array.reserve(64));
    EXPECT_FALSE(array.resize(64));
    EXPECT_EQ(array.getLength(), 16u);
    EXPECT_EQ(array.getCapacity(), 16u);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(array.get(i), e(i));
    allocator.failing = false;
    array.clear(true);
    EXPECT_EQ(allocator.frees, 1u);
}

TEST(KxArray, RegistersItsMembersAndAnIndexedElementEntry)
{
    std::vector<int> deleted;
    KxArray array;
    array.setAutoDelete(true);
    array.push(new Tracked(0, &deleted));
    array.push(new Tracked(1, &deleted));
    KxPropertyList list;
    array.registerProperties(&list);

    struct Entry {
        const char* name;
        uint16_t type;
        uint16_t attr;
    };
    const Entry expected[] = {{"mAutoDelete", 3, 0x00}, {"mLength", 6, 0x03}, {"mpArray", 2, 0xA0}};
    ASSERT_EQ(list.getCount(), 3u);
    for (uint32_t i = 0; i < 3; ++i) {
        const KxProperty* p = list.getAt(i);
        EXPECT_STREQ(p->mName, expected[i].name);
        EXPECT_EQ(p->mType, expected[i].type) << expected[i].name;
        EXPECT_EQ(p->mAttr, expected[i].attr) << expected[i].name;
    }
    EXPECT_EQ(list.find("mLength")->getU32(), 2u);
    EXPECT_EQ(list.find("mAutoDelete")->getBool(), 1);

    KxProperty* elements = list.find("mpArray");
    EXPECT_EQ(elements->getCount(), 2u);
    elements->mIndex = 1;
    EXPECT_EQ(elements->getData(), array.get(1));
    elements->mIndex = 2;
    EXPECT_EQ(elements->getData(), nullptr);

    // A reader sizes an owning array from scratch, then stores by index.
    elements->setCount(3);
    EXPECT_EQ(deleted.size(), 2u);
    EXPECT_EQ(array.getLength(), 3u);
    EXPECT_EQ(idsOf(array), (std::vector<int>{-1, -1, -1}));
    auto* stored = new Tracked(7, &deleted);
    elements->mIndex = 2;
    elements->setData(stored);
    EXPECT_EQ(array.get(2), stored);
    Tracked outside(8, nullptr);
    elements->mIndex = 3; // beyond the length: ignored
    elements->setData(&outside);
    EXPECT_EQ(array.getLength(), 3u);
}

TEST(KxHeapArray, IsItsOwnClassBelowKxArray)
{
    KxDTI* record = KxDTI::findByName("KxHeapArray", &KxDTI::root());
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->getParent(), &KxArray::DTI());
    KxObject* created = record->createInstance();
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(created->getDTI(), &KxHeapArray::DTI());
    auto* array = static_cast<KxArray*>(created);
    std::vector<int> deleted;
    array->setAutoDelete(true);
    array->push(new Tracked(1, &deleted));
    delete created;
    EXPECT_EQ(deleted, (std::vector<int>{1}));
}

} // namespace
